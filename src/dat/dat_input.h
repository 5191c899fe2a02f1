#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dat/unpacker.h"

namespace quern {

// A datfile opened once. Identification reads its first lines, then the
// load starts again from the first byte through the same open file: a
// regular file is rewound, anything else (a pipe, a FIFO) replays the bytes
// identification read, so it loads exactly like the same bytes in a file.
// A packed datfile (zip, 7z, gzip, xz, bzip2, zstd, told by its first
// bytes) reads as its unpacked text; rewinding a packed regular file starts
// the unpacking again from the file's first byte.
class DatInput {
 public:
  explicit DatInput(const std::string& path);
  ~DatInput();
  DatInput(const DatInput&) = delete;
  DatInput& operator=(const DatInput&) = delete;

  // False when the file could not be opened (or is a directory).
  explicit operator bool() const { return m_fd >= 0; }

  // Reads up to size bytes; 0 at the end. A read error ends the file and
  // is kept in error().
  size_t read(char* data, size_t size);

  // The next read starts again at the first byte.
  void rewind();

  // The size of a regular file, 0 for anything else. For a packed file, an
  // estimate of its text: three times the packed size, where datfiles
  // shrink six to fifteen times, so that room reserved from it is not too
  // much and yet saves most of the growing.
  uint64_t file_size() const { return m_file_size; }

  // Why the file could not be opened (an errno value); 0 when it was.
  int open_error() const { return m_open_error; }

  // Why reading stopped early; empty when it did not.
  const std::string& error() const { return m_error; }

  bool packed() const { return m_packing != Packing::none; }

  // The open file when its bytes are the datfile's text as they stand (a
  // regular file, not packed), so that parts of it can be read by position
  // at the same time; -1 otherwise.
  int plain_file() const { return m_seekable && !packed() ? m_fd : -1; }

  // Keeps why a read by position stopped early, as read() keeps its own.
  void read_failed(const std::string& why) {
    if (m_error.empty()) m_error = why;
  }

  // For an archive whose files are counted at the end of the data: reads
  // the rest of the text without keeping it, so that the count is known.
  void skip_rest();

  // The message for a read that stopped early, naming the datfile by path;
  // empty when reading did not fail.
  std::string failure_message(std::string_view path) const;

 private:
  size_t read_text(char* data, size_t size);
  int64_t read_source(char* data, size_t size, std::string* error);
  void detect();
  void start_unpacking();

  int m_fd = -1;
  int m_open_error = 0;
  bool m_seekable = false;
  uint64_t m_file_size = 0;
  std::string m_error;
  int m_file_count = 1;  // the regular files of an archive, once known
  // Until the first rewind of an input that cannot seek, every byte read is
  // kept here; only after it are they handed out again, from m_replayed on.
  std::vector<char> m_kept;
  size_t m_replayed = 0;
  bool m_keeping = true;
  bool m_replaying = false;
  // The first bytes of a pipe, read to tell the packing, come first.
  std::string m_peeked;
  size_t m_peeked_taken = 0;
  Packing m_packing = Packing::none;
  std::unique_ptr<Unpacker> m_unpacker;
};

struct DatFile;
class Console;

// The datfile's input, ready to be read from its first byte: the one
// identification opened, or a new one for a datfile that was not identified.
std::shared_ptr<DatInput> open_input(DatFile& dat);

// When reading dat's input stopped early, prints why and returns true.
bool report_input_failure(const DatFile& dat, Console& out);

// "Error opening <path>" for a datfile whose input could not be opened, and why.
void report_open_failure(const DatFile& dat, Console& out);

}  // namespace quern
