#pragma once

#include <string>
#include <string_view>

namespace quern {

// a followed by b in one new string, for the texts that add up as
// std::string does.
inline std::string joined_text(std::string_view a, std::string_view b) {
  std::string out;
  out.reserve(a.size() + b.size());
  out.append(a).append(b);
  return out;
}

}  // namespace quern
