#pragma once

#include <zlib.h>

namespace quern {

// The zlib functions gzip unpacking calls, loaded from the library when the
// first gzip datfile is opened, as libarchive is: a start-up that links
// them in pays for loading the library on every run.
struct ZlibLibrary {
  decltype(&::inflateInit2_) inflate_init = nullptr;
  decltype(&::inflate) inflate = nullptr;
  decltype(&::inflateReset) inflate_reset = nullptr;
  decltype(&::inflateEnd) inflate_end = nullptr;
};

// The library, loaded on the first call; throws std::bad_alloc when the
// loader ran out of memory and std::runtime_error (with the loader's
// reason) when it cannot be loaded otherwise.
const ZlibLibrary& zlib_library();

}  // namespace quern
