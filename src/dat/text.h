#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace quern {

namespace detail {
inline void append_piece(std::string& out, std::string_view piece) { out.append(piece); }
inline void append_piece(std::string& out, const std::string& piece) { out.append(piece); }
inline void append_piece(std::string& out, const char* piece) { out.append(piece); }
inline void append_piece(std::string& out, char piece) { out.push_back(piece); }
template <typename Int, typename = std::enable_if_t<std::is_integral_v<Int>>>
void append_piece(std::string& out, Int value) {
  char digits[24];
  std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, r.ptr);
}
}  // namespace detail

// Appends every piece to out: texts as bytes (NULs included), integers in decimal.
template <typename... Pieces>
void append_text(std::string& out, const Pieces&... pieces) {
  (detail::append_piece(out, pieces), ...);
}

template <typename... Pieces>
std::string cat(const Pieces&... pieces) {
  std::string out;
  append_text(out, pieces...);
  return out;
}

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A to Z become a to z; every other byte stays.
inline char to_lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline char to_upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline void lower_in_place(std::string& text) {
  for (char& c : text) c = to_lower_ascii(c);
}

inline std::string lowered(std::string_view text) {
  std::string out(text);
  lower_in_place(out);
  return out;
}

// The text from 1-based column `column` to the end; empty when the text is shorter.
inline std::string_view from_column(std::string_view text, size_t column) {
  return column - 1 < text.size() ? text.substr(column - 1) : std::string_view();
}

inline std::string_view skip_spaces(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return text.substr(i);
}

inline std::string_view skip_blanks(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  return text.substr(i);
}

inline std::string_view trim_trailing_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace quern
