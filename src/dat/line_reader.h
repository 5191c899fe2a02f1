#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dat/dat_input.h"
#include "dat/records.h"

namespace quern {

// Reads a datfile line by line through one large buffer. A line is everything
// up to the next line feed, however long; its trailing carriage returns and
// line feeds are removed. The view handed out stays valid until the next call.
// A read error ends the file. A line longer than the longest one allowed
// throws std::bad_alloc: it counts as exhausted memory (an endless line
// such as /dev/zero's would otherwise take every byte there is).
class LineReader {
 public:
  // Far beyond any datfile's lines (a few kilobytes), and a sane amount of memory.
  static constexpr size_t k_longest_line = size_t{1} << 30;

  // Reads the input that identification opened, from its first byte; a
  // datfile that was not identified (a test's) is opened here.
  explicit LineReader(DatFile& dat);
  // The same, for its first lines only, as identification reads them: the
  // buffer starts small, and grows as any other for a longer line.
  struct FirstLines {};
  LineReader(DatFile& dat, FirstLines);
  explicit LineReader(std::shared_ptr<DatInput> input, size_t longest_line = k_longest_line);
  explicit LineReader(const char* path);
  // Reads the bytes of the open file fd from begin up to end, or up to the
  // end of the file when end is k_to_end, by position, so several readers
  // may read parts of one file at once.
  static constexpr uint64_t k_to_end = UINT64_MAX;
  LineReader(int fd, uint64_t begin, uint64_t end, size_t longest_line = k_longest_line);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // False when the file could not be opened (or is a directory).
  explicit operator bool() const { return m_fd >= 0 || (m_input != nullptr && *m_input); }

  bool next(std::string_view& line);

  // Why a read by position stopped early; empty when it did not.
  const std::string& error() const { return m_error; }

 private:
  bool fill();
  size_t read_some(char* data, size_t size);

  std::shared_ptr<DatInput> m_input;
  std::vector<char> m_buffer;
  size_t m_begin = 0;
  size_t m_end = 0;
  bool m_eof = false;
  size_t m_longest_line;
  // reading by position
  int m_fd = -1;
  uint64_t m_offset = 0;
  uint64_t m_stop = 0;
  std::string m_error;
};

}  // namespace quern
