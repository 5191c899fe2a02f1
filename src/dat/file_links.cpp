/*
 * Splits off a path's folder and resolves one symbolic link, without following further links.
 */
#include "dat/file_links.h"

#include <unistd.h>

#include <vector>

namespace quern {

std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string link_destination(const std::string& path) {
  std::vector<char> text(256);
  for (;;) {
    const ssize_t got = readlink(path.c_str(), text.data(), text.size());
    if (got < 0) return {};
    // readlink does not report truncation, so a full buffer may hold a cut link: 256 bytes in 256
    // means another try with 512.
    if (static_cast<size_t>(got) < text.size()) {
      std::string link(text.data(), static_cast<size_t>(got));
      if (link.empty() || link.front() == '/') return link;
      return directory_of(path) + "/" + link;
    }
    text.resize(text.size() * 2);
  }
}

}  // namespace quern
