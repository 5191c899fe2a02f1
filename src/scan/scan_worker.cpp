#include "scan/scan_worker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "scan/archive_scan.h"
#include "scan/chd_header.h"

namespace quern {

namespace {

constexpr size_t k_first_bytes = 512;  // enough to tell an archive, a tar or a CHD header

struct OpenFile {
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

// Opens path for reading only; a FIFO or device put there since the walk
// is refused rather than waited on.
bool open_regular(const std::string& path, OpenFile& file, std::string& reason) {
  file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (file.fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  struct stat info;
  if (fstat(file.fd, &info) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    reason = "no longer a regular file";
    return false;
  }
  posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return true;
}

// The file's first bytes, fewer when it is shorter.
bool read_first_bytes(int fd, std::string& first, std::string& reason) {
  first.resize(k_first_bytes);
  size_t got = 0;
  while (got < first.size()) {
    const ssize_t n = pread(fd, first.data() + got, first.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  first.resize(got);
  return true;
}

// Size and hashes of every byte of the file, read through the worker's buffer.
bool hash_file(int fd, ScannedRom& rom, ScanWorker& worker, std::string& reason) {
  if (!worker.hasher.start()) {
    reason = "libcrypto cannot hash";
    return false;
  }
  for (;;) {
    const ssize_t n = ::read(fd, worker.buffer.data(), worker.buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    worker.hasher.update(worker.buffer.data(), static_cast<size_t>(n));
    worker.progress.add_bytes(static_cast<uint64_t>(n));
  }
  if (!worker.hasher.finish(rom.hashes)) {
    reason = "libcrypto cannot hash";
    return false;
  }
  rom.size = worker.hasher.size();
  return true;
}

// A file named as a CHD whose header is of a known version is a disk, named
// without the extension; its data is not read.
bool read_as_disk(const std::string& first, ScannedRom& rom) {
  std::optional<std::string> sha1 = chd_sha1(first);
  if (!sha1) return false;
  rom.disk = true;
  rom.hashes.sha1 = *sha1;
  rom.name.resize(rom.name.size() - 4);
  return true;
}

bool read_folder_file(ScanJob& job, ScannedRom& rom, ScanWorker& worker, std::string& reason) {
  OpenFile file;
  if (!open_regular(job.path, file, reason)) return false;
  if (is_chd_name(rom.name)) {
    std::string first;
    if (!read_first_bytes(file.fd, first, reason)) return false;
    if (read_as_disk(first, rom)) {
      worker.progress.add_bytes(job.size);
      return true;
    }
  }
  return hash_file(file.fd, rom, worker, reason);
}

bool read_top_file(ScanJob& job, ScannedGame& game, ScanWorker& worker, std::string& reason) {
  OpenFile file;
  std::string first;
  if (!open_regular(job.path, file, reason) || !read_first_bytes(file.fd, first, reason)) return false;
  ScannedRom rom;
  rom.name = game.entry;
  if (is_chd_name(rom.name) && read_as_disk(first, rom)) {
    worker.progress.add_bytes(job.size);
  } else if (first.starts_with(std::string_view("PK\x05\x06", 4))) {
    // a zip that is only its end record holds no file; libarchive does not take it
    worker.progress.add_bytes(job.size);
    return true;
  } else if (const ArchiveForm form = archive_form(first); form.archive()) {
    if (!scan_archive(file.fd, form, game.name, job, worker, game.roms, reason)) {
      game.roms.clear();
      return false;
    }
    worker.progress.add_bytes(job.size);
    return true;
  } else if (!hash_file(file.fd, rom, worker, reason)) {
    return false;
  }
  rom.read = true;
  game.roms.push_back(std::move(rom));
  return true;
}

}  // namespace

void run_scan_job(ScanJob& job, ScanPlan& plan, ScanWorker& worker) {
  std::string reason;
  switch (job.kind) {
    case ScanJob::Kind::notes:
      return;
    case ScanJob::Kind::folder_file: {
      ScannedRom& rom = plan.games[job.game].roms[job.rom];
      rom.read = read_folder_file(job, rom, worker, reason);
      break;
    }
    case ScanJob::Kind::top_file: {
      ScannedGame& game = plan.games[job.game];
      game.left_out = !read_top_file(job, game, worker, reason);
      if (game.left_out) {
        job.notes.clear();  // what its members said no longer matters
        job.skipped = 0;
      }
      break;
    }
  }
  if (!reason.empty()) {
    job.notes += skipped_note(job.path, reason);
    ++job.skipped;
  }
  worker.progress.add_file();
}

}  // namespace quern
