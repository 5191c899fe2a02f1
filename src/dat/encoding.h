#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quern {

// The character a Windows-1252 byte stands for. The five bytes the code
// page leaves undefined stand for the C1 controls of the same value.
uint32_t windows_1252_char(unsigned char byte);

// The Windows-1252 byte of a character; -1 when the code page has none.
int windows_1252_byte(uint32_t c);

// The length of the well-formed UTF-8 sequence at text[pos], with its
// character in c; 0 when the bytes there are not one (overlong forms,
// surrogates and values past U+10FFFF are not).
size_t utf8_char(std::string_view text, size_t pos, uint32_t& c);

void append_utf8(std::string& out, uint32_t c);

// Whether XML 1.0 can hold the character.
inline bool is_xml_char(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace quern
