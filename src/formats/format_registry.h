#pragma once

#include <span>

#include "dat/dat_format.h"

namespace quern {

// The registered formats, in the order identification and the choice
// of an output format walk them.
std::span<const DatFormat> format_registry();

// Defined beside the others but never asked by identification.
const DatFormat& sparcade_romlist_format();

}  // namespace quern
