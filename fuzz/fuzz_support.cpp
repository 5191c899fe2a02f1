/*
 * Turns one raw fuzz input into a loaded datfile: values are taken off the front of a view that
 * shrinks with each call, so the order of the calls is the input's layout, and what remains goes
 * through a scratch file to the chosen reader. After a load, the record chains are walked by index
 * to prove the links. A failed file operation aborts and a broken link traps, so either one ends
 * the run.
 */
#include "fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "formats/format_registry.h"
#include "pipeline/pipeline.h"

namespace quern::fuzzing {

ScratchFile::ScratchFile(std::string_view tag) {
  struct stat info;
  const char* dir = stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) ? "/dev/shm" : nullptr;
  if (dir == nullptr) {
    dir = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp";
  }
  std::string pattern = std::string(dir) + "/quern-fuzz-" + std::string(tag) + "-XXXXXX";
  // mkstemp fills in the six X's in place, so pattern has to be a writable string and holds the
  // real name afterwards.
  int fd = mkstemp(pattern.data());
  if (fd < 0) {
    std::perror("quern fuzz: mkstemp");
    std::abort();
  }
  close(fd);
  m_path = pattern;
}

ScratchFile::~ScratchFile() { unlink(m_path.c_str()); }

void ScratchFile::write(std::string_view content) const {
  std::FILE* file = std::fopen(m_path.c_str(), "wb");
  // Empty content passes: fopen has already truncated the file, and fwrite returns 0, the size
  // asked for.
  if (file == nullptr || std::fwrite(content.data(), 1, content.size(), file) != content.size() ||
      std::fclose(file) != 0) {
    std::perror("quern fuzz: writing the scratch file");
    std::abort();
  }
}

size_t reader_count() { return format_registry().size() + 1; }

const DatFormat& reader_format(size_t index) {
  std::span<const DatFormat> registry = format_registry();
  // Wraps, so a raw input byte will do: with 10 registered formats, 10 gives Sparcade Romlist and
  // 11 gives the first format again.
  index %= reader_count();
  return index < registry.size() ? registry[index] : sparcade_romlist_format();
}

uint8_t take_byte(std::string_view& input) {
  if (input.empty()) {
    return 0;
  }
  auto byte = static_cast<uint8_t>(input.front());
  input.remove_prefix(1);
  return byte;
}

LoadOptions take_options(std::string_view& input) {
  LoadOptions options;
  uint8_t bits = take_byte(input);
  options.clones = bits & 0x1;
  if ((bits & 0x2) != 0) {
    size_t end = input.find('\n');
    // Without a line feed, end is npos: the filter takes everything left and input ends up empty.
    options.game_filter.assign(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  }
  return options;
}

int load_as(const DatFormat& format, DatFile& dat, const std::string& path, const LoadOptions& options, Console& out) {
  dat = DatFile();
  dat.path = path;
  dat.format = &format;
  return load_resolved(dat, options, out);
}

namespace {

template <typename Records>
void check_chain(const Records& records, RecordIndex first) {
  size_t steps = 0;
  for (RecordIndex i = first; i != k_none; i = records[static_cast<size_t>(i)].next) {
    // The range test comes before the loop step uses i as an index. The step count catches a
    // cycle: a chain through 3 records has at most 3 steps, so a fourth means one was visited
    // twice.
    if (i < 0 || static_cast<size_t>(i) >= records.size() || ++steps > records.size()) {
      __builtin_trap();
    }
  }
}

}  // namespace

void check_links(const DatFile& dat) {
  for (const GameRecord& game : dat.games) {
    check_chain(dat.roms, game.roms);
    check_chain(dat.name_sets, game.name_sets);
    check_chain(dat.samples, game.samples);
    if (game.details != k_none) {
      if (game.details < 0 || static_cast<size_t>(game.details) >= dat.game_details.size()) __builtin_trap();
      check_chain(dat.disks, dat.game_details[static_cast<size_t>(game.details)].disks);
    }
  }
  // hashes and status, when kept, belong to the ROM of the same index
  if (!dat.rom_details.empty() && dat.rom_details.size() != dat.roms.size()) __builtin_trap();
}

void split_input(std::string_view input, std::string_view& first, std::string_view& second) {
  size_t at = input.find(k_split);
  if (at == std::string_view::npos) {
    first = input;
    second = {};
    return;
  }
  first = input.substr(0, at + 1);  // keeps its last line feed
  // "a", then k_split, then "b" gives "a\n" and "b"; a later k_split stays in second.
  second = input.substr(at + k_split.size());
}

}  // namespace quern::fuzzing
