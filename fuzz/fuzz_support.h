#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dat/console.h"
#include "dat/dat_format.h"
#include "dat/records.h"

namespace quern::fuzzing {

// A file of this process's own, in /dev/shm when it is there (no disk
// traffic), rewritten for every input and removed when the process ends.
// Readers and writers work on paths, so every fuzz input goes through one.
class ScratchFile {
 public:
  explicit ScratchFile(std::string_view tag);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::string& path() const { return m_path; }
  void write(std::string_view content) const;
  // Empties the file, for a writer that appends.
  void clear() const { write({}); }

 private:
  std::string m_path;
};

// Every reader there is: the registered formats in their order, then
// Sparcade Romlist, which identification never asks.
size_t reader_count();
const DatFormat& reader_format(size_t index);

// The fuzz input as bytes.
inline std::string_view as_text(const uint8_t* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// Takes one byte off the front of input (0 when it is empty).
uint8_t take_byte(std::string_view& input);

// Takes the load options off the front of input: one option byte (bit 0:
// the clones flag; bit 1: a game filter follows, everything up to the
// first line feed, which is taken too).
LoadOptions take_options(std::string_view& input);

// Loads path with format directly, set up as identification would have.
int load_as(const DatFormat& format, DatFile& dat, const std::string& path, const LoadOptions& options, Console& out);

// Traps unless every chain of ROMs, name sets, samples and disks stays
// inside its vector and ends: a broken link would otherwise surface far away, or not at all.
void check_links(const DatFile& dat);

// The fuzz input split in two at the first k_split line.
inline constexpr std::string_view k_split = "\n--quern-fuzz-split--\n";
void split_input(std::string_view input, std::string_view& first, std::string_view& second);

}  // namespace quern::fuzzing
