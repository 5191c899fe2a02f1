#include "readers/xml_prolog.h"

#include <algorithm>
#include <cstring>

#include "dat/text.h"

namespace quern {

namespace {

// A prolog longer than this is not looked for: the file is read whole.
constexpr size_t k_most_prolog_bytes = size_t{16} << 20;

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The encodings whose bytes below 0x80 are ASCII, one byte each, so that
// an entry's line can be told by its bytes; expat knows no others without
// a handler.
bool ascii_encoding(const XML_Char* encoding) {
  if (encoding == nullptr) return true;
  for (std::string_view known : {"UTF-8", "ISO-8859-1", "US-ASCII"}) {
    if (equal_ignoring_case(encoding, known)) return true;
  }
  return false;
}

}  // namespace

XmlProlog::XmlProlog() {
  if (!m_parser) {
    m_state = State::unusable;
    return;
  }
  XML_SetUserData(m_parser.get(), this);
  XML_SetXmlDeclHandler(m_parser.get(), on_declaration);
  XML_SetEntityDeclHandler(m_parser.get(), on_entity);
  XML_SetStartElementHandler(m_parser.get(), on_root);
}

void XMLCALL XmlProlog::on_declaration(void* data, const XML_Char*, const XML_Char* encoding, int) {
  XmlProlog& prolog = *static_cast<XmlProlog*>(data);
  if (!ascii_encoding(encoding)) prolog.m_usable = false;
}

void XMLCALL XmlProlog::on_entity(void* data, const XML_Char* name, int is_parameter, const XML_Char* value,
                                  int length, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
  XmlProlog& prolog = *static_cast<XmlProlog*>(data);
  // the first declaration of an entity is the one that counts
  if (is_parameter == 0 && value != nullptr) {
    prolog.m_entities.emplace(name, std::string(value, static_cast<size_t>(length)));
  }
}

void XMLCALL XmlProlog::on_root(void* data, const XML_Char* name, const XML_Char**) {
  XmlProlog& prolog = *static_cast<XmlProlog*>(data);
  const int bytes = XML_GetCurrentByteCount(prolog.m_parser.get());
  prolog.m_root_seen = true;
  prolog.m_root_end = cat("</", name, ">");
  prolog.m_content_start =
      static_cast<uint64_t>(XML_GetCurrentByteIndex(prolog.m_parser.get())) + static_cast<uint64_t>(std::max(bytes, 0));
  if (bytes <= 0) prolog.m_usable = false;
  XML_StopParser(prolog.m_parser.get(), XML_FALSE);
}

XmlProlog::State XmlProlog::feed(const char* data, size_t size) {
  if (m_state != State::reading) return m_state;
  if (m_text.empty() && size > 0) {
    // a UTF-16 file starts with its byte-order mark or a zero byte
    const auto first = static_cast<unsigned char>(data[0]);
    if (first == 0 || first == 0xfe || first == 0xff || (size > 1 && data[1] == 0)) {
      return m_state = State::unusable;
    }
  }
  const bool parsed = XML_Parse(m_parser.get(), data, static_cast<int>(size), size == 0) == XML_STATUS_OK;
  m_text.append(data, size);
  if (!m_root_seen) {
    const bool give_up = !parsed || size == 0 || m_text.size() > k_most_prolog_bytes;
    return m_state = give_up ? State::unusable : State::reading;
  }
  if (!m_usable || m_content_start < 2 || m_content_start > m_text.size()) return m_state = State::unusable;
  m_text.resize(static_cast<size_t>(m_content_start));
  if (m_text[m_text.size() - 2] == '/') return m_state = State::unusable;  // the root is empty
  return m_state = entities_tame() ? State::found : State::unusable;
}

// The bytes of the replacement texts one reference to the entity makes
// expat read, its references' own included; more than limit (or a
// reference to itself) gives limit + 1.
uint64_t XmlProlog::expanded_bytes(std::string_view name, uint64_t limit, int depth) const {
  auto entity = m_entities.find(name);
  if (entity == m_entities.end()) return 0;
  if (depth > 64) return limit + 1;
  const std::string& value = entity->second;
  uint64_t bytes = value.size();
  for (size_t at = value.find('&'); at != std::string::npos && bytes <= limit; at = value.find('&', at + 1)) {
    const size_t stop = value.find(';', at);
    if (stop == std::string::npos) break;
    std::string_view inner = std::string_view(value).substr(at + 1, stop - at - 1);
    if (!inner.empty() && inner[0] != '#') bytes += expanded_bytes(inner, limit, depth + 1);
  }
  return std::min(bytes, limit + 1);
}

// Expat stops a document whose entities expand it more than a hundred
// times once it has read some megabytes. A parse of a part reads fewer
// bytes than the whole, and the prolog again, so it would not stop just
// where the whole stops: parts are read only when no reference to any
// entity can expand to more than forty times its own bytes, which keeps
// every parse far from that limit.
bool XmlProlog::entities_tame() const {
  for (const auto& [name, value] : m_entities) {
    const uint64_t reference = name.size() + 2;
    const uint64_t limit = 40 * reference;
    if (expanded_bytes(name, limit, 0) > limit) return false;
  }
  return true;
}

bool opens_entry(std::string_view rest) {
  for (std::string_view name : {"<machine", "<game"}) {
    if (rest.starts_with(name) && rest.size() > name.size()) {
      const char next = rest[name.size()];
      return next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == '>' || next == '/';
    }
  }
  return false;
}

void LineEnds::add(const char* data, size_t size) {
  const char* const end = data + size;
  for (const char* p = data; p != end; ++p) {
    if (*p == '\n') {
      if (!m_after_return) ++m_count;
      m_after_return = false;
    } else {
      m_after_return = *p == '\r';
      if (m_after_return) ++m_count;
    }
  }
}

}  // namespace quern
