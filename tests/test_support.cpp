/*
 * Gives the tests temporary folders, loaded dats, captured runs of the built program and
 * plain-text dumps of what was loaded. Text to be loaded is first written to a TempDir, then
 * identified by load_file or given its format by load_as, and comes back as a Loaded with the
 * records, result and messages. The dumps turn records into lines so that one string comparison
 * covers a whole dat. State kept between calls is the store of formats in format_with, which a
 * mutex guards.
 */
#include "test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>

#include "cli/command_line.h"
#include "formats/format_registry.h"
#include "formats/identify.h"
#include "pipeline/pipeline.h"
#include "dat/text.h"

namespace quern::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quern-test-XXXXXX").string();
  // mkdtemp overwrites the X's in the buffer it is given, so it needs a string of its own to write
  // to. On failure the path stays empty, which tells the destructor that there is nothing to
  // remove.
  char* made = mkdtemp(pattern.data());
  m_path = made != nullptr ? std::string(made) : std::string();
}

TempDir::~TempDir() {
  if (!m_path.empty()) {
    std::error_code ignored;
    // The overload with an error code does not report a failed removal by throwing, which would
    // end the program if it left a destructor.
    std::filesystem::remove_all(m_path, ignored);
  }
}

std::string TempDir::write(std::string_view name, std::string_view content) const {
  std::string path = file(name);
  write_file(path, content);
  return path;
}

// Replaces an existing file. If the file cannot be opened nothing is reported here, so the test
// notices when it reads the content back.
void write_file(const std::string& path, std::string_view content) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
}

// A file that cannot be opened gives the same empty string as an empty file; file_exists tells
// them apart. The blocks are appended by length, so NUL bytes are kept.
std::string read_file(const std::string& path) {
  std::string content;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return content;
  char block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, f)) > 0) content.append(block, got);
  std::fclose(f);
  return content;
}

// stat follows symbolic links, so a link whose target is missing counts as not existing.
bool file_exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::vector<std::string> listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator gives entries in no set order, so they are sorted to let tests compare
  // with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string data_path(std::string_view name) { return std::string(QUERN_SOURCE_DIR) + "/tests/data/" + std::string(name); }

std::string realdat_path(std::string_view name) {
  std::string path = std::string(QUERN_SOURCE_DIR) + "/../shared/realdats/" + std::string(name);
  // An empty string tells the caller that the file is absent, and realdat_missing gives the words
  // for that case.
  return file_exists(path) ? path : std::string();
}

std::string realdat_missing(std::string_view name) {
  return std::string(name) + " not found: this test needs ../shared/realdats, a folder beside the project root";
}

// Asking twice for the same description and flags gives the same object. References stay good
// until the program ends, so a DatFile may keep a pointer to the format. Fields other than these
// two come from k_no_format.
const DatFormat& format_with(std::string_view description, uint32_t flags) {
  struct Made {
    std::string description;
    DatFormat format;
  };
  static std::mutex guard;
  static std::deque<Made> made;  // never moves what it holds
  std::lock_guard lock(guard);
  for (const Made& one : made) {
    if (one.description == description && one.format.flags == flags) return one.format;
  }
  Made& one = made.emplace_back(Made{std::string(description), k_no_format});
  // Taken from the entry's own string once that is in its final place, not from the argument,
  // whose text may be gone after the call.
  one.format.description = one.description;
  one.format.flags = flags;
  return one.format;
}

const DatFormat& registry_format(std::string_view description) {
  for (const DatFormat& format : format_registry()) {
    if (format.description == description) return format;
  }
  ADD_FAILURE() << "no format is described as " << description;
  // The failure is recorded but does not stop the test, so a valid format still has to be
  // returned.
  return k_no_format;
}

Loaded load_file(const std::string& path, const LoadOptions& options) {
  Loaded loaded;
  Console out;
  identify_dat(loaded.dat, path, out);
  // Flags of 0 mean that no format was recognised. Loading is then left out and the result is -1,
  // while anything identify_dat printed is still returned as messages.
  if (loaded.dat.format->flags == 0) {
    loaded.result = -1;
  } else {
    loaded.result = load_resolved(loaded.dat, options, out);
  }
  loaded.messages = out.text();
  return loaded;
}

Loaded load_text(std::string_view text, const LoadOptions& options) {
  TempDir dir;
  return load_file(dir.write("input.dat", text), options);
}

// Leaves out identification, so text that would be taken for another format can be loaded as this
// one. The format must outlive the Loaded, which keeps its address. The input file is removed on
// return, so the path in the result no longer leads to a file.
Loaded load_as(const DatFormat& format, std::string_view text, const LoadOptions& options) {
  TempDir dir;
  Loaded loaded;
  Console out;
  loaded.dat.path = dir.write("input.dat", text);
  loaded.dat.format = &format;
  loaded.result = load_resolved(loaded.dat, options, out);
  loaded.messages = out.text();
  return loaded;
}

namespace {

// Runs argv[0] with standard input from /dev/null and the two output streams
// captured, in directory cwd, with QUERN naming the built quern.
RunResult run_program(const std::vector<std::string>& args, const std::string& cwd) {
  RunResult result;
  TempDir capture;
  std::string out_path = capture.file("stdout");
  std::string err_path = capture.file("stderr");
  // The child's output goes to files rather than pipes, so it cannot stall on a full pipe while
  // the parent waits. In the child every failure leaves through _exit, which skips the exit
  // handlers and stdio buffers copied from the test process, and 127 is also what a shell gives
  // for a command it cannot find.
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in_fd = open("/dev/null", O_RDONLY);
    if (out_fd < 0 || err_fd < 0 || in_fd < 0) _exit(127);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    // Set after the fork, so the environment of the test process itself stays as it was.
    setenv("QUERN", QUERN_BINARY, 1);
    // execv takes pointers to writable text and a null at the end. The pointers are collected once
    // copies is complete, since growing it afterwards could move the strings.
    std::vector<std::string> copies(args);
    std::vector<char*> argv;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  // The status is taken only from a normal exit. After a failed fork or a death by signal,
  // result.status keeps its initial value.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  }
  // Read after the wait, when the child has finished writing.
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

}  // namespace

// The program is run by path, without a search through PATH, and after the change to cwd, so a
// relative QUERN_BINARY would be looked up from there.
RunResult run_quern(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> argv{QUERN_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, cwd);
}

// The script can call the program as "$QUERN", which run_program puts in the environment.
RunResult run_shell(const std::string& script, const std::string& cwd) {
  return run_program({"/bin/sh", "-c", script}, cwd);
}

std::string dump_dat(const DatFile& dat) {
  std::string out;
  for (const GameRecord& game : dat.games) {
    append_text(out, "game ", game.name, "|", game.description, "|", game.cloneof, "|", game.romof, "|",
                game.sampleof, "|", game.flags, "\n");
    // The name sets form a chain beside the game's ROMs, the first set for the first ROM and so
    // on. The chain may end early: with two sets and three ROMs, the third ROM gets no "alt"
    // lines.
    RecordIndex set = game.name_sets;
    for_each_rom(dat, game, [&](const RomRecord& rom) {
      append_text(out, "  rom ", rom.name, "|", rom.merge, "|", rom.size, "|", rom.crc, "\n");
      if (set != k_none) {
        const RomNameSet& names = dat.name_sets[set];
        for (const RomName& name : names_of(dat, names)) {
          append_text(out, "      alt ", name.name, "=", name.size, "\n");
        }
        set = names.next;
      }
    });
    for_each_sample(dat, game, [&](const SampleRecord& sample) { append_text(out, "  sample ", sample.name, "\n"); });
  }
  return out;
}

// Adds to the dump what it leaves out: parent descriptions, all seven counts, the result and the
// messages. Two ways of loading a file can then be held against each other as two strings.
std::string loaded_state(const DatFile& dat, int result, const std::string& messages) {
  std::string state = dump_dat(dat);
  for (const GameRecord& game : dat.games) append_text(state, "parent description ", game.parent_description, "\n");
  append_text(state, "counts ", dat.game_count, " ", dat.parent_count, " ", dat.clone_count, " ", dat.resource_count,
              " ", dat.sample_count, " ", dat.rom_count, " ", dat.resource_rom_count, "\n");
  append_text(state, "result ", result, "\n", messages);
  return state;
}

std::string loaded_in_one_pass(const std::string& path) {
  Loaded loaded = load_file(path);
  return loaded_state(loaded.dat, loaded.result, loaded.messages);
}

std::string dump_details(const DatFile& dat) {
  std::string out;
  for (const HeaderField& field : dat.header) append_text(out, "header ", field.name, "=", field.text, "\n");
  for (const GameRecord& game : dat.games) {
    // The lines are gathered first, so that a game with no details to show gets no heading either.
    std::string lines;
    if (game.details != k_none) {
      const GameDetails& details = dat.game_details[static_cast<size_t>(game.details)];
      if (!details.year.empty() || !details.manufacturer.empty()) {
        append_text(lines, "  year ", details.year, "|", details.manufacturer, "\n");
      }
    }
    for (RecordIndex i = game.roms; i != k_none; i = dat.roms[static_cast<size_t>(i)].next) {
      // rom_details uses the same indexes as roms but may be shorter, even empty. A ROM past its
      // end has no details, and the walk goes on to the next one.
      if (static_cast<size_t>(i) >= dat.rom_details.size()) continue;
      const RomDetails& rom = dat.rom_details[static_cast<size_t>(i)];
      if (rom.md5.empty() && rom.sha1.empty() && rom.status.empty()) continue;
      append_text(lines, "  rom ", dat.roms[static_cast<size_t>(i)].name, "|", rom.md5, "|", rom.sha1, "|",
                  rom.status, "\n");
    }
    for_each_disk(dat, game, [&](const DiskRecord& disk) {
      append_text(lines, "  disk ", disk.name, "|", disk.merge, "|", disk.md5, "|", disk.sha1, "|", disk.status,
                  "\n");
    });
    if (!lines.empty()) append_text(out, "game ", game.name, "\n", lines);
  }
  return out;
}

// The expected text of print_summary for a dat without resources. It must match that layout byte
// for byte, down to the 79 dashes.
std::string summary(const std::string& path, std::string_view type, std::string_view games, int roms, int samples) {
  return "Name:      " + path + "\nType:      " + std::string(type) + "\n\nGames:     " + std::string(games) +
         "\nResources: 0\nROMs:      " + std::to_string(roms) + " (0 for resources)\nSamples:   " +
         std::to_string(samples) + "\n" + std::string(79, '-') + "\n";
}

// The caller picks which counts belong in the text: games and ROMs are there whatever the choice,
// clones unless games_and_roms is asked for, and parents just for clones_and_parents.
std::string loaded_text(const Loaded& loaded, Counted counted) {
  const DatFile& dat = loaded.dat;
  std::string text = dump_dat(dat);
  append_text(text, "games ", dat.game_count);
  if (counted != Counted::games_and_roms) append_text(text, " clones ", dat.clone_count);
  if (counted == Counted::clones_and_parents) append_text(text, " parents ", dat.parent_count);
  append_text(text, " roms ", dat.rom_count, "\n");
  return text;
}

void expect_filter_cases(std::string_view text, Counted counted, std::span<const FilterCase> cases,
                         const DatFormat* format) {
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.label);
    LoadOptions options;
    options.game_filter = c.filter;
    options.clones = c.clones;
    Loaded loaded = format != nullptr ? load_as(*format, text, options) : load_text(text, options);
    // Stops at the first case that fails to load, as its dump would mean little. This leaves only
    // this function; the calling test goes on.
    ASSERT_EQ(loaded.result, 0) << loaded.messages;
    EXPECT_EQ(loaded_text(loaded, counted), c.loaded);
    EXPECT_EQ(loaded.messages, c.messages);
  }
}

void expect_identify_cases(IdentifyFn identify, std::span<const IdentifyCase> cases) {
  for (const IdentifyCase& c : cases) {
    SCOPED_TRACE(c.label);
    IdentifyLines lines;
    // Just one line is filled in and the others keep their initial state, so the case shows what
    // that line alone decides.
    lines[c.line] = c.text;
    EXPECT_EQ(identify(lines), c.recognised);
  }
}

std::string banner() {
  Console out;
  print_banner(out);
  return out.text();
}

}  // namespace quern::testing
