#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dat/records.h"

namespace quern {

// The text fields of a datfile's header, in the order they are written.
inline constexpr std::string_view k_header_text_fields[] = {"name",   "description", "category", "version", "date",
                                                            "author", "email",       "homepage", "url",     "comment"};

// The header's clrmamepro settings: attributes of Logiqx XML's <clrmamepro>
// element, statements of a Listinfo header block.
inline constexpr std::string_view k_header_settings[] = {"header", "forcemerging", "forcenodump", "forcepacking"};

// The name a header gives a datfile without one of its own: its file name
// without folder and extension, also for a folder named with a slash after
// it ("roms/").
inline std::string datfile_stem(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::filesystem::path(path).stem().string();
}

// The text of field name in fields; empty when it has none.
inline std::string_view header_text(const std::vector<HeaderField>& fields, std::string_view name) {
  for (const HeaderField& field : fields) {
    if (field.name == name) return field.text;
  }
  return {};
}

// Stores text as field name of fields, kept in the order of order (name is
// one of them): a repeated field replaces the earlier one, and one left
// empty is dropped.
inline void store_header_field(std::vector<HeaderField>& fields, std::span<const std::string_view> order,
                               std::string_view name, std::string_view text) {
  size_t rank = 0;
  while (rank < order.size() && order[rank] != name) ++rank;
  size_t at = 0;
  for (; at < fields.size(); ++at) {
    if (fields[at].name == name) {
      if (text.empty()) {
        fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(at));
      } else {
        fields[at].text.assign(text);
      }
      return;
    }
    size_t other = 0;
    while (other < order.size() && order[other] != fields[at].name) ++other;
    if (other > rank) break;
  }
  if (!text.empty()) {
    fields.insert(fields.begin() + static_cast<std::ptrdiff_t>(at), HeaderField{std::string(name), std::string(text)});
  }
}

}  // namespace quern
