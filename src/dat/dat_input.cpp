/*
 * Opens a datfile once, tells its packing from the first bytes and hands out its text, unpacked
 * where needed. Text flows from read_source, the raw bytes, through the unpacker when there is
 * one, to read_text and then read, which adds keeping and replaying for inputs that cannot seek.
 * The first error stays in m_error and makes every later read return 0, so callers learn of a
 * failure by asking after the reading ends.
 */
#include "dat/dat_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dat/console.h"
#include "dat/records.h"

namespace quern {

namespace {
constexpr uint64_t k_packed_text_factor = 3;
}

DatInput::DatInput(const std::string& path) {
  m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_fd < 0) {
    m_open_error = errno;
    return;
  }
  struct stat info;
  const bool known = fstat(m_fd, &info) == 0;
  if (!known || S_ISDIR(info.st_mode)) {
    // errno is taken before the close below, which may change it.
    m_open_error = known ? EISDIR : errno;
    ::close(m_fd);
    m_fd = -1;
    return;
  }
  if (S_ISREG(info.st_mode)) {
    // A regular file whose offset is not zero after opening is handled like a pipe, since
    // rewinding goes to byte 0.
    m_seekable = lseek(m_fd, 0, SEEK_CUR) == 0;
    m_file_size = info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
  }
  m_keeping = !m_seekable;
  detect();
  if (packed()) {
    m_file_size *= k_packed_text_factor;
    start_unpacking();
  }
}

DatInput::~DatInput() {
  m_unpacker.reset();  // its thread reads the file until it stops
  if (m_fd >= 0) {
    ::close(m_fd);
  }
}

// A file is read from its first byte on; a pipe's first bytes are kept to
// be read again.
void DatInput::detect() {
  char magic[k_packing_magic_bytes];
  size_t got = 0;
  if (m_seekable) {
    // pread leaves the file offset at 0, so the first real read still begins at the first byte.
    ssize_t n = pread(m_fd, magic, sizeof magic, 0);
    got = n > 0 ? static_cast<size_t>(n) : 0;
  } else {
    // A pipe may deliver fewer bytes than asked, so reading goes on until the magic is complete or
    // the input ends.
    while (got < sizeof magic) {
      int64_t n = read_source(magic + got, sizeof magic - got, &m_error);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    m_peeked.assign(magic, got);
  }
  m_packing = detect_packing(std::string_view(magic, got));
}

int64_t DatInput::read_source(char* data, size_t size, std::string* error) {
  // Peeked bytes go out before the descriptor is read again, so an unpacker also sees the stream
  // from its first byte.
  if (m_peeked_taken < m_peeked.size()) {
    size_t n = std::min(size, m_peeked.size() - m_peeked_taken);
    std::memcpy(data, m_peeked.data() + m_peeked_taken, n);
    m_peeked_taken += n;
    return static_cast<int64_t>(n);
  }
  for (;;) {
    ssize_t got = ::read(m_fd, data, size);
    if (got >= 0) {
      return got;
    }
    if (errno != EINTR) {
      *error = std::strerror(errno);
      return -1;
    }
  }
}

void DatInput::start_unpacking() {
  PackedSource source;
  // The callback holds this and runs while the unpacker lives, so the unpacker must be gone before
  // the descriptor is closed or repositioned.
  source.read = [this](char* data, size_t size, std::string* error) { return read_source(data, size, error); };
  if (m_seekable) {
    source.seek = [fd = m_fd](int64_t offset, int whence) { return static_cast<int64_t>(lseek(fd, offset, whence)); };
  }
  m_unpacker = std::make_unique<Unpacker>(m_packing, std::move(source));
}

size_t DatInput::read_text(char* data, size_t size) {
  if (m_unpacker == nullptr) {
    int64_t got = read_source(data, size, &m_error);
    return got > 0 ? static_cast<size_t>(got) : 0;
  }
  size_t got = m_unpacker->read(data, size);
  // The archive's file count is taken only once the text has ended. A count of 0 or 2 therefore
  // becomes an error after text may already have been handed out.
  if (got == 0 && m_error.empty()) {
    if (!m_unpacker->error().empty()) {
      m_error = m_unpacker->error();
      return 0;
    }
    m_file_count = m_unpacker->file_count();
    if (m_file_count == 0) {
      m_error = "holds no file";
    } else if (m_file_count != 1) {
      m_error = "holds " + std::to_string(m_file_count) + " files; unpack the one you want";
    }
  }
  return got;
}

size_t DatInput::read(char* data, size_t size) {
  if (m_fd < 0 || size == 0 || !m_error.empty()) {
    return 0;
  }
  // A replay never mixes with fresh bytes in one call: with 100 bytes kept and a size of 64, the
  // calls return 64, then 36, and the next one reads the source.
  if (m_replaying && m_replayed < m_kept.size()) {
    size_t n = std::min(size, m_kept.size() - m_replayed);
    std::memcpy(data, m_kept.data() + m_replayed, n);
    m_replayed += n;
    if (m_replayed == m_kept.size()) {
      std::vector<char>().swap(m_kept);  // replayed once; the memory goes back
      m_replayed = 0;
      m_replaying = false;
    }
    return n;
  }
  size_t got = read_text(data, size);
  // What is kept is text after unpacking, so a packed pipe's unpacker simply carries on after the
  // replay.
  if (m_keeping) {
    m_kept.insert(m_kept.end(), data, data + got);
  }
  return got;
}

void DatInput::rewind() {
  if (m_fd < 0) {
    return;
  }
  if (m_seekable) {
    // The old unpacker must stop first, because it reads through the same descriptor and would
    // move the offset set next.
    m_unpacker.reset();
    if (lseek(m_fd, 0, SEEK_SET) != 0) {
      m_error = std::strerror(errno);
      return;
    }
    if (packed() && m_error.empty()) {
      start_unpacking();
    }
    return;
  }
  // Only what identification read can be handed out again; later rewinds
  // of a pipe replay nothing more.
  m_keeping = false;
  m_replaying = !m_kept.empty();
  m_replayed = 0;
}

void DatInput::skip_rest() {
  if (m_fd < 0 || !m_error.empty() || m_unpacker == nullptr || !m_unpacker->counts_at_end()) {
    return;
  }
  std::vector<char> scratch(size_t{1} << 16);
  // Calling read_text instead of read keeps the skipped text out of m_kept; its last call,
  // returning 0, records the count or the error.
  while (read_text(scratch.data(), scratch.size()) > 0) {
  }
}

std::string DatInput::failure_message(std::string_view path) const {
  if (m_error.empty()) {
    return {};
  }
  std::string text;
  // A wrong file count reads as a sentence about the archive, "Error: a.zip holds 3 files; ...",
  // while other failures are worded as read errors.
  if (m_file_count != 1 && packed()) {
    text.append("Error: ").append(path).append(" ").append(m_error).append("\n");
  } else {
    text.append("Error reading ").append(path).append(": ").append(m_error).append("\n");
  }
  return text;
}

// An input that failed to open is returned too, so the caller must test it before reading.
std::shared_ptr<DatInput> open_input(DatFile& dat) {
  if (dat.input == nullptr) {
    dat.input = std::make_shared<DatInput>(dat.path);
  } else {
    dat.input->rewind();
  }
  return dat.input;
}

bool report_input_failure(const DatFile& dat, Console& out) {
  if (dat.input == nullptr || dat.input->error().empty()) {
    return false;
  }
  out.print(dat.input->failure_message(dat.path));
  print_reason(dat.path, dat.input->error(), out);
  return true;
}

void report_open_failure(const DatFile& dat, Console& out) {
  print_open_error(dat.path, dat.input != nullptr ? dat.input->open_error() : 0, out);
}

}  // namespace quern
