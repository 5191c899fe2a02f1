#include "dat/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif

#include <cerrno>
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
#endif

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
      print_open_error(path, out);
      return false;
    }
    ::close(probe);
  }
  std::string name = cat(directory_of(target), "/.", base_of(target).substr(0, k_longest_temporary_base), ".XXXXXX");
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    print_open_error(path, out);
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
  if (fchmod(fd, bits) != 0 || (m_file = fdopen(fd, "wb")) == nullptr) {
    ::close(fd);
    unlink(name.c_str());
    print_open_error(path, out);
    return false;
  }
  m_temporary = std::move(name);
  m_target = target;
  m_sync_before_rename = existed;
  return true;
}

bool OutputFile::open_directly(const std::string& path, bool appending, Console& out) {
  m_file = std::fopen(path.c_str(), appending ? "ab" : "wb");
  if (m_file == nullptr) {
    print_open_error(path, out);
    return false;
  }
  struct stat info;
  if (appending && fstat(fileno(m_file), &info) == 0 && S_ISREG(info.st_mode)) {
    m_rollback_fd = dup(fileno(m_file));  // -1 only costs the cutting back
    m_old_length = info.st_size;
  }
  return true;
}

void OutputFile::flush() {
  // after a failure nothing more is written: the output is discarded anyway
  if (m_file != nullptr && !m_failed && !m_buffer.empty()) {
    if (std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) != m_buffer.size()) {
      m_failed = true;
    }
  }
  m_buffer.clear();
}

bool OutputFile::close() {
  if (m_file == nullptr) {
    return false;
  }
  flush();
  if (std::fflush(m_file) != 0 || std::ferror(m_file)) {
    m_failed = true;
  }
  // a file that replaces another must be on the disk before it takes the
  // name, or a crash could leave an empty file where the old one was
  if (!m_failed && m_sync_before_rename && fsync(fileno(m_file)) != 0) {
    m_failed = true;
  }
  if (std::fclose(m_file) != 0) {
    m_failed = true;
  }
  m_file = nullptr;
  if (!m_failed && !m_temporary.empty()) {
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
      m_failed = true;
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
  if (m_file != nullptr) {
    std::fclose(m_file);
    m_file = nullptr;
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
