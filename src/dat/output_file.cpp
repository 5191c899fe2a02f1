#include "dat/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/random.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dat/file_links.h"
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

enum class Placement { replace, direct, refused };

struct Destination {
  std::string path;  // the file a replacement is renamed over
  Placement placement = Placement::direct;
};

// A directory anyone may add to but only owners may take from (/tmp).
bool sticky_and_shared(const struct stat& directory) {
  return (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
}

// The kernel's rule for links in such a directory (fs.protected_symlinks):
// one owned by neither the caller nor the directory's owner is not
// followed, since anyone could have put it there. It is applied whether or
// not the kernel has it on, as links here are followed by the program.
bool link_may_be_followed(const std::string& link, const struct stat& info) {
  struct stat directory;
  if (stat(directory_of(link).c_str(), &directory) != 0 || !sticky_and_shared(directory)) return true;
  return info.st_uid == geteuid() || info.st_uid == directory.st_uid;
}

// In such a directory only the file's owner, the directory's owner or the
// superuser may rename over a file, so the finished output could not take
// its place.
bool may_rename_over(const std::string& target, const struct stat& old) {
  struct stat directory;
  if (geteuid() == 0 || stat(directory_of(target).c_str(), &directory) != 0 || (directory.st_mode & S_ISVTX) == 0) {
    return true;
  }
  return old.st_uid == geteuid() || directory.st_uid == geteuid();
}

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
    if (!link_may_be_followed(at, info)) return {at, Placement::refused};
    if (in_process_file_system(directory_of(at))) return {path, Placement::direct};
    at = link_destination(at);
    if (at.empty()) return {path, Placement::direct};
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

constexpr int k_ending_signals[] = {SIGINT, SIGTERM, SIGHUP};

// The six letters that end a temporary name, as mkstemp picks them.
constexpr size_t k_random_letters = 6;
constexpr char k_name_letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

}  // namespace

// Named temporary files that a signal must not leave behind. Nodes are
// only added, never freed, so that a handler can walk them at any moment;
// one given back is taken again by a later file.
struct NamedTemporary {
  std::atomic<bool> taken{false};  // by an open output
  std::atomic<bool> live{false};   // path names a file to remove
  std::vector<char> path;          // terminated; changed only while not live
  NamedTemporary* next = nullptr;
};

namespace {

std::atomic<NamedTemporary*> g_named_temporaries{nullptr};
std::atomic<bool> g_unnamed_allowed{true};

void remove_named_temporaries(int signal_number) {
  for (NamedTemporary* node = g_named_temporaries.load(); node != nullptr; node = node->next) {
    if (node->live.load()) unlink(node->path.data());
  }
  // the handler was reset on entry: the signal now ends the run as it would have
  raise(signal_number);
}

// Each named file checks the three signals again: one that the caller
// ignores (nohup) stays ignored, one with a handler of its own keeps it.
void install_handlers() {
  for (int signal_number : k_ending_signals) {
    struct sigaction old {};
    if (sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = remove_named_temporaries;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(signal_number, &action, nullptr);
  }
}

NamedTemporary* remember_named(const std::string& name) {
  install_handlers();
  NamedTemporary* node = g_named_temporaries.load();
  for (; node != nullptr; node = node->next) {
    bool expected = false;
    if (node->taken.compare_exchange_strong(expected, true)) break;
  }
  if (node == nullptr) {
    node = new NamedTemporary;
    node->taken = true;
    node->next = g_named_temporaries.load();
    while (!g_named_temporaries.compare_exchange_weak(node->next, node)) {
    }
  }
  node->path.assign(name.c_str(), name.c_str() + name.size() + 1);
  node->live = true;
  return node;
}

void forget_named(NamedTemporary*& node) {
  if (node == nullptr) return;
  node->live = false;
  node->taken = false;
  node = nullptr;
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
  if (destination.placement == Placement::refused) {
    print_open_error(path, EACCES, out);  // what the kernel says of such a link
  } else if (destination.placement == Placement::replace) {
    opened = open_replacement(path, destination.path, appending, out);
  } else {
    opened = open_directly(path, appending, out);
  }
  if (opened) {
    m_buffer.reserve(k_flush_size + (k_flush_size >> 2));
  }
  return opened;
}

void allow_unnamed_temporaries(bool allowed) { g_unnamed_allowed = allowed; }

bool output_may_be_opened(const std::string& path, Console& out) {
  const Destination destination = destination_of(path);
  struct stat old;
  if (destination.placement == Placement::refused) {
    print_open_error(path, EACCES, out);
    return false;
  }
  if (destination.placement == Placement::replace && stat(destination.path.c_str(), &old) == 0 &&
      !may_rename_over(destination.path, old)) {
    print_open_error(path, EPERM, out);
    return false;
  }
  return true;
}

// An unnamed file in the target's directory (Linux's O_TMPFILE), which no
// ending of the run can leave behind; where the file system has none, a
// named one beside the target that a signal removes.
int OutputFile::create_temporary(const std::string& target) {
#if defined(__linux__) && defined(O_TMPFILE)
  // it is named at the end through /proc, or by the superuser without it
  const bool can_be_named = geteuid() == 0 || access("/proc/self/fd", X_OK) == 0;
  const int unnamed = g_unnamed_allowed && can_be_named
                          ? ::open(directory_of(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600)
                          : -1;
  if (unnamed >= 0) {
    m_unnamed = true;
    return unnamed;
  }
#endif
  std::string name = temporary_name(target);
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    return -1;
  }
  m_named = remember_named(name);
  m_temporary = std::move(name);
  return fd;
}

std::string OutputFile::temporary_name(const std::string& target) {
  return cat(directory_of(target), "/.", base_of(target).substr(0, k_longest_temporary_base), ".XXXXXX");
}

// The old file's bytes come first in the file that replaces it: a clone
// of its blocks where the file system shares them, else a copy made by the
// kernel, else one read and written here.
bool OutputFile::copy_old_file(const std::string& target, off_t length) {
  const int source = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return false;
  bool copied = false;
#if defined(__linux__) && defined(FICLONE)
  copied = ioctl(m_fd, FICLONE, source) == 0;
#endif
  off_t done = copied ? length : 0;
#ifdef __linux__
  while (!copied) {
    const ssize_t moved = copy_file_range(source, nullptr, m_fd, nullptr, size_t{1} << 30, 0);
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0) break;  // not between these files: copied below
    if (moved == 0) {
      copied = true;
      break;
    }
    done += moved;
  }
#endif
  if (!copied) {
    std::vector<char> block(size_t{1} << 20);
    for (;;) {
      const ssize_t got = pread(source, block.data(), block.size(), done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) break;
      if (got == 0) {
        copied = true;
        break;
      }
      const std::string_view piece(block.data(), static_cast<size_t>(got));
      m_written = done;
      write_out(std::span<const std::string_view>(&piece, 1));
      if (m_failed) break;
      done += got;
    }
  }
  ::close(source);
  if (!copied || lseek(m_fd, 0, SEEK_END) < 0) return false;
  m_written = lseek(m_fd, 0, SEEK_CUR);
  return m_written >= 0;
}

bool OutputFile::open_replacement(const std::string& path, const std::string& target, bool appending,
                                  Console& out) {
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
    if (!may_rename_over(target, old)) {
      print_open_error(path, EPERM, out);
      return false;
    }
  }
  const int fd = create_temporary(target);
  if (fd < 0) {
    print_open_error(path, errno, out);
    return false;
  }
  m_fd = fd;
  m_target = target;
  mode_t bits = 0666 & ~current_umask();
  if (existed) {
    bits = old.st_mode & 07777;
    if (old.st_uid != geteuid() || old.st_gid != getegid()) {
      // only the superuser can keep another owner; a user's own new file is fine
      if (fchown(fd, old.st_uid, old.st_gid) != 0) {
      }
    }
  }
  // appending builds the old bytes and the new ones in a new file, so that
  // an append too takes effect whole or not at all
  if (fchmod(fd, bits) != 0 || (appending && existed && !copy_old_file(target, old.st_size))) {
    const int error = m_error != 0 ? m_error : errno;
    discard();
    print_open_error(path, error, out);
    return false;
  }
  m_sync_before_rename = existed;
  m_reserving = reserving_pays(fd);
  m_reserved = m_written;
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

bool OutputFile::rewind_to(off_t position) {
  if (m_fd < 0 || m_failed || position < 0 || position > this->position() || (m_temporary.empty() && !m_unnamed)) {
    return false;
  }
  if (position >= m_written) {
    m_buffer.resize(static_cast<size_t>(position - m_written));
    return true;
  }
  m_buffer.clear();
  if (ftruncate(m_fd, position) != 0 || lseek(m_fd, position, SEEK_SET) != position) {
    fail(errno);
    return false;
  }
  m_written = position;
  m_reserved = std::min(m_reserved, position);  // cutting the file gave back its room
  return true;
}

// Gives the unnamed file a name beside the target, which the rename then
// moves over it; the name is removed by a signal in between.
bool OutputFile::name_unnamed() {
#ifdef __linux__
  const std::string descriptor = "/proc/self/fd/" + std::to_string(m_fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // a name as mkstemp would make; linkat refuses one that is taken
    std::string name = temporary_name(m_target);
    unsigned char random[k_random_letters];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return false;
    for (size_t i = 0; i < k_random_letters; ++i) {
      name[name.size() - k_random_letters + i] = k_name_letters[random[i] % (sizeof k_name_letters - 1)];
    }
    m_named = remember_named(name);
    m_temporary = name;
    // through /proc any user may link it; without /proc only the superuser can
    if (linkat(AT_FDCWD, descriptor.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
        linkat(m_fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
      return true;
    }
    const int error = errno;
    forget_named(m_named);
    m_temporary.clear();
    if (error != EEXIST) return false;
  }
#endif
  return false;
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
  if (!m_failed && m_unnamed && !name_unnamed()) {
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
      forget_named(m_named);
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
// goes (an unnamed one with its descriptor), and a file appended to in
// place gets its old length back.
void OutputFile::discard() {
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  if (!m_temporary.empty()) {
    unlink(m_temporary.c_str());
    m_temporary.clear();
  }
  forget_named(m_named);
  if (m_rollback_fd >= 0) {
    if (ftruncate(m_rollback_fd, m_old_length) != 0) {
      // nothing more can be done; the failure has been reported
    }
    ::close(m_rollback_fd);
    m_rollback_fd = -1;
  }
}

}  // namespace quern
