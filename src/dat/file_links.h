#pragma once

#include <string>

namespace quern {

// The folder part of path: "." for a bare name, "/" for a name at the root.
std::string directory_of(const std::string& path);

// Where the symbolic link at path leads, as a path usable from here (a
// relative link taken from the link's folder); empty when it cannot be read.
std::string link_destination(const std::string& path);

}  // namespace quern
