/*
 * Turns a byte string into a JSON literal in one pass. Runs of plain bytes are copied with a
 * single append; the byte that ends a run is escaped if ASCII, else copied with its UTF-8
 * character or converted from Windows-1252.
 */
#include "writers/json_text.h"

#include "dat/encoding.h"

namespace quern {

namespace {

inline bool is_plain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

void append_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out.append("\\\""); return;
    case '\\': out.append("\\\\"); return;
    case '\n': out.append("\\n"); return;
    case '\r': out.append("\\r"); return;
    case '\t': out.append("\\t"); return;
    default: break;
  }
  constexpr char k_hex[] = "0123456789abcdef";
  out.append("\\u00");
  out.push_back(k_hex[c >> 4]);
  out.push_back(k_hex[c & 0xf]);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  size_t i = 0;
  while (i < text.size()) {
    size_t run = i;
    while (run < text.size() && is_plain(static_cast<unsigned char>(text[run]))) ++run;
    out.append(text.data() + i, run - i);
    i = run;
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      append_escape(out, c);
      ++i;
      continue;
    }
    uint32_t character = 0;
    const size_t length = utf8_char(text, i, character);
    // No valid character starts here, so just one byte is used up and the next is judged afresh.
    if (length == 0) {
      append_utf8(out, windows_1252_char(c));
      ++i;
    } else {
      out.append(text.data() + i, length);
      i += length;
    }
  }
  out.push_back('"');
}

}  // namespace quern
