#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace quern {

// Where messages go: standard output in the program, a string in tests.
class Console {
 public:
  explicit Console(std::FILE* stream) : m_stream(stream) {}
  Console() = default;

  void print(std::string_view text);
  const std::string& text() const { return m_text; }

 private:
  std::FILE* m_stream = nullptr;
  std::string m_text;
};

// "Error opening <path>": a datfile, an output or a log that cannot be opened.
void print_open_error(std::string_view path, Console& out);

}  // namespace quern
