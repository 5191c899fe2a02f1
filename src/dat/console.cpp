/*
 * Sends messages and failure reasons to their streams, or keeps each kind in a string when its
 * stream is null. The free functions only build text; where it ends up is decided in the Console
 * methods.
 */
#include "dat/console.h"

#include <cstring>

namespace quern {

void Console::print(std::string_view text) {
  if (m_stream == nullptr) {
    m_text.append(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), m_stream);
}

void Console::reason(std::string_view text) {
  std::string line("quern: ");
  line.append(text);
  line.push_back('\n');
  if (m_errors == nullptr) {
    m_reasons.append(line);
    return;
  }
  if (m_stream != nullptr) std::fflush(m_stream);  // the message it explains comes first
  std::fwrite(line.data(), 1, line.size(), m_errors);
}

// Kept reasons already carry their prefix and newline, so they bypass reason(), which would add
// both again.
void Console::print_from(const Console& other) {
  print(other.text());
  if (other.reasons().empty()) return;
  if (m_errors == nullptr) {
    m_reasons.append(other.reasons());
    return;
  }
  if (m_stream != nullptr) std::fflush(m_stream);
  std::fwrite(other.reasons().data(), 1, other.reasons().size(), m_errors);
}

void print_open_error(std::string_view path, int error, Console& out) {
  std::string text("Error opening ");
  text.append(path);
  text.push_back('\n');
  out.print(text);
  // An error of 0 means no errno is known, so a fixed phrase replaces strerror's text.
  print_reason(path, error != 0 ? std::strerror(error) : "cannot be opened", out);
}

void print_reason(std::string_view path, std::string_view why, Console& out) {
  std::string text(path);
  text.append(": ");
  text.append(why);
  out.reason(text);
}

}  // namespace quern
