/*
 * Checks the decoding of single UTF-8 characters and the mapping between Windows-1252 bytes and
 * characters. A sequence that decodes must encode back to the same bytes, and every byte must
 * survive the trip through its character.
 */
#include "dat/encoding.h"

#include <gtest/gtest.h>

namespace quern {
namespace {

TEST(Encoding, Utf8SequencesAreTakenOnlyWhenWellFormed) {
  struct Case {
    const char* label;
    std::string text;
    size_t length;
    uint32_t c;
  };
  const Case cases[] = {
      {"ascii", "a", 1, 'a'},
      {"two bytes", "\xC3\xA9", 2, 0xE9},
      {"three bytes", "\xE2\x82\xAC", 3, 0x20AC},
      {"four bytes", "\xF0\x9F\x98\x80", 4, 0x1F600},
      {"lone continuation", "\x80", 0, 0},
      {"overlong slash", "\xC0\xAF", 0, 0},
      {"overlong three", "\xE0\x80\xAF", 0, 0},
      {"surrogate", "\xED\xA0\x80", 0, 0},
      {"past the last character", "\xF4\x90\x80\x80", 0, 0},
      {"cut short", "\xE2\x82", 0, 0},
      {"Windows-1252 not-sign", "\xAC", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    uint32_t got = 0;
    EXPECT_EQ(utf8_char(c.text, 0, got), c.length);
    // A length of 0 means refusal, and what got holds then is left unchecked.
    if (c.length != 0) {
      EXPECT_EQ(got, c.c);
      std::string back;
      append_utf8(back, got);
      EXPECT_EQ(back, c.text);
    }
  }
}

TEST(Encoding, Windows1252RoundTripsEveryByte) {
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(windows_1252_byte(windows_1252_char(static_cast<unsigned char>(byte))), byte) << byte;
  }
  EXPECT_EQ(windows_1252_char(0x80), 0x20ACu);
  EXPECT_EQ(windows_1252_char(0xAC), 0xACu);
  // Characters outside the code page give -1; 0x0100 must not be cut to its low byte, 0x00.
  EXPECT_EQ(windows_1252_byte(0x263A), -1);
  EXPECT_EQ(windows_1252_byte(0x0100), -1);
}

}  // namespace
}  // namespace quern
