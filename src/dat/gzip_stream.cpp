/*
 * Unpacks gzip data through zlib's streaming calls, refilling a fixed input buffer from the source
 * as it runs dry. The z_stream carries the position in input and output between calls, and flags
 * record whether decoding stands inside a member, between two or at the end. An error is final:
 * later reads return -1.
 */
#include "dat/gzip_stream.h"

#include <algorithm>
#include <climits>
#include <new>

#include "dat/zlib_library.h"

namespace quern {

namespace {
constexpr size_t k_input_size = size_t{1} << 18;
constexpr int k_gzip_window = 16 + MAX_WBITS;  // a gzip header and trailer around the deflate data
constexpr unsigned char k_gzip_first_byte = 0x1f;
}  // namespace

// The source is held by reference and must outlive this object.
GzipStream::GzipStream(const PackedSource& source)
    : m_zlib_calls(zlib_library()), m_source(source), m_input(k_input_size) {
  if (m_zlib_calls.inflate_init(&m_zlib, k_gzip_window, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) != Z_OK) {
    throw std::bad_alloc();
  }
}

GzipStream::~GzipStream() { m_zlib_calls.inflate_end(&m_zlib); }

int64_t GzipStream::fail(std::string why) {
  m_error = std::move(why);
  return -1;
}

// More packed bytes; false at the end of the source or on a read error.
bool GzipStream::fill() {
  std::string why;
  const int64_t got = m_source.read(reinterpret_cast<char*>(m_input.data()), m_input.size(), &why);
  if (got < 0) {
    m_error = why.empty() ? std::string("read error") : why;
    return false;
  }
  if (got == 0) {
    m_source_ended = true;
    return false;
  }
  m_zlib.next_in = m_input.data();
  m_zlib.avail_in = static_cast<uInt>(got);
  return true;
}

int64_t GzipStream::read(char* data, size_t size) {
  if (!m_error.empty()) return -1;
  if (m_done || size == 0) return 0;
  // zlib counts output in a uInt, so a larger request is cut and the caller gets a short count.
  size = std::min<size_t>(size, UINT_MAX);
  m_zlib.next_out = reinterpret_cast<Bytef*>(data);
  m_zlib.avail_out = static_cast<uInt>(size);
  while (m_zlib.avail_out > 0) {
    // A failed fill without an error means the source ended; the loop goes on, since only the
    // state below tells a proper end from a cut member.
    if (m_zlib.avail_in == 0 && !m_source_ended && !fill() && !m_error.empty()) {
      return -1;
    }
    if (m_between_members) {
      while (m_zlib.avail_in > 0 && *m_zlib.next_in == 0) {
        ++m_zlib.next_in;
        --m_zlib.avail_in;
        m_padding_seen = true;
      }
      if (m_zlib.avail_in == 0) {
        if (m_source_ended) {
          m_done = true;
          break;
        }
        continue;
      }
      // Once a zero has been skipped, even a valid gzip header counts as damage.
      if (m_padding_seen || *m_zlib.next_in != k_gzip_first_byte) {
        return fail("data after the end of the compressed stream");
      }
      // The reset leaves next_in and avail_in alone, so the next member is decoded from the bytes
      // already buffered.
      if (m_zlib_calls.inflate_reset(&m_zlib) != Z_OK) {
        return fail("damaged compressed stream");
      }
      m_between_members = false;
    }
    const int result = m_zlib_calls.inflate(&m_zlib, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      m_between_members = true;  // the trailer's CRC-32 and length matched
    } else if (result == Z_MEM_ERROR) {
      throw std::bad_alloc();
    } else if (result == Z_BUF_ERROR) {
      // no progress: the input ran out inside a member
      if (m_source_ended) {
        return fail("unexpected end of the compressed stream");
      }
    } else if (result != Z_OK) {
      return fail(m_zlib.msg != nullptr ? m_zlib.msg : "damaged compressed stream");
    }
  }
  // When the text exactly fills data, the trailer may still be unchecked, so callers must read on
  // until 0 or -1.
  return static_cast<int64_t>(size - m_zlib.avail_out);
}

}  // namespace quern
