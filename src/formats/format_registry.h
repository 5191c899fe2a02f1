// The registry: the wiring above the readers and writers, naming each
// format's identify, reader hooks and writer. Readers and writers never
// include this folder; the words they share with it (the format flags,
// DatFormat, the identification lines) are the format vocabulary of
// dat/dat_format.h.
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
