#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quern {

// A datfile opened once. Identification reads its first lines, then the
// load starts again from the first byte through the same open file: a
// regular file is rewound, anything else (a pipe, a FIFO) replays the bytes
// identification read, so it loads exactly like the same bytes in a file.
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

  // The size of a regular file, 0 for anything else.
  uint64_t file_size() const { return m_file_size; }

  // Why reading stopped early; empty when it did not.
  const std::string& error() const { return m_error; }

 private:
  size_t read_file(char* data, size_t size);

  int m_fd = -1;
  bool m_seekable = false;
  uint64_t m_file_size = 0;
  std::string m_error;
  // Until the first rewind of an input that cannot seek, every byte read is
  // kept here; after it they are handed out again from m_replayed on.
  std::vector<char> m_kept;
  size_t m_replayed = 0;
  bool m_keeping = true;
};

struct DatFile;

// The datfile's input, ready to be read from its first byte: the one
// identification opened, or a new one for a datfile that was not identified.
std::shared_ptr<DatInput> open_input(DatFile& dat);

}  // namespace quern
