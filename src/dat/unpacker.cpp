#include "dat/unpacker.h"

#include "dat/archive_library.h"
#include "dat/console.h"
#include "dat/gzip_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>

namespace quern {

namespace {

// 1 MiB; with k_block_count blocks, the unpacked data held at once stays within 4 MiB.
constexpr size_t k_block_size = size_t{1} << 20;
// Blocks in flight: one being unpacked, one being read, two waiting.
constexpr size_t k_block_count = 4;
constexpr size_t k_source_buffer = size_t{1} << 18;

struct ArchiveFree {
  void operator()(archive* a) const { archive_library().archive_read_free(a); }
};
using ArchiveHandle = std::unique_ptr<archive, ArchiveFree>;

// libarchive's callbacks read the source through this.
struct SourceReader {
  const PackedSource& source;
  std::vector<char> buffer = std::vector<char>(k_source_buffer);
};

// libarchive goes on using the returned pointer until the next call, so the buffer lives in the
// reader, which must outlast the archive. A result of 0 passes through as the end of input; a
// failure leaves its text on the archive, where archive_reason finds it.
la_ssize_t read_callback(archive* a, void* client, const void** data) {
  SourceReader& reader = *static_cast<SourceReader*>(client);
  std::string error;
  int64_t got = reader.source.read(reader.buffer.data(), reader.buffer.size(), &error);
  if (got < 0) {
    archive_library().archive_set_error(a, EIO, "%s", error.c_str());
    return -1;
  }
  *data = reader.buffer.data();
  return static_cast<la_ssize_t>(got);
}

la_int64_t seek_callback(archive*, void* client, la_int64_t offset, int whence) {
  SourceReader& reader = *static_cast<SourceReader*>(client);
  return reader.source.seek(offset, whence);
}

// libarchive says why it failed. When the reason is exhausted memory, the
// run ends as on any other exhaustion (a throw, caught where the thread
// ends); this is never called from inside libarchive.
std::string archive_reason(archive* a, const char* otherwise) {
  if (archive_library().archive_errno(a) == ENOMEM) {
    throw std::bad_alloc();
  }
  const char* text = archive_library().archive_error_string(a);
  std::string reason = text != nullptr ? std::string(text) : std::string();
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
  return reason.empty() ? std::string(otherwise) : reason;
}

}  // namespace

// A tar header: its checksum field holds the sum of its bytes, counted with
// that field as blanks. A block of zeros (an empty tar's end, or a bomb of
// zeros) is none.
bool is_tar_header(std::string_view block) {
  if (block.size() < 512) return false;
  uint32_t sum = 0;
  for (size_t i = 0; i < 512; ++i) {
    // The eight checksum bytes count as blanks, 8 * 32 = 256, so a block of zeros sums to 256; it
    // is refused below because its field has no digits.
    sum += i >= 148 && i < 156 ? ' ' : static_cast<unsigned char>(block[i]);
  }
  uint32_t stored = 0;
  size_t i = 148;
  while (i < 156 && block[i] == ' ') ++i;
  size_t digits = 0;
  // The field is octal text after optional blanks, ended by the first other character: "011345"
  // gives 4837.
  for (; i < 156 && block[i] >= '0' && block[i] <= '7'; ++i, ++digits) stored = stored * 8 + (block[i] - '0');
  return digits > 0 && stored == sum;
}

namespace {

// The unpacked stream of a compression: its first bytes, read to tell a
// tar, then the rest. A tar reads through a second archive over it. Gzip
// is unpacked by zlib, which checks each member's CRC-32 and length;
// libarchive's filter never looks at them.
struct UnpackedStream {
  archive* outer = nullptr;
  GzipStream* gzip = nullptr;
  std::string first;
  size_t first_taken = 0;
  std::vector<char> buffer = std::vector<char>(k_source_buffer);

  la_ssize_t unpack(char* data, size_t size) {
    if (gzip != nullptr) return static_cast<la_ssize_t>(gzip->read(data, size));
    return archive_library().archive_read_data(outer, data, size);
  }
  la_ssize_t read(char* data, size_t size) {
    if (first_taken < first.size()) {
      size_t n = std::min(size, first.size() - first_taken);
      std::memcpy(data, first.data() + first_taken, n);
      first_taken += n;
      return static_cast<la_ssize_t>(n);
    }
    return unpack(data, size);
  }
  std::string reason(const char* otherwise) const {
    if (gzip != nullptr) return gzip->error().empty() ? std::string(otherwise) : gzip->error();
    return archive_reason(outer, otherwise);
  }
};

// Called from inside libarchive: nothing may be thrown through it.
la_ssize_t tar_read_callback(archive* a, void* client, const void** data) {
  UnpackedStream& stream = *static_cast<UnpackedStream*>(client);
  la_ssize_t got = -1;
  int code = EIO;
  std::string why;
  try {
    got = stream.read(stream.buffer.data(), stream.buffer.size());
    if (got < 0) why = stream.reason("damaged compressed stream");
  } catch (const std::bad_alloc&) {
    got = -1;
    code = ENOMEM;
  }
  if (got < 0) {
    archive_library().archive_set_error(a, code, "%s", code == ENOMEM ? "out of memory" : why.c_str());
    return -1;
  }
  *data = stream.buffer.data();
  return got;
}

// Enables no filter, since the bytes arrive already unpacked. The archive keeps a pointer to
// stream, which must neither move nor end before the returned handle does.
ArchiveHandle open_tar(UnpackedStream& stream, std::string& error) {
  ArchiveHandle a(archive_library().archive_read_new());
  if (a == nullptr) {
    error = "out of memory";
    return nullptr;
  }
  archive_library().archive_read_support_format_tar(a.get());
  archive_library().archive_read_set_read_callback(a.get(), tar_read_callback);
  archive_library().archive_read_set_callback_data(a.get(), &stream);
  if (archive_library().archive_read_open1(a.get()) != ARCHIVE_OK) {
    error = archive_reason(a.get(), "cannot open the tar");
    return nullptr;
  }
  return a;
}

bool is_archive(Packing packing) { return packing == Packing::zip || packing == Packing::seven_zip; }

}  // namespace

int expected_filter(Packing packing) {
  switch (packing) {
    case Packing::gzip: return ARCHIVE_FILTER_GZIP;
    case Packing::xz: return ARCHIVE_FILTER_XZ;
    case Packing::bzip2: return ARCHIVE_FILTER_BZIP2;
    case Packing::zstd: return ARCHIVE_FILTER_ZSTD;
    default: return ARCHIVE_FILTER_NONE;
  }
}

namespace {

// Only the reader the first bytes named takes part: a damaged zip must fail
// as a zip, not be read as some other format or as raw bytes.
ArchiveHandle open_archive(Packing packing, SourceReader& reader, std::string& error) {
  ArchiveHandle a(archive_library().archive_read_new());
  if (a == nullptr) {
    error = "out of memory";
    return nullptr;
  }
  const bool seekable = static_cast<bool>(reader.source.seek);
  switch (packing) {
    case Packing::zip:
      // The seekable reader works from the directory at the end of the zip; the streamable one
      // takes entries as they come, which is all a pipe allows.
      if (seekable) {
        archive_library().archive_read_support_format_zip_seekable(a.get());
      } else {
        archive_library().archive_read_support_format_zip_streamable(a.get());
      }
      break;
    case Packing::seven_zip: archive_library().archive_read_support_format_7zip(a.get()); break;
    case Packing::gzip: archive_library().archive_read_support_filter_gzip(a.get()); break;
    case Packing::xz: archive_library().archive_read_support_filter_xz(a.get()); break;
    case Packing::bzip2: archive_library().archive_read_support_filter_bzip2(a.get()); break;
    case Packing::zstd: archive_library().archive_read_support_filter_zstd(a.get()); break;
    case Packing::none: break;
  }
  if (!is_archive(packing)) {
    // the unpacked stream itself; whether it is a tar is decided from its
    // first block (is_tar_header), so that a stream of zeros stays text
    archive_library().archive_read_support_format_raw(a.get());
    archive_library().archive_read_support_format_empty(a.get());  // an empty stream is an empty text
  }
  archive_library().archive_read_set_read_callback(a.get(), read_callback);
  if (seekable) {
    archive_library().archive_read_set_seek_callback(a.get(), seek_callback);
  }
  archive_library().archive_read_set_callback_data(a.get(), &reader);
  if (archive_library().archive_read_open1(a.get()) != ARCHIVE_OK) {
    error = archive_reason(a.get(), "cannot open the archive");
    return nullptr;
  }
  // The raw format accepts any bytes, so a header its filter refuses would pass through still
  // packed and look like text. The filter in use then reads as NONE instead of, say, GZIP, and
  // that mismatch is the failure.
  if (archive_library().archive_filter_code(a.get(), 0) != expected_filter(packing)) {
    error = "damaged compressed stream header";
    return nullptr;
  }
  return a;
}

// Moves to the next regular file; false at the end or on failure (error set).
bool next_regular_file(archive* a, std::string& error) {
  for (;;) {
    archive_entry* entry = nullptr;
    int r = archive_library().archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF) {
      return false;
    }
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      error = archive_reason(a, "damaged archive");
      return false;
    }
    if (archive_library().archive_entry_filetype(entry) == AE_IFREG) {
      return true;
    }
  }
}

// The regular files from the current position to the end.
int count_regular_files(archive* a, const std::atomic<bool>& cancel, std::string& error) {
  int count = 0;
  while (!cancel && next_regular_file(a, error)) {
    ++count;
  }
  return count;
}

}  // namespace

Packing detect_packing(std::string_view b) {
  using namespace std::string_view_literals;
  // The sv suffix keeps a literal's full length, which matters for the xz magic ending in a zero
  // byte. The second form begins a zip without entries.
  if (b.starts_with("PK\x03\x04"sv) || b.starts_with("PK\x05\x06"sv)) return Packing::zip;
  if (b.starts_with("7z\xbc\xaf\x27\x1c"sv)) return Packing::seven_zip;
  if (b.starts_with("\x1f\x8b\x08"sv)) return Packing::gzip;
  // Split in two because the 7 is a hex digit and would otherwise join the \xfd escape.
  if (b.starts_with("\xfd" "7zXZ\x00"sv)) return Packing::xz;
  if (b.starts_with("\x28\xb5\x2f\xfd"sv)) return Packing::zstd;
  // "BZh", the block size, then the first block's or the end's magic
  if (b.size() >= 10 && b.starts_with("BZh") && b[3] >= '1' && b[3] <= '9' &&
      (b.substr(4, 6) == "\x31\x41\x59\x26\x53\x59"sv || b.substr(4, 6) == "\x17\x72\x45\x38\x50\x90"sv)) {
    return Packing::bzip2;
  }
  return Packing::none;
}

Unpacker::Unpacker(Packing packing, PackedSource source)
    : m_packing(packing), m_source(std::move(source)), m_thread([this] { run(); }) {}

Unpacker::~Unpacker() {
  {
    // Though m_cancel is atomic, it is set under the mutex: otherwise the thread could test its
    // wait condition, miss the notification and then sleep, and join would never return.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancel = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

namespace {

thread_local bool t_unpacking = false;

// libarchive ends the process with exit() when it cannot allocate even the
// text of an error: from an unpacking thread, that exit ends the run as
// any other exhaustion does. No output is open while a datfile is read.
void end_exhausted_unpacking() {
  if (!t_unpacking) return;
  std::fflush(stdout);
  if (write(STDOUT_FILENO, k_exhausted_memory.data(), k_exhausted_memory.size()) < 0) {
  }
  _exit(1);
}

}  // namespace

void Unpacker::run() {
  static std::once_flag guarded;
  std::call_once(guarded, [] { std::atexit(end_exhausted_unpacking); });
  t_unpacking = true;
  Outcome outcome;
  try {
    outcome = unpack();
  } catch (const std::bad_alloc&) {
    // nothing may leave the thread; the reader throws it again
    outcome = Outcome{"out of memory", 1, true};
  }
  t_unpacking = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_outcome = std::move(outcome);
    m_done = true;
  }
  m_changed.notify_all();
}

Unpacker::Outcome Unpacker::unpack() {
  Outcome outcome;
  // a gzip needs libarchive only when it holds a tar
  if (m_packing != Packing::gzip && load_archive_library(outcome.error) == nullptr) {
    return outcome;
  }
  SourceReader reader{m_source};
  // the central directory of a seekable zip or the header of a 7z is read
  // without unpacking anything: a wrong count fails before identification
  if (is_archive(m_packing) && m_source.seek) {
    ArchiveHandle counting = open_archive(m_packing, reader, outcome.error);
    if (counting == nullptr) {
      return outcome;
    }
    outcome.file_count = count_regular_files(counting.get(), m_cancel, outcome.error);
    if (!outcome.error.empty() || outcome.file_count != 1 || m_cancel) {
      return outcome;
    }
    counting.reset();
    if (m_source.seek(0, SEEK_SET) != 0) {
      outcome.error = std::strerror(errno);
      return outcome;
    }
  }
  ArchiveHandle outer;
  std::unique_ptr<GzipStream> gzip;
  UnpackedStream stream;
  if (m_packing == Packing::gzip) {
    try {
      gzip = std::make_unique<GzipStream>(m_source);
    } catch (const std::runtime_error& failure) {
      outcome.error = failure.what();  // zlib cannot be loaded
      return outcome;
    }
    stream.gzip = gzip.get();
  } else {
    outer = open_archive(m_packing, reader, outcome.error);
    if (outer == nullptr) {
      return outcome;
    }
    stream.outer = outer.get();
  }
  ArchiveHandle tar;
  archive* entries = outer.get();  // where the files are, when it is an archive
  if (!is_archive(m_packing)) {
    if (outer != nullptr && !next_regular_file(outer.get(), outcome.error)) {
      // nothing unpacked: an empty text, unless the unpacking failed at once
      if (outcome.error.empty() && archive_library().archive_error_string(outer.get()) != nullptr) {
        outcome.error = archive_reason(outer.get(), "damaged compressed stream");
      }
      return outcome;
    }
    char first[512];
    size_t got = 0;
    while (got < sizeof first) {
      la_ssize_t n = stream.unpack(first + got, sizeof first - got);
      if (n < 0) {
        outcome.error = stream.reason("damaged compressed stream");
        return outcome;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    stream.first.assign(first, got);
    if (is_tar_header(stream.first)) {
      if (load_archive_library(outcome.error) == nullptr) {
        return outcome;
      }
      tar = open_tar(stream, outcome.error);
      if (tar == nullptr) {
        return outcome;
      }
      entries = tar.get();
    } else {
      entries = nullptr;
    }
  }
  if (entries != nullptr && !next_regular_file(entries, outcome.error)) {
    outcome.file_count = 0;
    return outcome;
  }
  m_counts_at_end = entries != nullptr && !(is_archive(m_packing) && m_source.seek);
  for (;;) {
    std::unique_ptr<Block> block = free_block();
    if (block == nullptr) {
      return outcome;  // cancelled
    }
    block->size = 0;
    while (block->size < block->bytes.size()) {
      char* at = block->bytes.data() + block->size;
      size_t room = block->bytes.size() - block->size;
      la_ssize_t got = entries != nullptr ? archive_library().archive_read_data(entries, at, room) : stream.read(at, room);
      if (got < 0) {
        outcome.error = entries != nullptr ? archive_reason(entries, "damaged archive") : stream.reason("damaged archive");
        break;
      }
      if (got == 0) {
        break;
      }
      block->size += static_cast<size_t>(got);
    }
    const bool ended = block->size < block->bytes.size();
    if (block->size > 0 && !push(std::move(block))) {
      return outcome;
    }
    if (ended) {
      break;
    }
  }
  if (outcome.error.empty() && entries != nullptr) {
    outcome.file_count = 1 + count_regular_files(entries, m_cancel, outcome.error);
  }
  return outcome;
}

// Holds the thread back once all four blocks are in use, until read() returns one. Blocks are made
// only when none is free, so a small file needs just one; null means cancelled.
std::unique_ptr<Unpacker::Block> Unpacker::free_block() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_changed.wait(lock, [this] { return m_cancel || !m_free.empty() || m_made < k_block_count; });
  if (m_cancel) {
    return nullptr;
  }
  if (!m_free.empty()) {
    std::unique_ptr<Block> block = std::move(m_free.back());
    m_free.pop_back();
    return block;
  }
  ++m_made;
  std::unique_ptr<Block> block = std::make_unique<Block>();
  block->bytes.resize(k_block_size);
  return block;
}

bool Unpacker::push(std::unique_ptr<Block> block) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_cancel) {
      return false;
    }
    m_full.push_back(std::move(block));
  }
  m_changed.notify_all();
  return true;
}

size_t Unpacker::read(char* data, size_t size) {
  while (m_current == nullptr || m_taken == m_current->size) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_current != nullptr) {
      m_free.push_back(std::move(m_current));
      m_changed.notify_all();
    }
    m_changed.wait(lock, [this] { return m_done || !m_full.empty(); });
    if (m_full.empty()) {
      if (m_outcome.out_of_memory) {
        throw std::bad_alloc();  // the unpacking ran out of memory: the run ends as on any exhaustion
      }
      m_error = m_outcome.error;
      m_file_count = m_outcome.file_count;
      return 0;
    }
    m_current = std::move(m_full.front());
    m_full.pop_front();
    m_taken = 0;
  }
  size_t n = std::min(size, m_current->size - m_taken);
  std::memcpy(data, m_current->bytes.data() + m_taken, n);
  m_taken += n;
  return n;
}

}  // namespace quern
