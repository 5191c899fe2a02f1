// The format vocabulary that readers, writers and the registry share: the
// format flags, the identification lines and what a format is. The table of
// formats itself is the registry, formats/format_registry.h.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quern {

class Console;
struct DatFile;
struct LoadOptions;

// Format flags.
inline constexpr uint32_t FORMAT_KNOWN = 0x1;
inline constexpr uint32_t FORMAT_CONVERTIBLE = 0x2;
inline constexpr uint32_t FORMAT_SIZES = 0x4;
inline constexpr uint32_t FORMAT_CRCS = 0x8;
inline constexpr uint32_t FORMAT_PARENTS = 0x10;
inline constexpr uint32_t FORMAT_ROMOF = 0x20;
inline constexpr uint32_t FORMAT_MERGES = 0x40;
inline constexpr uint32_t FORMAT_NO_PARENT_CHECK = 0x80;
inline constexpr uint32_t FORMAT_NAME_SETS = 0x100;
inline constexpr uint32_t FORMAT_UNUSED_0x200 = 0x200;
inline constexpr uint32_t FORMAT_HASHES = 0x400;  // SHA1 and MD5 hashes, ROM status and disks

inline constexpr size_t k_identify_line_count = 10;

// The first ten lines of a file; lines the file does not have are empty.
using IdentifyLines = std::array<std::string, k_identify_line_count>;

using IdentifyFn = bool (*)(const IdentifyLines& lines);
using LoadFn = int (*)(DatFile& dat, const LoadOptions& options, Console& out);
// Returns 0 when the file was written, 1 when it could not be opened or written.
using SaveFn = int (*)(const DatFile& dat, const std::string& path, std::string_view mode, Console& out);

class Interpreter;  // readers/interpreter.h: the statements the classic readers are built from
class LineReader;   // dat/line_reader.h

// What a reader does with one line of its file; scratch is its own to reuse.
using StatementLine = void (*)(Interpreter& in, std::string_view line, std::string& scratch);

// A reader's hooks, which the one loader (readers/loader.h) calls. A
// classic reader names its line loop, or only its statements when it reads
// one line at a time: its files may then be read in parts. The others name
// a one pass that opens, reads and ends the load its own way and, when they
// have one, a load in parts tried first.
struct DatReader {
  // Reads every line into in; a line may take the lines after it.
  void (*line_loop)(Interpreter& in, LineReader& lines) = nullptr;
  StatementLine statements = nullptr;
  // False, having read nothing, when dat is not worth reading in parts or
  // cannot be; otherwise result is the load's.
  bool (*in_parts)(DatFile& dat, const LoadOptions& options, Console& out, int& result) = nullptr;
  LoadFn one_pass = nullptr;
};

// A writer is compared by identity: MAME and MESS Listinfo have writers of
// their own that produce the same output.
struct DatWriter {
  SaveFn save;
};

struct DatFormat {
  std::string_view description;
  std::string_view type_name;  // empty for formats that cannot be written
  uint32_t flags;
  IdentifyFn identify;
  DatReader read;
  const DatWriter* save;  // null for formats that are only read
};

// What a datfile's format is before identification, or when it failed:
// no flags, nothing to load or save.
inline constexpr DatFormat k_no_format{"", "", 0, nullptr, {}, nullptr};

}  // namespace quern
