#include "scan/archive_scan.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "dat/archive_library.h"
#include "dat/text.h"
#include "scan/chd_header.h"

namespace quern {

namespace {

constexpr size_t k_tar_block = 512;
constexpr size_t k_read_block = size_t{1} << 17;

struct ArchiveFree {
  void operator()(archive* a) const { archive_library().archive_read_free(a); }
};
using ArchiveHandle = std::unique_ptr<archive, ArchiveFree>;

std::string archive_reason(archive* a, const char* otherwise) {
  const char* text = archive_library().archive_error_string(a);
  std::string reason = text != nullptr ? std::string(text) : std::string();
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
  return reason.empty() ? std::string(otherwise) : reason;
}

// Opens the archive at fd's first byte with only the reader its first
// bytes named, so that a damaged zip fails as a zip; a lone compressed
// stream is read raw (raw) or as the tar inside it.
ArchiveHandle open_archive(int fd, ArchiveForm form, bool raw, std::string& reason) {
  const ArchiveLibrary& lib = archive_library();
  if (lseek(fd, 0, SEEK_SET) != 0) {
    reason = std::strerror(errno);
    return nullptr;
  }
  ArchiveHandle a(lib.archive_read_new());
  if (a == nullptr) {
    reason = "out of memory";
    return nullptr;
  }
  switch (form.packing) {
    case Packing::zip: lib.archive_read_support_format_zip_seekable(a.get()); break;
    case Packing::seven_zip: lib.archive_read_support_format_7zip(a.get()); break;
    case Packing::gzip: lib.archive_read_support_filter_gzip(a.get()); break;
    case Packing::xz: lib.archive_read_support_filter_xz(a.get()); break;
    case Packing::bzip2: lib.archive_read_support_filter_bzip2(a.get()); break;
    case Packing::zstd: lib.archive_read_support_filter_zstd(a.get()); break;
    case Packing::none: break;
  }
  const bool compressed = form.packing != Packing::none && form.packing != Packing::zip &&
                          form.packing != Packing::seven_zip;
  if (compressed && raw) {
    lib.archive_read_support_format_raw(a.get());
    lib.archive_read_support_format_empty(a.get());
  } else if (compressed || form.tar) {
    lib.archive_read_support_format_tar(a.get());
  }
  if (lib.archive_read_open_fd(a.get(), fd, k_read_block) != ARCHIVE_OK) {
    reason = archive_reason(a.get(), "cannot open the archive");
    return nullptr;
  }
  if (compressed && lib.archive_filter_code(a.get(), 0) != expected_filter(form.packing)) {
    reason = "damaged compressed stream header";  // libarchive would read the packed bytes as they stand
    return nullptr;
  }
  return a;
}

// The stored CRC in libarchive's report of a member whose bytes disagree
// with it ("... bad CRC: 0x<bytes> should be 0x<stored>"); none for any
// other report.
std::optional<std::string> stored_crc(std::string_view report) {
  if (report.find("bad CRC") == std::string_view::npos) return std::nullopt;
  const size_t at = report.find("should be 0x");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view digits = report.substr(at + 12);
  size_t n = 0;
  while (n < digits.size() && n < 8 && std::isxdigit(static_cast<unsigned char>(digits[n]))) ++n;
  if (n == 0) return std::nullopt;
  std::string crc(8 - n, '0');
  for (size_t i = 0; i < n; ++i) crc.push_back(to_lower_ascii(digits[i]));
  return crc;
}

// A member's path as a ROM name: without the "./" and "/" a tar may put before it.
std::string member_name(const char* path) {
  std::string_view name = path;
  for (;;) {
    if (name.starts_with("./")) {
      name.remove_prefix(2);
    } else if (name.starts_with("/")) {
      name.remove_prefix(1);
    } else {
      break;
    }
  }
  return std::string(name);
}

enum class MemberOutcome { read, skipped, archive_failed };

// Hashes the current member's data. A member named as a CHD whose first
// bytes are a header of a known version becomes a disk, and the rest of
// its data is not read.
class MemberReader {
 public:
  MemberReader(archive* a, ScanWorker& worker) : m_archive(a), m_worker(worker) {}

  MemberOutcome read(ScannedRom& rom, std::string& reason, std::string& crc_report) {
    const ArchiveLibrary& lib = archive_library();
    const bool chd = is_chd_name(rom.name);
    std::string head;
    bool deciding = chd;
    if (!m_worker.hasher.start()) {
      reason = "libcrypto cannot hash";
      return MemberOutcome::archive_failed;
    }
    uint64_t at = 0;
    for (;;) {
      const void* data = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      const int r = lib.archive_read_data_block(m_archive, &data, &size, &offset);
      if (r == ARCHIVE_EOF) break;
      if (r == ARCHIVE_WARN) {
        crc_report = archive_reason(m_archive, "damaged member");
      } else if (r != ARCHIVE_OK) {
        reason = archive_reason(m_archive, "damaged member");
        return r == ARCHIVE_FATAL ? MemberOutcome::archive_failed : MemberOutcome::skipped;
      }
      if (offset > 0 && static_cast<uint64_t>(offset) > at) {
        at += feed_zeros(static_cast<uint64_t>(offset) - at, head, deciding, rom);
      }
      if (!deciding && rom.disk) continue;
      const auto* bytes = static_cast<const char*>(data);
      size_t left = size;
      if (deciding) {
        const size_t take = std::min(left, k_chd_header_bytes - head.size());
        head.append(bytes, take);
        bytes += take;
        left -= take;
        if (head.size() == k_chd_header_bytes) decide(head, deciding, rom);
      }
      if (!deciding && !rom.disk) m_worker.hasher.update(bytes, left);
      at += size;
      if (!deciding && rom.disk) break;  // the disk's data is not read
    }
    if (deciding) decide(head, deciding, rom);
    if (rom.disk) {
      rom.read = true;
      return MemberOutcome::read;
    }
    if (!m_worker.hasher.finish(rom.hashes)) {
      reason = "libcrypto cannot hash";
      return MemberOutcome::archive_failed;
    }
    rom.size = m_worker.hasher.size();
    rom.read = true;
    return MemberOutcome::read;
  }

 private:
  // The first bytes of a member named as a CHD: its header, or the first
  // bytes of an ordinary ROM.
  void decide(const std::string& head, bool& deciding, ScannedRom& rom) {
    deciding = false;
    if (std::optional<std::string> sha1 = chd_sha1(head)) {
      rom.disk = true;
      rom.hashes.sha1 = *sha1;
      rom.name.resize(rom.name.size() - 4);
      return;
    }
    m_worker.hasher.update(head.data(), head.size());
  }

  // The hole of a sparse member reads as zeros.
  uint64_t feed_zeros(uint64_t count, std::string& head, bool& deciding, ScannedRom& rom) {
    static constexpr char k_zeros[4096] = {};
    uint64_t left = count;
    while (left > 0) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(left, sizeof k_zeros));
      size_t used = 0;
      if (deciding) {
        used = std::min(n, k_chd_header_bytes - head.size());
        head.append(k_zeros, used);
        if (head.size() == k_chd_header_bytes) decide(head, deciding, rom);
      }
      if (!deciding && !rom.disk) m_worker.hasher.update(k_zeros, n - used);
      left -= n;
    }
    return count;
  }

  archive* m_archive;
  ScanWorker& m_worker;
};

// Whether a compressed stream holds a tar: its first 512 unpacked bytes are
// a tar header.
bool holds_tar(int fd, ArchiveForm form, std::string& reason) {
  ArchiveHandle a = open_archive(fd, form, true, reason);
  if (a == nullptr) return false;
  archive_entry* entry = nullptr;
  const int r = archive_library().archive_read_next_header(a.get(), &entry);
  if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return false;  // an empty stream, or one read as raw to fail there
  std::string first;
  while (first.size() < k_tar_block) {
    const void* data = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    if (archive_library().archive_read_data_block(a.get(), &data, &size, &offset) != ARCHIVE_OK) break;
    first.append(static_cast<const char*>(data), std::min(size, k_tar_block - first.size()));
  }
  return is_tar_header(first);
}

}  // namespace

ArchiveForm archive_form(std::string_view first_bytes) {
  ArchiveForm form;
  form.packing = detect_packing(first_bytes);
  form.tar = form.packing == Packing::none && is_tar_header(first_bytes);
  return form;
}

bool scan_archive(int fd, ArchiveForm form, const std::string& game_name, ScanJob& job, ScanWorker& worker,
                  std::vector<ScannedRom>& roms, std::string& reason) {
  if (load_archive_library(reason) == nullptr) {
    return false;
  }
  const ArchiveLibrary& lib = archive_library();
  const bool compressed = form.packing != Packing::none && form.packing != Packing::zip &&
                          form.packing != Packing::seven_zip;
  const bool raw = compressed && !holds_tar(fd, form, reason);
  reason.clear();
  ArchiveHandle a = open_archive(fd, form, raw, reason);
  if (a == nullptr) {
    return false;
  }
  MemberReader reader(a.get(), worker);
  for (;;) {
    archive_entry* entry = nullptr;
    const int r = lib.archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      reason = archive_reason(a.get(), "damaged archive");
      return false;
    }
    if (lib.archive_entry_filetype(entry) != AE_IFREG) continue;  // folders and links are passed over
    ScannedRom rom;
    if (raw) {
      rom.name = game_name;
    } else {
      const char* path = lib.archive_entry_pathname(entry);
      rom.name = member_name(path != nullptr ? path : "");
      if (rom.name.empty()) {
        job.notes += skipped_note(job.path + "/", "a member without a name");
        ++job.skipped;
        continue;
      }
    }
    std::string member_reason;
    std::string crc_report;
    const MemberOutcome outcome = reader.read(rom, member_reason, crc_report);
    if (outcome == MemberOutcome::archive_failed) {
      reason = member_reason;
      return false;
    }
    if (outcome == MemberOutcome::skipped) {
      job.notes += skipped_note(job.path + "/" + rom.name, member_reason);
      ++job.skipped;
      continue;
    }
    if (!crc_report.empty()) {
      if (std::optional<std::string> stored = stored_crc(crc_report); stored && !rom.disk) {
        job.notes += "Warning: " + job.path + ": " + rom.name + " is damaged (its archive says CRC " + *stored +
                     ", its bytes give " + rom.hashes.crc + ")\n";
      } else {
        job.notes += skipped_note(job.path + "/" + rom.name, crc_report);
        ++job.skipped;
        continue;
      }
    }
    roms.push_back(std::move(rom));
  }
  return true;
}

}  // namespace quern
