#pragma once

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
  explicit LineReader(std::shared_ptr<DatInput> input, size_t longest_line = k_longest_line);
  explicit LineReader(const char* path);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // False when the file could not be opened (or is a directory).
  explicit operator bool() const { return m_input != nullptr && *m_input; }

  bool next(std::string_view& line);

 private:
  bool fill();

  std::shared_ptr<DatInput> m_input;
  std::vector<char> m_buffer;
  size_t m_begin = 0;
  size_t m_end = 0;
  bool m_eof = false;
  size_t m_longest_line;
};

}  // namespace quern
