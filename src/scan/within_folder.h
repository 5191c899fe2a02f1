#pragma once

#include <string>

namespace quern {

// Whether writing path would put or change a file inside folder (or below
// it): the folder path names, the folder a link at path leads into, or the
// file it leads to. A scan refuses such an output, since it would be
// scanned or change under the scan.
bool output_within_folder(const std::string& path, const std::string& folder);

}  // namespace quern
