#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dat/unpacker.h"
#include "dat/zlib_library.h"

namespace quern {

// The text of a gzip file, member after member, unpacked by zlib, which
// checks every member's CRC-32 and length against the bytes it unpacked: a
// damaged file fails instead of reading as other text. Zeros after the
// last member (a padded tape block) end the text; anything else there is
// damage.
class GzipStream {
 public:
  // Throws std::bad_alloc, or std::runtime_error when zlib cannot be loaded.
  explicit GzipStream(const PackedSource& source);
  ~GzipStream();
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;

  // Unpacks up to size bytes into data: the count, 0 at the end, or -1
  // with the reason in error().
  int64_t read(char* data, size_t size);
  const std::string& error() const { return m_error; }

 private:
  bool fill();
  int64_t fail(std::string why);

  const ZlibLibrary& m_zlib_calls;
  const PackedSource& m_source;
  z_stream m_zlib{};
  std::vector<unsigned char> m_input;
  bool m_source_ended = false;
  bool m_between_members = false;
  bool m_padding_seen = false;
  bool m_done = false;
  std::string m_error;
};

}  // namespace quern
