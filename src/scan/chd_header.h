#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quern {

// The bytes of a CHD's start that hold the SHA1 of every version read.
inline constexpr size_t k_chd_header_bytes = 124;

// Whether a file name ends in ".chd", in any letter case.
bool is_chd_name(std::string_view name);

// The SHA1 of the whole disk that a CHD's header holds (big-endian,
// "MComprHD", at byte 80 in version 3, 48 in version 4, 84 in version 5),
// in lower-case hexadecimal, from the file's first bytes; none for another
// version, other bytes, or a file too short to hold it.
std::optional<std::string> chd_sha1(std::string_view first_bytes);

}  // namespace quern
