#include "dat/dat_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dat/records.h"

namespace quern {

DatInput::DatInput(const std::string& path) {
  m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_fd < 0) {
    return;
  }
  struct stat info;
  if (fstat(m_fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(m_fd);
    m_fd = -1;
    return;
  }
  if (S_ISREG(info.st_mode)) {
    m_seekable = lseek(m_fd, 0, SEEK_CUR) == 0;
    m_file_size = info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
  }
  m_keeping = !m_seekable;
}

DatInput::~DatInput() {
  if (m_fd >= 0) {
    ::close(m_fd);
  }
}

size_t DatInput::read_file(char* data, size_t size) {
  for (;;) {
    ssize_t got = ::read(m_fd, data, size);
    if (got >= 0) {
      return static_cast<size_t>(got);
    }
    if (errno != EINTR) {
      m_error = std::strerror(errno);
      return 0;
    }
  }
}

size_t DatInput::read(char* data, size_t size) {
  if (m_fd < 0 || size == 0 || !m_error.empty()) {
    return 0;
  }
  if (m_replayed < m_kept.size()) {
    size_t n = std::min(size, m_kept.size() - m_replayed);
    std::memcpy(data, m_kept.data() + m_replayed, n);
    m_replayed += n;
    if (m_replayed == m_kept.size()) {
      std::vector<char>().swap(m_kept);  // replayed once; the memory goes back
      m_replayed = 0;
    }
    return n;
  }
  size_t got = read_file(data, size);
  if (m_keeping) {
    m_kept.insert(m_kept.end(), data, data + got);
  }
  return got;
}

void DatInput::rewind() {
  if (m_fd < 0) {
    return;
  }
  if (m_seekable) {
    if (lseek(m_fd, 0, SEEK_SET) != 0) {
      m_error = std::strerror(errno);
    }
    return;
  }
  // Only what identification read can be handed out again; later rewinds
  // of a pipe replay nothing more.
  m_keeping = false;
  m_replayed = 0;
}

std::shared_ptr<DatInput> open_input(DatFile& dat) {
  if (dat.input == nullptr) {
    dat.input = std::make_shared<DatInput>(dat.path);
  } else {
    dat.input->rewind();
  }
  return dat.input;
}

}  // namespace quern
