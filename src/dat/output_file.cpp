#include "dat/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "dat/text.h"

namespace quern {

namespace {

// As many symbolic links as the kernel follows for one path.
constexpr int k_most_links = 40;
// Keeps a temporary name within the usual 255-byte limit of a file name.
constexpr size_t k_longest_temporary_base = 200;
#ifdef __linux__
constexpr long k_proc_magic = 0x9fa0;  // f_type of the /proc file system
constexpr long k_ext4_magic = 0xef53;
#endif
// Pieces handed to one writev call; well below any system's IOV_MAX.
constexpr size_t k_most_pieces = 64;
// Disk room reserved ahead of the writing: at least this much, and half
// of what is written so far, so that a large file takes few calls.
constexpr off_t k_least_reserve = off_t{8} << 20;

bool same_file(const std::string& path, std::string_view input) {
  struct stat out_info;
  struct stat in_info;
  if (stat(path.c_str(), &out_info) != 0 || stat(std::string(input).c_str(), &in_info) != 0) {
    return false;
  }
  return out_info.st_dev == in_info.st_dev && out_info.st_ino == in_info.st_ino;
}

std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A link in /proc (/proc/self/fd/1, what /dev/stdout leads to) stands for
// a descriptor the caller opened, maybe for appending: it is written
// through, never replaced.
bool in_process_file_system(const std::string& directory) {
#ifdef __linux__
  struct statfs info;
  return statfs(directory.c_str(), &info) == 0 && static_cast<long>(info.f_type) == k_proc_magic;
#else
  (void)directory;
  return false;
#endif
}

// The text of a symbolic link; empty when it cannot be read.
std::string read_link(const std::string& path) {
  std::vector<char> text(256);
  for (;;) {
    const ssize_t got = readlink(path.c_str(), text.data(), text.size());
    if (got < 0) return {};
    if (static_cast<size_t>(got) < text.size()) return std::string(text.data(), static_cast<size_t>(got));
    text.resize(text.size() * 2);
  }
}

enum class Placement { replace, direct };

struct Destination {
  std::string path;  // the file a replacement is renamed over
  Placement placement = Placement::direct;
};

// Where an output goes. Symbolic links are followed, so that the file a
// link leads to is replaced and the link stays. A regular file and a file
// that does not exist yet are replaced; anything else is written directly.
Destination destination_of(const std::string& path) {
  if (path.empty() || path.back() == '/') return {path, Placement::direct};
  std::string at = path;
  for (int hop = 0; hop < k_most_links; ++hop) {
    struct stat info;
    if (lstat(at.c_str(), &info) != 0) {
      return {at, errno == ENOENT ? Placement::replace : Placement::direct};
    }
    if (!S_ISLNK(info.st_mode)) {
      return {at, S_ISREG(info.st_mode) ? Placement::replace : Placement::direct};
    }
    if (in_process_file_system(directory_of(at))) return {path, Placement::direct};
    const std::string link = read_link(at);
    if (link.empty()) return {path, Placement::direct};
    at = link.front() == '/' ? link : directory_of(at) + "/" + link;
  }
  return {path, Placement::direct};  // a loop of links: opening it reports the error
}

// On ext4 a write into blocks reserved beforehand costs a third less than
// one the file system must find room for as it goes. Elsewhere reserving
// may cost more than it saves (tmpfs zeroes the pages), so it is not done.
bool reserving_pays(int fd) {
#ifdef __linux__
  struct statfs info;
  return fstatfs(fd, &info) == 0 && static_cast<long>(info.f_type) == k_ext4_magic;
#else
  (void)fd;
  return false;
#endif
}

mode_t current_umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& path, std::string_view mode, std::initializer_list<std::string_view> inputs,
                      Console& out) {
  for (std::string_view input : inputs) {
    if (same_file(path, input)) {
      out.print(cat("Error: ", path, " is also an input datfile\n"));
      return false;
    }
  }
  const bool appending = mode.starts_with("a");
  const Destination destination = destination_of(path);
  bool opened = false;
  struct stat info;
  if (destination.placement == Placement::replace &&
      !(appending && stat(destination.path.c_str(), &info) == 0)) {
    // appending to a file that is not there yet makes a new file like "w"
    opened = open_replacement(path, destination.path, out);
  } else {
    opened = open_directly(path, appending, out);
  }
  if (opened) {
    m_buffer.reserve(k_flush_size + (k_flush_size >> 2));
  }
  return opened;
}

bool OutputFile::open_replacement(const std::string& path, const std::string& target, Console& out) {
  struct stat old;
  const bool existed = stat(target.c_str(), &old) == 0;
  if (existed) {
    // a file the user may not write stays refused, as when it was written in place
    const int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0) {
      print_open_error(path, errno, out);
      return false;
    }
    ::close(probe);
  }
  std::string name = cat(directory_of(target), "/.", base_of(target).substr(0, k_longest_temporary_base), ".XXXXXX");
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    print_open_error(path, errno, out);
    return false;
  }
  mode_t bits = 0666 & ~current_umask();
  if (existed) {
    bits = old.st_mode & 07777;
    if (old.st_uid != geteuid() || old.st_gid != getegid()) {
      // only the superuser can keep another owner; a user's own new file is fine
      if (fchown(fd, old.st_uid, old.st_gid) != 0) {
      }
    }
  }
  if (fchmod(fd, bits) != 0) {
    const int error = errno;
    ::close(fd);
    unlink(name.c_str());
    print_open_error(path, error, out);
    return false;
  }
  m_fd = fd;
  m_temporary = std::move(name);
  m_target = target;
  m_sync_before_rename = existed;
  m_reserving = reserving_pays(fd);
  m_trim_at_close = m_reserving;
  return true;
}

bool OutputFile::open_directly(const std::string& path, bool appending, Console& out) {
  m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (appending ? O_APPEND : O_TRUNC), 0666);
  if (m_fd < 0) {
    print_open_error(path, errno, out);
    return false;
  }
  struct stat info;
  if (appending && fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode)) {
    m_rollback_fd = dup(m_fd);  // -1 only costs the cutting back
    m_old_length = info.st_size;
  }
  return true;
}

void OutputFile::flush() {
  if (!m_buffer.empty()) {
    const std::string_view text(m_buffer);
    write_out(std::span<const std::string_view>(&text, 1));
  }
  m_buffer.clear();
}

void OutputFile::write_pieces(std::span<const std::string> pieces) {
  std::vector<std::string_view> views;
  views.reserve(pieces.size() + 1);
  if (!m_buffer.empty()) views.emplace_back(m_buffer);
  for (const std::string& piece : pieces) {
    if (!piece.empty()) views.emplace_back(piece);
  }
  write_out(views);
  m_buffer.clear();
}

void OutputFile::reserve_room(size_t more) {
#ifdef __linux__
  const off_t end = m_written + static_cast<off_t>(more);
  if (end <= m_reserved) return;
  const off_t add = std::max({k_least_reserve, m_reserved / 2, end - m_reserved});
  // past the end of the file, so its length only grows with what is written
  if (fallocate(m_fd, FALLOC_FL_KEEP_SIZE, m_reserved, add) != 0) {
    m_reserving = false;  // a full disk or a file system without it: written as it comes
    return;
  }
  m_reserved += add;
#else
  (void)more;
#endif
}

// Writes every byte of pieces in order, as few calls as it takes.
void OutputFile::write_out(std::span<const std::string_view> pieces) {
  // after a failure nothing more is written: the output is discarded anyway
  if (m_fd < 0 || m_failed) return;
  size_t total = 0;
  for (std::string_view piece : pieces) total += piece.size();
  if (total == 0) return;
  if (m_reserving) reserve_room(total);
  iovec vectors[k_most_pieces];
  size_t next = 0;
  size_t offset = 0;  // bytes of pieces[next] already written
  for (;;) {
    while (next < pieces.size() && pieces[next].size() == offset) {
      ++next;
      offset = 0;
    }
    if (next == pieces.size()) break;
    int count = 0;
    for (size_t i = next; i < pieces.size() && static_cast<size_t>(count) < k_most_pieces; ++i, ++count) {
      const size_t skip = i == next ? offset : 0;
      vectors[count].iov_base = const_cast<char*>(pieces[i].data() + skip);
      vectors[count].iov_len = pieces[i].size() - skip;
    }
    const ssize_t wrote = writev(m_fd, vectors, count);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      fail(errno);
      return;
    }
    if (wrote == 0) {
      fail(ENOSPC);  // no progress, as on a full device
      return;
    }
    auto left = static_cast<size_t>(wrote);
    while (left > 0 && left >= pieces[next].size() - offset) {
      left -= pieces[next].size() - offset;
      offset = 0;
      ++next;
    }
    offset += left;
  }
  m_written += static_cast<off_t>(total);
}

bool OutputFile::close() {
  if (m_fd < 0) {
    return false;
  }
  flush();
  // room reserved past the last byte goes back
  if (!m_failed && m_trim_at_close && ftruncate(m_fd, m_written) != 0) {
    fail(errno);
  }
  // a file that replaces another must be on the disk before it takes the
  // name, or a crash could leave an empty file where the old one was
  if (!m_failed && m_sync_before_rename && fsync(m_fd) != 0) {
    fail(errno);
  }
  if (::close(m_fd) != 0) {
    fail(errno);
  }
  m_fd = -1;
  if (!m_failed && !m_temporary.empty()) {
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
      fail(errno);
    } else {
      m_temporary.clear();
    }
  }
  if (m_failed) {
    discard();
  } else if (m_rollback_fd >= 0) {
    ::close(m_rollback_fd);
    m_rollback_fd = -1;
  }
  return !m_failed;
}

// Undoes an output that failed or was never closed: the temporary file
// goes, and an appended file gets its old length back.
void OutputFile::discard() {
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  if (!m_temporary.empty()) {
    unlink(m_temporary.c_str());
    m_temporary.clear();
  }
  if (m_rollback_fd >= 0) {
    if (ftruncate(m_rollback_fd, m_old_length) != 0) {
      // nothing more can be done; the failure has been reported
    }
    ::close(m_rollback_fd);
    m_rollback_fd = -1;
  }
}

}  // namespace quern
