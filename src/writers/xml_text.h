// Logiqx XML text: values escaped for XML and transcoded to UTF-8. Texts
// read from the line-based formats are bytes of no stated encoding: valid
// UTF-8 passes, any other byte is taken as Windows-1252. Characters XML 1.0
// cannot hold become U+FFFD, and each text that held one is counted.
#pragma once

#include <string>
#include <string_view>

#include "dat/encoding.h"
#include "dat/text.h"

namespace quern {

inline constexpr std::string_view k_prologue =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
    "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
    "<datafile>\n";

inline constexpr std::string_view k_replacement = "\xef\xbf\xbd";

// Where a value goes: an attribute value also keeps its tabs and line
// feeds only as character references, since a parser turns the raw ones
// into spaces.
enum class Place { text, attribute };

// Bytes that go out as they are, and need no look at their neighbours.
inline bool is_plain(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '&' && c != '<' && c != '>' && c != '"';
}

class XmlOut {
 public:
  explicit XmlOut(std::string& out) : m_out(out) {}

  void put(std::string_view text) { m_out.append(text); }

  // value escaped and transcoded; counted when something was replaced
  void value(std::string_view value, Place place) {
    bool replaced = false;
    size_t i = 0;
    while (i < value.size()) {
      size_t run = i;
      while (run < value.size() && is_plain(static_cast<unsigned char>(value[run]))) ++run;
      m_out.append(value.data() + i, run - i);
      i = run;
      if (i == value.size()) break;
      const auto c = static_cast<unsigned char>(value[i]);
      if (c < 0x80) {
        ascii(static_cast<char>(c), place, replaced);
        ++i;
        continue;
      }
      uint32_t character = 0;
      size_t length = utf8_char(value, i, character);
      if (length == 0) {
        append_utf8(m_out, windows_1252_char(c));
        ++i;
      } else if (is_xml_char(character)) {
        m_out.append(value.data() + i, length);
        i += length;
      } else {
        m_out.append(k_replacement);
        replaced = true;
        i += length;
      }
    }
    if (replaced) ++m_replaced;
  }

  // ` key="value"`, only for a value that is not empty
  void attribute(std::string_view key, std::string_view text) {
    if (text.empty()) return;
    m_out.push_back(' ');
    m_out.append(key);
    m_out.append("=\"");
    value(text, Place::attribute);
    m_out.push_back('"');
  }

  // `<key>text</key>` on a line of its own at the indent, only for text that is not empty
  void element(std::string_view indent, std::string_view key, std::string_view text) {
    if (text.empty()) return;
    append_text(m_out, indent, '<', key, '>');
    value(text, Place::text);
    append_text(m_out, "</", key, ">\n");
  }

  int replaced() const { return m_replaced; }

 private:
  void ascii(char c, Place place, bool& replaced) {
    switch (c) {
      case '&':
        m_out.append("&amp;");
        break;
      case '<':
        m_out.append("&lt;");
        break;
      case '>':
        m_out.append("&gt;");
        break;
      case '"':
        m_out.append("&quot;");
        break;
      case '\r':
        m_out.append("&#13;");  // a parser reads a raw one as a line feed
        break;
      case '\t':
        m_out.append(place == Place::attribute ? std::string_view("&#9;") : std::string_view("\t"));
        break;
      case '\n':
        m_out.append(place == Place::attribute ? std::string_view("&#10;") : std::string_view("\n"));
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          m_out.append(k_replacement);
          replaced = true;
        } else {
          m_out.push_back(c);  // DEL
        }
    }
  }

  std::string& m_out;
  int m_replaced = 0;
};

}  // namespace quern
