#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "readers/expat_parser.h"

namespace quern {

// The start of an XML datfile up to the end of its root's start tag, read
// by expat as the file's first bytes come, and whether the root's children
// may be parsed in parts after it: each part's parser reads this text
// first, so that every declaration and entity means the same in it.
class XmlProlog {
 public:
  XmlProlog();
  XmlProlog(const XmlProlog&) = delete;
  XmlProlog& operator=(const XmlProlog&) = delete;

  enum class State { reading, found, unusable };
  // Reads the next bytes of the file. Unusable: not well-formed, an empty
  // root, an encoding whose bytes below 0x80 are not ASCII one byte each,
  // entities that could expand past what a part may, or no root in the
  // first megabytes.
  State feed(const char* data, size_t size);
  State state() const { return m_state; }

  // Once found: the text up to the end of the root's start tag, its
  // length, and the root's end tag.
  const std::string& text() const { return m_text; }
  uint64_t content_start() const { return m_content_start; }
  const std::string& root_end() const { return m_root_end; }

 private:
  static void XMLCALL on_declaration(void* data, const XML_Char* version, const XML_Char* encoding, int standalone);
  static void XMLCALL on_entity(void* data, const XML_Char* name, int is_parameter, const XML_Char* value,
                                int length, const XML_Char* base, const XML_Char* system_id,
                                const XML_Char* public_id, const XML_Char* notation);
  static void XMLCALL on_root(void* data, const XML_Char* name, const XML_Char** attributes);
  uint64_t expanded_bytes(std::string_view name, uint64_t limit, int depth) const;
  bool entities_tame() const;

  ExpatParser m_parser;
  State m_state = State::reading;
  bool m_usable = true;
  bool m_root_seen = false;
  std::string m_text;
  uint64_t m_content_start = 0;
  std::string m_root_end;
  std::map<std::string, std::string, std::less<>> m_entities;  // internal general entities, by name
};

// Whether rest, a line's bytes after its leading blanks and tabs, opens a
// game or a machine element; rest holds at least ten bytes unless the
// file ends in it.
bool opens_entry(std::string_view rest);

// The line ends expat counts, in bytes given in order: a line feed, a
// carriage return and line feed, or a carriage return alone.
class LineEnds {
 public:
  void add(const char* data, size_t size);
  uint64_t count() const { return m_count; }

 private:
  uint64_t m_count = 0;
  bool m_after_return = false;
};

}  // namespace quern
