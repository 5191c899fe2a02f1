#pragma once

#include <cstdio>
#include <string_view>
#include <vector>

namespace quern {

// Reads a file line by line through one large buffer. A line is everything
// up to the next line feed, however long; its trailing carriage returns and
// line feeds are removed. The view handed out stays valid until the next call.
// A read error ends the file.
class LineReader {
 public:
  explicit LineReader(const char* path);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // False when the file could not be opened (or is a directory).
  explicit operator bool() const { return m_file != nullptr; }

  bool next(std::string_view& line);

 private:
  bool fill();

  std::FILE* m_file = nullptr;
  std::vector<char> m_buffer;
  size_t m_begin = 0;
  size_t m_end = 0;
  bool m_eof = false;
};

}  // namespace quern
