/*
 * Turns a folder tree into a plan of games, ROM slots and jobs, reading no file's contents.
 * walk_rom_folder makes a game from a top-level folder or file and hands a folder to
 * Walker::walk_files, which recurses; both classify an entry first and then act on its kind. The
 * walker keeps a stack of the folders it is in, which classify searches to stop loops, so a
 * subfolder must be entered before its contents are walked and left before its next sibling is
 * classified. Reported entries become jobs that hold just a message, which keeps messages in the
 * order of the walk.
 */
#include "scan/folder_walk.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace quern {

namespace {

// Device and inode together identify a folder whatever path leads to it; an inode number alone can
// recur on another file system.
struct FolderId {
  dev_t dev;
  ino_t ino;
};

// The kind decides the reporting: other is passed over silently, loop and back_inside are noted,
// and failed is noted and also counted as skipped.
enum class EntryKind { folder, file, other, failed, loop, back_inside };

struct Entry {
  EntryKind kind = EntryKind::other;
  uint64_t size = 0;
  FolderId id{};
  std::string reason;
};

std::string joined(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string real_path(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, so free must release it. An
  // empty string tells the caller that the path could not be resolved.
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  return resolved != nullptr ? std::string(resolved.get()) : std::string();
}

// Whether inner is outer or lies below it; both are real paths.
bool lies_below(const std::string& inner, const std::string& outer) {
  // "/" already ends in the slash that the test below looks for after outer, so it needs its own
  // case.
  if (outer == "/") return true;
  // The slash check keeps siblings apart: "/a/roms2" starts with "/a/roms" but has "2" where a "/"
  // must follow.
  return inner == outer || (inner.size() > outer.size() && inner.starts_with(outer) && inner[outer.size()] == '/');
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// The names in a folder but those beginning with ".", in byte order, so
// the walk is the same whatever order the file system keeps them in.
bool list_folder(const std::string& path, std::vector<std::string>& names, std::string& error) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
  if (dir == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  names.clear();
  // readdir returns null both at the end and on an error, and errno alone tells them apart. It is
  // cleared before each call, since adding a name in between may change it.
  errno = 0;
  while (dirent* entry = readdir(dir.get())) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    errno = 0;
  }
  if (errno != 0) {
    error = std::strerror(errno);
    return false;
  }
  std::sort(names.begin(), names.end());
  return true;
}

class Walker {
 public:
  Walker(ScanPlan& plan, std::string root_real) : m_plan(plan), m_root_real(std::move(root_real)) {}

  void enter(FolderId id) { m_ancestors.push_back(id); }
  void leave() { m_ancestors.pop_back(); }

  Entry classify(const std::string& path) const {
    Entry entry;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
      return failed(entry);
    }
    // Noted now, because the stat below overwrites info with what the link leads to. A link to
    // nothing fails there and is reported as failed.
    const bool link = S_ISLNK(info.st_mode);
    if (link && stat(path.c_str(), &info) != 0) {
      if (errno == ELOOP) {
        entry.kind = EntryKind::loop;
        entry.reason = std::strerror(ELOOP);
        return entry;
      }
      return failed(entry);
    }
    if (S_ISDIR(info.st_mode)) {
      entry.id = FolderId{info.st_dev, info.st_ino};
      // The folders above are compared, not all those visited, so two links to the same outside
      // folder are both walked.
      for (const FolderId& above : m_ancestors) {
        if (above.dev == entry.id.dev && above.ino == entry.id.ino) {
          entry.kind = EntryKind::loop;
          entry.reason = "it leads to a folder it is in";
          return entry;
        }
      }
      if (link) {
        const std::string target = real_path(path);
        // Both directions matter. With the root at /a/roms, a link to /a/roms/x would list x
        // twice, and a link to /a would come down into the root again. Links to regular files are
        // not tested here and are listed like other files.
        if (!target.empty() && (lies_below(target, m_root_real) || lies_below(m_root_real, target))) {
          entry.kind = EntryKind::back_inside;
          entry.reason = "it leads back into the folder scanned";
          return entry;
        }
      }
      entry.kind = EntryKind::folder;
      return entry;
    }
    if (S_ISREG(info.st_mode)) {
      entry.kind = EntryKind::file;
      entry.size = info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
    }
    return entry;  // a device, a FIFO or a socket is passed over
  }

  // Says why path was passed over; an entry whose bytes could not be read
  // counts as left out of the result.
  void note(const std::string& path, const Entry& entry) {
    // The reference holds until the next job is added, as the vector may then move its elements.
    ScanJob& job = m_plan.jobs.emplace_back();
    job.kind = ScanJob::Kind::notes;
    job.notes = skipped_note(path, entry.reason);
    job.skipped = entry.kind == EntryKind::failed ? 1 : 0;
  }

  void note_unlisted(const std::string& path, const std::string& reason) {
    Entry entry;
    entry.kind = EntryKind::failed;
    entry.reason = reason;
    note(path, entry);
  }

  // The plan's totals grow here alone, so jobs that hold just a message add nothing to files or
  // bytes.
  void add_job(ScanJob::Kind kind, size_t game, size_t rom, const std::string& path, uint64_t size) {
    ScanJob& job = m_plan.jobs.emplace_back();
    job.kind = kind;
    job.game = game;
    job.rom = rom;
    job.path = path;
    job.size = size;
    ++m_plan.files;
    m_plan.bytes += size;
  }

  // Every regular file below folder becomes a ROM of game, named by its
  // path below the game's folder. False when folder cannot be listed.
  bool walk_files(const std::string& folder, const std::string& prefix, size_t game) {
    std::vector<std::string> names;
    std::string error;
    if (!list_folder(folder, names, error)) {
      note_unlisted(folder, error);
      return false;
    }
    for (const std::string& name : names) {
      const std::string path = joined(folder, name);
      const Entry entry = classify(path);
      switch (entry.kind) {
        case EntryKind::folder:
          enter(entry.id);
          // The result is dropped on purpose: a nested folder that cannot be listed has already
          // been noted, and the game keeps its other ROMs. The outermost call's result alone
          // decides left_out.
          walk_files(path, prefix + name + "/", game);
          leave();
          break;
        case EntryKind::file: {
          ScannedGame& owner = m_plan.games[game];
          // The slot is made now and the job refers to it by index, which stays valid while the
          // vectors grow. File "a.bin" in subfolder "disc" has the prefix "disc/" and becomes
          // "disc/a.bin".
          owner.roms.emplace_back().name = prefix + name;
          add_job(ScanJob::Kind::folder_file, game, owner.roms.size() - 1, path, entry.size);
          break;
        }
        case EntryKind::other:
          break;
        case EntryKind::failed:
        case EntryKind::loop:
        case EntryKind::back_inside:
          note(path, entry);
          break;
      }
    }
    return true;
  }

  size_t add_game(const std::string& name, const std::string& entry) {
    ScannedGame& game = m_plan.games.emplace_back();
    game.name = name;
    game.entry = entry;
    return m_plan.games.size() - 1;
  }

 private:
  // Reads errno, so it must be called straight after the system call that failed.
  static Entry failed(Entry& entry) {
    entry.kind = EntryKind::failed;
    entry.reason = std::strerror(errno);
    return entry;
  }

  ScanPlan& m_plan;
  std::string m_root_real;
  std::vector<FolderId> m_ancestors;  // the folders the walk is in, the scanned one first
};

}  // namespace

std::string skipped_note(const std::string& path, const std::string& reason) {
  return "Warning: " + path + " skipped: " + reason + "\n";
}

std::string game_name_of(const std::string& entry, bool folder) {
  if (folder) return entry;
  const size_t dot = entry.rfind('.');
  // "a.tar.gz" gives "a.tar"; a name with no dot, or with its last dot in front, is kept whole.
  return dot == std::string::npos || dot == 0 ? entry : entry.substr(0, dot);
}

int walk_rom_folder(const std::string& root, const std::string& game_filter, ScanPlan& plan) {
  // Whatever the plan held is dropped, even when the walk then fails.
  plan = ScanPlan();
  struct stat info;
  // stat follows links, so the root itself may be a link to a folder.
  if (stat(root.c_str(), &info) != 0) return errno;
  if (!S_ISDIR(info.st_mode)) return ENOTDIR;
  const std::string root_real = real_path(root);
  if (root_real.empty()) return errno;
  std::vector<std::string> names;
  std::string error;
  // The fallback keeps a failure from being returned as 0, which means success.
  if (!list_folder(root, names, error)) return errno != 0 ? errno : EIO;
  Walker walker(plan, root_real);
  // The root stays on the stack for the whole walk, so an entry that is the root again is found to
  // be a loop.
  walker.enter(FolderId{info.st_dev, info.st_ino});
  for (const std::string& name : names) {
    // Drops unrelated entries before they are classified, so they leave no messages. The kind is
    // not known yet, so both namings pass, and the cases below decide. With the filter "a.b", a
    // folder "a.b" is taken, but a file "a.b" makes game "a" and is dropped there.
    if (!game_filter.empty() && name != game_filter && game_name_of(name, false) != game_filter) {
      continue;
    }
    const std::string path = joined(root, name);
    const Entry entry = walker.classify(path);
    switch (entry.kind) {
      case EntryKind::folder:
        if (game_filter.empty() || name == game_filter) {
          const size_t game = walker.add_game(name, name);
          walker.enter(entry.id);
          // a game whose folder cannot be listed is left out, like an unreadable archive
          plan.games[game].left_out = !walker.walk_files(path, "", game);
          walker.leave();
        }
        break;
      case EntryKind::file:
        if (game_filter.empty() || game_name_of(name, false) == game_filter) {
          const size_t game = walker.add_game(game_name_of(name, false), name);
          // The game's ROM list stays empty here: the file may be an archive of several ROMs, so
          // the list is filled when the job runs.
          walker.add_job(ScanJob::Kind::top_file, game, 0, path, entry.size);
        }
        break;
      case EntryKind::other:
        break;
      case EntryKind::failed:
      case EntryKind::loop:
      case EntryKind::back_inside:
        walker.note(path, entry);
        break;
    }
  }
  return 0;
}

}  // namespace quern
