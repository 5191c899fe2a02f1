/*
 * Compresses one file with an outside command-line tool, chosen by a row of a table. pack fills
 * the row's placeholders with shell-quoted paths and hands the finished command to shell, which
 * turns a nonzero status into a test failure as well as a false return.
 */
#include "packing.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

namespace quern::testing {

namespace {

// The bsdtar rows enter {dir} first, so the entry is stored under its bare name; the others
// compress to standard output, which the shell redirects.
const Packer k_packers[] = {
    {"zip", "bsdtar --format zip -cf {out} -C {dir} {name}"},
    {"7z", "bsdtar --format 7zip -cf {out} -C {dir} {name}"},
    {"tar.gz", "bsdtar -czf {out} -C {dir} {name}"},
    {"gz", "gzip -c {in} > {out}"},
    {"xz", "xz -c {in} > {out}"},
    {"bz2", "bzip2 -c {in} > {out}"},
    {"zst", "zstd -q -c {in} > {out}"},
};

// Inside single quotes nothing can be escaped, so a quote closes the string, adds an escaped quote
// and reopens it: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string result(1, '\'');
  result.append(replace_all(text, "'", "'\\''"));
  result.push_back('\'');
  return result;
}

}  // namespace

std::span<const Packer> packers() { return k_packers; }

const Packer& packer(const char* label) {
  for (const Packer& p : k_packers) {
    if (std::strcmp(p.label, label) == 0) return p;
  }
  ADD_FAILURE() << "no packer " << label;
  return k_packers[0];
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  std::string result;
  size_t done = 0;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, done)) {
    result.append(text, done, at - done).append(to);
    // The search goes on in the original text behind the match, so inserted text is not scanned
    // again. An empty from would leave done where it is, so from must hold something.
    done = at + from.size();
  }
  return result.append(text, done, std::string::npos);
}

bool shell(const std::string& command) {
  int status = std::system(command.c_str());
  EXPECT_EQ(status, 0) << command << " failed: libarchive-tools, gzip, xz-utils, bzip2 and zstd are needed";
  return status == 0;
}

bool pack(const Packer& packer, const std::string& path, const std::string& out) {
  std::filesystem::path file(path);
  std::string command = packer.command;
  command = replace_all(command, "{in}", quoted(path));
  command = replace_all(command, "{dir}", quoted(file.parent_path().string()));
  command = replace_all(command, "{name}", quoted(file.filename().string()));
  command = replace_all(command, "{out}", quoted(out));
  return shell(command);
}

}  // namespace quern::testing
