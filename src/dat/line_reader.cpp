#include "dat/line_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace quern {

namespace {
constexpr size_t k_block = size_t{1} << 20;
// A small file gets a buffer of about its own size, not a whole block to fill with zeros.
constexpr size_t k_least_block = size_t{1} << 16;
// A part of a file is one of several read at once: a smaller block each
// keeps their buffers from adding up, and costs nothing measurable.
constexpr size_t k_part_block = size_t{1} << 18;
}

LineReader::LineReader(DatFile& dat) : LineReader(open_input(dat)) {}

LineReader::LineReader(DatFile& dat, FirstLines) : m_input(open_input(dat)), m_longest_line(k_longest_line) {
  if (*m_input) m_buffer.resize(k_least_block);
}

LineReader::LineReader(const char* path) : LineReader(std::make_shared<DatInput>(path)) {}

LineReader::LineReader(std::shared_ptr<DatInput> input, size_t longest_line)
    : m_input(std::move(input)), m_longest_line(longest_line) {
  if (!*m_input) {
    return;
  }
  const auto file_size = static_cast<size_t>(m_input->file_size());
  m_buffer.resize(std::min(k_block, std::max(k_least_block, file_size + 1)));
}

LineReader::LineReader(int fd, uint64_t begin, uint64_t end, size_t longest_line)
    : m_longest_line(longest_line), m_fd(fd), m_offset(begin), m_stop(end) {
  const uint64_t part = end == k_to_end ? k_part_block : end - begin;
  m_buffer.resize(std::max(k_least_block, static_cast<size_t>(std::min<uint64_t>(part, k_part_block)) + 1));
}

size_t LineReader::read_some(char* data, size_t size) {
  if (m_fd < 0) {
    return m_input->read(data, size);
  }
  if (!m_error.empty() || m_offset >= m_stop) {
    return 0;
  }
  size = static_cast<size_t>(std::min<uint64_t>(size, m_stop - m_offset));
  for (;;) {
    ssize_t got = pread(m_fd, data, size, static_cast<off_t>(m_offset));
    if (got >= 0) {
      m_offset += static_cast<uint64_t>(got);
      return static_cast<size_t>(got);
    }
    if (errno != EINTR) {
      m_error = std::strerror(errno);
      return 0;
    }
  }
}

// Moves the unread rest to the front, grows the buffer when the rest fills
// it, and reads one more block. False when nothing more could be read.
bool LineReader::fill() {
  if (m_eof) {
    return false;
  }
  if (m_begin > 0) {
    std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
    m_end -= m_begin;
    m_begin = 0;
  }
  if (m_end > m_longest_line) {
    throw std::bad_alloc();  // the unread rest is one line, and it goes on
  }
  if (m_buffer.size() - m_end < std::min(k_block, m_buffer.size()) / 2) {
    m_buffer.resize(std::min(m_buffer.size() * 2, m_longest_line + k_block));
  }
  size_t got = read_some(m_buffer.data() + m_end, m_buffer.size() - m_end);
  m_end += got;
  if (got == 0) {
    m_eof = true;
    return false;
  }
  return true;
}

bool LineReader::next(std::string_view& line) {
  if (!*this) {
    return false;
  }
  size_t searched = m_begin;
  for (;;) {
    const char* start = m_buffer.data() + searched;
    const void* hit = std::memchr(start, '\n', m_end - searched);
    if (hit != nullptr) {
      size_t stop = static_cast<const char*>(hit) - m_buffer.data();
      line = std::string_view(m_buffer.data() + m_begin, stop - m_begin);
      m_begin = stop + 1;
      break;
    }
    size_t offset = m_end - m_begin;
    if (!fill()) {
      if (m_begin == m_end) {
        return false;
      }
      // the last line has no line feed
      line = std::string_view(m_buffer.data() + m_begin, m_end - m_begin);
      m_begin = m_end;
      break;
    }
    searched = m_begin + offset;
  }
  if (line.size() > m_longest_line) {
    throw std::bad_alloc();
  }
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
    line.remove_suffix(1);
  }
  return true;
}

}  // namespace quern
