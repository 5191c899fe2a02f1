#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace quern {

// Where messages go: standard output in the program, a string in tests.
// The reason for a failure goes beside them, to standard error, as
// "quern: <text>"; a console without an error stream keeps the reasons.
class Console {
 public:
  explicit Console(std::FILE* stream, std::FILE* errors = nullptr) : m_stream(stream), m_errors(errors) {}
  Console() = default;

  void print(std::string_view text);
  // "quern: <text>\n" on the error stream.
  void reason(std::string_view text);
  // Prints what another console kept, its messages and its reasons.
  void print_from(const Console& other);

  const std::string& text() const { return m_text; }
  const std::string& reasons() const { return m_reasons; }

 private:
  std::FILE* m_stream = nullptr;
  std::FILE* m_errors = nullptr;
  std::string m_text;
  std::string m_reasons;  // each line whole, "quern: " and all
};

// "Error opening <path>": a datfile, an output or a log that cannot be
// opened; then the system's reason for error (an errno value) on the error
// stream.
void print_open_error(std::string_view path, int error, Console& out);

// What a run that ran out of memory prints before it ends with status 1,
// wherever it ran out.
inline constexpr std::string_view k_exhausted_memory = "Failed to allocate memory for dat\n";

// "quern: <path>: <reason>" on the error stream.
void print_reason(std::string_view path, std::string_view why, Console& out);

}  // namespace quern
