#include "dat/console.h"

namespace quern {

void Console::print(std::string_view text) {
  if (m_stream == nullptr) {
    m_text.append(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), m_stream);
}

}  // namespace quern
