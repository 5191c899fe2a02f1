#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "dat/console.h"

namespace quern {

// An output file written through one large buffer. Write errors are
// remembered and reported by close().
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens path for writing ("w") or appending ("a"). Refuses a path that is
  // one of the inputs (same device and inode). Prints why on failure.
  bool open(const std::string& path, std::string_view mode, std::initializer_list<std::string_view> inputs,
            Console& out);

  // Text appended here is flushed in large chunks.
  std::string& buffer() { return m_buffer; }
  void write(std::string_view text) {
    m_buffer.append(text);
    flush_if_full();
  }
  void flush_if_full() {
    if (m_buffer.size() >= k_flush_size) flush();
  }

  // Flushes and closes; false when any byte could not be written.
  bool close();

 private:
  static constexpr size_t k_flush_size = size_t{1} << 20;
  void flush();

  std::FILE* m_file = nullptr;
  std::string m_buffer;
  bool m_failed = false;
};

}  // namespace quern
