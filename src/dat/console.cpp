/*
 * Writes each message to the stream it was given, or gathers it in a string when there is none.
 */
#include "dat/console.h"

namespace quern {

void Console::print(std::string_view text) {
  if (m_stream == nullptr) {
    m_text.append(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), m_stream);
}

void print_open_error(std::string_view path, Console& out) {
  std::string text("Error opening ");
  text.append(path);
  text.push_back('\n');
  out.print(text);
}

}  // namespace quern
