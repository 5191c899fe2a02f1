#include "scan/within_folder.h"

#include "dat/file_links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace quern {

namespace {

constexpr int k_most_links = 40;

std::string real_path(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  return resolved != nullptr ? std::string(resolved.get()) : std::string();
}

bool lies_below(const std::string& inner, const std::string& outer) {
  if (inner.empty() || outer.empty()) return false;
  if (outer == "/") return true;
  return inner == outer || (inner.size() > outer.size() && inner.starts_with(outer) && inner[outer.size()] == '/');
}

// Whether a folder on the way to path as it is named lies inside, with no
// ".." after it: a link inside the folder that leads out of it is
// followed by the scan, so what it leads to is scanned too.
bool named_through(const std::string& path, const std::string& inside) {
  size_t slash = path.find('/', 1);
  while (slash != std::string::npos) {
    std::string rest(1, '/');
    rest.append(path, slash + 1, std::string::npos).push_back('/');
    if (rest.find("/../") == std::string::npos && lies_below(real_path(path.substr(0, slash)), inside)) {
      return true;
    }
    slash = path.find('/', slash + 1);
  }
  return false;
}

}  // namespace

bool output_within_folder(const std::string& path, const std::string& folder) {
  const std::string inside = real_path(folder);
  if (inside.empty() || path.empty()) return false;
  std::string at = path;
  for (int hop = 0; hop < k_most_links; ++hop) {
    if (lies_below(real_path(directory_of(at)), inside) || lies_below(real_path(at), inside) ||
        named_through(at, inside)) {
      return true;
    }
    struct stat info;
    if (lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      return false;
    }
    at = link_destination(at);
    if (at.empty()) return false;
  }
  return false;
}

bool refuse_output_within(const std::string& path, const DatFile& dat, Console& out) {
  if (!dat.rom_folder || !output_within_folder(path, dat.path)) {
    return false;
  }
  out.print("Error opening " + path + "\n");
  print_reason(path, "it lies inside the ROM folder " + dat.path + ", which is scanned and never written", out);
  return true;
}

}  // namespace quern
