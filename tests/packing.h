#pragma once

#include <span>
#include <string>

namespace quern::testing {

// One way of packing a datfile, made by libarchive-tools' bsdtar or a
// Debian compressor.
struct Packer {
  const char* label;   // also the packed file's suffix
  const char* command;  // a shell command; {in}, {dir}, {name} and {out} are replaced
};

// zip, 7z, tar.gz, gz, xz, bz2 and zst.
std::span<const Packer> packers();
const Packer& packer(const char* label);

// Packs the file at path into out; false (with a test failure) when the tool failed.
bool pack(const Packer& packer, const std::string& path, const std::string& out);

// Runs command in a shell; false (with a test failure) when it failed.
bool shell(const std::string& command);

// Replaces every from in text by to.
std::string replace_all(std::string text, const std::string& from, const std::string& to);

}  // namespace quern::testing
