#pragma once

#include <expat.h>

#include <string>
#include <string_view>

namespace quern {

// One expat parser, freed with its owner. It never reads anything but the
// bytes it is fed: no external entity handler is set and parameter entities
// are never parsed, so a DOCTYPE's external DTD is neither fetched nor read.
// Entity expansion stays within expat's amplification limits (on by default
// since expat 2.4), so a "billion laughs" file stops with an error.
class ExpatParser {
 public:
  ExpatParser() : m_parser(XML_ParserCreate(nullptr)) {
    if (m_parser != nullptr) {
      XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER);
    }
  }
  ~ExpatParser() {
    if (m_parser != nullptr) {
      XML_ParserFree(m_parser);
    }
  }
  ExpatParser(const ExpatParser&) = delete;
  ExpatParser& operator=(const ExpatParser&) = delete;

  // False when expat could not allocate the parser.
  explicit operator bool() const { return m_parser != nullptr; }
  XML_Parser get() const { return m_parser; }

  // Where parsing stopped and why, in expat's own terms and numbering.
  unsigned long line() const { return XML_GetCurrentLineNumber(m_parser); }
  unsigned long column() const { return XML_GetCurrentColumnNumber(m_parser); }
  std::string_view error_text() const {
    const XML_LChar* text = XML_ErrorString(XML_GetErrorCode(m_parser));
    return text != nullptr ? std::string_view(text) : std::string_view("unknown error");
  }

 private:
  XML_Parser m_parser;
};

}  // namespace quern
