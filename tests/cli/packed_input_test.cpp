// Runs the built quern on packed datfiles: each must give what the same
// datfile gives unpacked, and a packed file that does not hold exactly one
// readable datfile must fail with its own message, status 1 and nothing
// written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <thread>

#include "packing.h"
#include "test_support.h"

namespace quern {
namespace {

using testing::banner;
using testing::file_exists;
using testing::pack;
using testing::packer;
using testing::packers;
using testing::read_file;
using testing::replace_all;
using testing::run_quern;
using testing::shell;

// Where a packed file holds one datfile, its run is judged against a run on the plain file: run_in
// collects status, stdout and the written file in an Outcome, the packed path is replaced by the
// plain one, and the two must agree. PackedDatfile does this for the datfiles found on disk with
// each packer. The PackedInput tests take archives with several files or none, broken streams,
// pipes, output clashes and files that unpack to much more. Many inputs are made by shell
// commands, so tools such as bsdtar, gzip, xz, bzip2 and zstd must be installed.
const char* k_small =
    "game (\n\tname small\n\tdescription \"Small\"\n\trom ( name s.bin size 1 crc 1 )\n)\n\n";
// The same game as k_small in the other format, so that an archive can hold two files of different
// formats in either order. The literals are split where a digit would otherwise be taken into the
// hex escape before it.
const char* k_romcenter_small =
    "[CREDITS]\nauthor=me\n[GAMES]\n\xac\xac\xacsmall\xacSmall\xacs.bin\xac"
    "00000001\xacN\xacN\xac" "1\xac\n";

// What a run leaves: its status, its stdout, and the output or log it wrote.
struct Outcome {
  // Stays at -1 until a run fills it in.
  int status = -1;
  std::string out;
  std::string written;  // "(none)" when nothing was written
};

// Only a file named out.txt is picked up, so args must name it as output or log.
Outcome run_in(const testing::TempDir& dir, const std::vector<std::string>& args) {
  // Without this, the file of an earlier run could pass for the result of one that wrote nothing.
  // A file that is not there is no error.
  std::filesystem::remove(dir.file("out.txt"));
  testing::RunResult run = run_quern(args, dir.path());
  Outcome outcome{run.status, run.out, "(none)"};
  if (file_exists(dir.file("out.txt"))) outcome.written = read_file(dir.file("out.txt"));
  return outcome;
}

// Every datfile of tests/data, then of ../shared/realdats (a marker that
// skips when it is absent).
std::vector<std::string> datfiles() {
  // Evaluated through ValuesIn before any test runs. Every entry of tests/data becomes a test
  // whatever its extension, and a missing tests/data directory throws here.
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(QUERN_SOURCE_DIR) + "/tests/data")) {
    paths.push_back(entry.path().string());
  }
  std::string realdats = std::string(QUERN_SOURCE_DIR) + "/../shared/realdats";
  if (std::filesystem::is_directory(realdats)) {
    for (const auto& entry : std::filesystem::directory_iterator(realdats)) {
      if (entry.path().extension() == ".dat") paths.push_back(entry.path().string());
    }
  } else {
    // The empty path becomes a test that skips itself and that case_name calls "realdats", so the
    // absence shows up in the results.
    paths.push_back("");  // no real datfiles here
  }
  // Directories are read in no particular order; sorting gives the tests the same order on each
  // run.
  std::sort(paths.begin(), paths.end());
  return paths;
}

class PackedDatfile : public ::testing::TestWithParam<std::string> {};

// The same run on the plain file and on each packed copy; outputs, logs and
// stdout must match once the packed file's path reads as the plain one's.
TEST_P(PackedDatfile, ReadsLikeThePlainFile) {
  const std::string& plain = GetParam();
  if (plain.empty()) GTEST_SKIP() << "the real datfiles need ../shared/realdats beside the repository";
  testing::TempDir dir;
  const std::string partner = testing::data_path("compare_second.dat");
  // The plain run comes first and sets the standard. Its status may well be a failure, which the
  // packed runs must then repeat.
  Outcome converted = run_in(dir, {"-o", "out.txt", plain});
  // a format that cannot be converted shows what it read in a comparison
  const bool compare = converted.out.find("does not contain sufficient information") != std::string::npos;
  Outcome compared;
  if (compare) compared = run_in(dir, {"-o", "out.txt", plain, partner});
  for (const testing::Packer& p : packers()) {
    SCOPED_TRACE(p.label);
    // The packer's label is added to the full name, so x.dat packed as gz becomes x.dat.gz. The
    // full path is what the output mentions, and replacing it restores the plain text exactly.
    const std::string packed = dir.file(std::filesystem::path(plain).filename().string() + "." + p.label);
    ASSERT_TRUE(pack(p, plain, packed));
    Outcome got = run_in(dir, {"-o", "out.txt", packed});
    EXPECT_EQ(got.status, converted.status);
    EXPECT_EQ(replace_all(got.out, packed, plain), converted.out);
    // EXPECT_TRUE on the comparison keeps a mismatch from printing two whole datfiles. No path is
    // replaced here, whereas a comparison log names its datfiles and needs it.
    EXPECT_TRUE(got.written == converted.written) << "the outputs differ";
    if (compare) {
      got = run_in(dir, {"-o", "out.txt", packed, partner});
      EXPECT_EQ(got.status, compared.status);
      EXPECT_EQ(replace_all(got.out, packed, plain), compared.out);
      EXPECT_EQ(replace_all(got.written, packed, plain), compared.written);
    }
    // Removes each copy before the next is made, so that only one takes up space at a time.
    std::filesystem::remove(packed);
  }
}

// GoogleTest accepts only unique names made of letters, digits and underscores. The parent
// directory is included so that files of the same name in two directories stay apart:
// tests/data/compare_first.dat becomes data_compare_first_dat.
std::string case_name(const ::testing::TestParamInfo<std::string>& info) {
  if (info.param.empty()) return "realdats";
  std::filesystem::path path(info.param);
  std::string name = path.parent_path().filename().string() + "_" + path.filename().string();
  for (char& c : name) {
    // Passing a negative char to isalnum is undefined, and bytes above 127 are negative where char
    // is signed.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Datfiles, PackedDatfile, ::testing::ValuesIn(datfiles()), case_name);

// A shell command that writes the first half of what packing writes to out.
std::string cut_short(const std::string& packing, const std::string& out) {
  // The packing command must write to stdout. The result goes through a scratch file named whole,
  // since its size has to be known before it is halved; 1001 bytes are cut to 500.
  return packing + " > whole && head -c $(($(wc -c < whole) / 2)) whole > " + out;
}

// A shell command that sets eight bytes of file from offset on to 0xff.
std::string damage(const std::string& file, const std::string& offset) {
  // bs=1 makes seek count in bytes, and conv=notrunc keeps the rest of the file, which dd would
  // otherwise cut off after the eight bytes. The doubled backslashes leave the octal escapes for
  // the shell's printf to read.
  return "printf '\\377\\377\\377\\377\\377\\377\\377\\377' | dd of=" + file + " bs=1 seek=" + offset +
         " conv=notrunc 2>/dev/null";
}

// Makes a file in dir from its shell command ({dir} is the directory).
struct FailureCase {
  const char* label;
  // Relative to the test's directory, where the command also runs.
  const char* file;
  std::string command;
  std::string message;  // after the banner; {path} is the packed file; empty: "Error reading {path}: " and a reason
};

TEST(PackedInput, FilesThatHoldNoSingleReadableDatfileFail) {
  // Two cases rest on file layouts. A zip records its method in the local header at offset 8 and
  // in the central directory at offset 10, and both are changed so that they agree. With -n, the
  // gzip header is 10 bytes long, so damage at offset 10 hits the first block header, where set
  // bits mean the reserved block type 3.
  const FailureCase cases[] = {
      {"zip of two files", "two.zip", "bsdtar --format zip -cf two.zip small.dat rc.dat",
       "Error: {path} holds 2 files; unpack the one you want\n"},
      {"7z of two files", "two.7z", "bsdtar --format 7zip -cf two.7z small.dat rc.dat",
       "Error: {path} holds 2 files; unpack the one you want\n"},
      {"tar.gz, a Listinfo file first", "two.tar.gz", "bsdtar -czf two.tar.gz small.dat rc.dat",
       "Error: {path} holds 2 files; unpack the one you want\n"},
      {"tar.xz, a RomCenter file first", "two.tar.xz", "bsdtar -cJf two.tar.xz rc.dat small.dat",
       "Error: {path} holds 2 files; unpack the one you want\n"},
      {"tar.bz2, no datfile first, files in a directory", "three.tar.bz2",
       "mkdir -p d && cp readme.txt small.dat rc.dat d && bsdtar -cjf three.tar.bz2 d",
       "Error: {path} holds 3 files; unpack the one you want\n"},
      {"zip of a directory alone", "none.zip", "mkdir -p e && bsdtar --format zip -cf none.zip e",
       "Error: {path} holds no file\n"},
      {"tar.zst of a directory alone", "none.tar.zst", "mkdir -p f && bsdtar --zstd -cf none.tar.zst f",
       "Error: {path} holds no file\n"},
      {"zip with a password", "secret.zip",
       "bsdtar --format zip --options zip:encryption=zipcrypt --passphrase secret -cf secret.zip small.dat", ""},
      {"zip of an unknown method", "method.zip",
       "bsdtar --format zip --options zip:compression=store -cf method.zip small.dat && "
       "python3 -c \"import sys; d = bytearray(open('method.zip', 'rb').read()); "
       "i = d.find(b'PK\\x03\\x04'); d[i + 8] = 42; j = d.find(b'PK\\x01\\x02'); d[j + 10] = 42; "
       "open('method.zip', 'wb').write(d)\"",
       ""},
      {"gz cut short", "cut.gz", cut_short("gzip -c big.dat", "cut.gz"), ""},
      {"xz cut short", "cut.xz", cut_short("xz -c big.dat", "cut.xz"), ""},
      {"bz2 cut short", "cut.bz2", cut_short("bzip2 -c big.dat", "cut.bz2"), ""},
      {"zst cut short", "cut.zst", cut_short("zstd -q -c big.dat", "cut.zst"), ""},
      {"zip cut short", "cut.zip", cut_short("bsdtar --format zip -cf - big.dat", "cut.zip"), ""},
      {"7z cut short", "cut.7z", cut_short("bsdtar --format 7zip -cf - big.dat", "cut.7z"), ""},
      // libarchive checks the CRCs of zip and xz; of gzip, only that the stream decodes
      {"gz of a reserved block type", "bad.gz", "gzip -n -c < big.dat > bad.gz && " + damage("bad.gz", "10"), ""},
      {"zip damaged inside", "bad.zip", "bsdtar --format zip -cf bad.zip big.dat && " + damage("bad.zip", "1000"), ""},
      {"xz damaged inside", "bad.xz", "xz -c big.dat > bad.xz && " + damage("bad.xz", "1000"), ""},
      {"gzip magic, then nothing", "magic.gz", "printf '\\037\\213\\010' > magic.gz", ""},
  };
  // Shared by all cases, as their commands pack the same few inputs; each case writes its own file
  // name.
  testing::TempDir dir;
  dir.write("small.dat", k_small);
  dir.write("rc.dat", k_romcenter_small);
  dir.write("readme.txt", "Unpack me.\n");
  std::string big;
  // The running number makes each game differ, so the data does not pack down to almost nothing
  // and offset 1000 still falls inside the packed file.
  for (int i = 0; big.size() < 400000; ++i) {
    big += "game (\n\tname g" + std::to_string(i) + "\n\trom ( name r.bin size 1 crc " + std::to_string(i) + " )\n)\n";
  }
  dir.write("big.dat", big);
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(shell("cd '" + dir.path() + "' && " + c.command));
    const std::string path = dir.file(c.file);
    // Checked after each run: a failing run must leave an existing output as it was, neither
    // emptied nor replaced.
    dir.write("out.txt", "kept");
    // The packed file is tried as the input of a conversion, as the first datfile of a comparison
    // and as the second.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-o", "out.txt", path}, {"-o", "out.txt", path, dir.file("small.dat")},
          {"-o", "out.txt", dir.file("small.dat"), path}}) {
      testing::RunResult run = run_quern(args, dir.path());
      EXPECT_EQ(run.status, 1);
      std::string shown = run.out.substr(0, std::min(run.out.size(), banner().size()));
      // Has to be an ASSERT: the substr below would throw if the output were shorter than the
      // banner.
      ASSERT_EQ(shown, banner());
      std::string said = run.out.substr(banner().size());
      // a first datfile loaded before the second fails shows its summary
      if (size_t rule = said.find(std::string(79, '-') + "\n"); rule != std::string::npos) {
        // The rule is 79 dashes and a line feed, so the message starts 80 characters after the
        // rule does.
        said = said.substr(rule + 80);
      }
      if (!c.message.empty()) {
        EXPECT_EQ(said, replace_all(c.message, "{path}", path));
      } else {
        // The reason after the colon is left open; only its presence and shape are checked.
        std::string start = "Error reading " + path + ": ";
        EXPECT_EQ(said.substr(0, start.size()), start);
        // One character beyond the start would be the line feed alone, so at least two are needed
        // for a reason.
        EXPECT_GT(said.size(), start.size() + 1) << "no reason given";
        // The first line feed must also be the last character, which holds the message to a single
        // line.
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
      }
      EXPECT_EQ(read_file(dir.file("out.txt")), "kept");
    }
  }
}

TEST(PackedInput, DirectoriesInAnArchiveAreIgnored) {
  testing::TempDir dir;
  dir.write("small.dat", k_small);
  // The archive has entries for a, a/b and a/b/c besides the one file, and c is empty. Counting
  // any of them as a file would turn the run into a "holds 2 files" kind of error.
  ASSERT_TRUE(shell("cd '" + dir.path() + "' && mkdir -p a/b/c && cp small.dat a/b && bsdtar --format zip -cf d.zip a"));
  Outcome plain = run_in(dir, {"-o", "out.txt", "small.dat"});
  Outcome packed = run_in(dir, {"-o", "out.txt", "d.zip"});
  EXPECT_EQ(packed.status, 0);
  EXPECT_EQ(replace_all(packed.out, "d.zip", "small.dat"), plain.out);
  EXPECT_EQ(packed.written, plain.written);
}

TEST(PackedInput, AnEmptyFilePackedReadsLikeAnEmptyFile) {
  testing::TempDir dir;
  const std::string plain = dir.write("empty.dat", "");
  Outcome expected = run_in(dir, {"-o", "out.txt", plain});
  // Makes sure that the plain run fails in the expected way before the packed runs are held to it.
  ASSERT_NE(expected.out.find("Can't identify type"), std::string::npos);
  for (const testing::Packer& p : packers()) {
    SCOPED_TRACE(p.label);
    const std::string packed = dir.file(std::string("empty.") + p.label);
    // An archive made this way holds one file without bytes, which must not be confused with an
    // archive that holds no file.
    ASSERT_TRUE(pack(p, plain, packed));
    Outcome got = run_in(dir, {"-o", "out.txt", packed});
    EXPECT_EQ(got.status, expected.status);
    EXPECT_EQ(replace_all(got.out, packed, plain), expected.out);
    EXPECT_EQ(got.written, "(none)");
  }
}

// Writes file into the FIFO at fifo while quern reads it, then closes it.
class FifoFeeder {
 public:
  // The strings are captured by value, because an argument may be a temporary that is gone before
  // the thread reads it.
  FifoFeeder(const std::string& fifo, const std::string& file)
      : m_thread([fifo, file] {
          // Applies to the whole process and stays in force afterwards. With the signal ignored, a
          // write to a closed pipe returns -1 and ends the loop instead of killing the test
          // program.
          std::signal(SIGPIPE, SIG_IGN);  // quern may stop reading early
          // Blocks until a reader opens the FIFO, so quern must be run while the feeder exists.
          int fd = open(fifo.c_str(), O_WRONLY);
          if (fd < 0) return;
          std::string bytes = read_file(file);
          // A write may take fewer bytes than offered; the loop goes on from where it stopped.
          for (size_t done = 0; done < bytes.size();) {
            ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
          }
          // The reader sees the end of the file only once the writing end is closed.
          close(fd);
        }) {}
  // Waits until the thread has finished, so the next feeder cannot mix its bytes into the same
  // FIFO.
  ~FifoFeeder() { m_thread.join(); }

 private:
  std::thread m_thread;
};

TEST(PackedInput, PackedPipeReadsLikeThePlainFile) {
  testing::TempDir dir;
  std::string big;
  for (int i = 0; big.size() < 3000000; ++i) {
    big += "game (\n\tname g" + std::to_string(i) + "\n\tdescription \"G " + std::to_string(i) +
           "\"\n\trom ( name r.bin size 1 crc " + std::to_string(i) + " )\n)\n\n";
  }
  const std::string plain = dir.write("big.dat", big);
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Outcome expected = run_in(dir, {"-o", "out.txt", plain});
  ASSERT_EQ(expected.status, 0);
  // These formats can be read from front to back, which is all that a pipe allows.
  for (const char* label : {"gz", "zst", "zip", "tar.gz"}) {
    SCOPED_TRACE(label);
    const std::string packed = dir.file(std::string("big.") + label);
    ASSERT_TRUE(pack(packer(label), plain, packed));
    Outcome got;
    {
      // The inner scope ends the feeder before the results are compared. The feeder must come
      // before the run, which would otherwise wait for a writer that does not exist yet.
      FifoFeeder feeder(fifo, packed);
      got = run_in(dir, {"-o", "out.txt", fifo});
    }
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(replace_all(got.out, fifo, plain), expected.out);
    EXPECT_TRUE(got.written == expected.written) << "the outputs differ";
  }
  // from a pipe a zip's files are counted at its end, also when its first is no datfile
  for (const char* first : {"big.dat", "readme.txt"}) {
    SCOPED_TRACE(first);
    dir.write("readme.txt", "Unpack me.\n");
    // The file named by first is packed again by the fixed list after it, so both rounds hold
    // three entries: big.dat, big.dat, readme.txt in one and readme.txt, big.dat, readme.txt in
    // the other.
    ASSERT_TRUE(shell("cd '" + dir.path() + "' && rm -f two.zip && bsdtar --format zip -cf two.zip " + first +
                      " big.dat readme.txt"));
    Outcome got;
    {
      FifoFeeder feeder(fifo, dir.file("two.zip"));
      got = run_in(dir, {"-o", "out.txt", fifo});
    }
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, banner() + "Error: " + fifo + " holds 3 files; unpack the one you want\n");
    EXPECT_EQ(got.written, "(none)");
  }
  // a 7z keeps its index at its end: it cannot be read from a pipe
  const std::string packed = dir.file("big.7z");
  ASSERT_TRUE(pack(packer("7z"), plain, packed));
  Outcome got;
  {
    FifoFeeder feeder(fifo, packed);
    got = run_in(dir, {"-o", "out.txt", fifo});
  }
  EXPECT_EQ(got.status, 1);
  const std::string start = banner() + "Error reading " + fifo + ": ";
  EXPECT_EQ(got.out.substr(0, start.size()), start);
  EXPECT_EQ(got.written, "(none)");
}

TEST(PackedInput, TwoPackedDatfilesCompareLikeThePlainOnes) {
  testing::TempDir dir;
  const std::string first = testing::data_path("compare_first.dat");
  const std::string second = testing::data_path("compare_second.dat");
  Outcome expected = run_in(dir, {"-o", "out.txt", first, second});
  // Ensures that the log has differences in it, so that comparing the logs means something.
  ASSERT_NE(expected.written.find("Total of "), std::string::npos);
  const std::string first_packed = dir.file("first.zip");
  const std::string second_packed = dir.file("second.xz");
  // The two inputs are packed differently, so one run has to unpack two formats.
  ASSERT_TRUE(pack(packer("zip"), first, first_packed));
  ASSERT_TRUE(pack(packer("xz"), second, second_packed));
  Outcome got = run_in(dir, {"-o", "out.txt", first_packed, second_packed});
  EXPECT_EQ(got.status, expected.status);
  // Neither packed path is contained in the other, so the order of the replacements does not
  // matter.
  auto plain_names = [&](const std::string& text) {
    return replace_all(replace_all(text, first_packed, first), second_packed, second);
  };
  EXPECT_EQ(plain_names(got.out), expected.out);
  EXPECT_EQ(plain_names(got.written), expected.written);
}

TEST(PackedInput, AnOutputThatIsThePackedInputIsRefused) {
  testing::TempDir dir;
  dir.write("small.dat", k_small);
  const std::string packed = dir.file("small.zip");
  ASSERT_TRUE(pack(packer("zip"), dir.file("small.dat"), packed));
  const std::string bytes = read_file(packed);
  // One run converts the archive onto itself, the other appends a comparison log to its second
  // datfile.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-o", "small.zip", "small.zip"}, {"-a", "small.zip", "small.dat", "small.zip"}}) {
    testing::RunResult run = run_quern(args, dir.path());
    EXPECT_EQ(run.status, 1);
    // Searched for instead of compared in full, since the summaries ahead of it differ between a
    // conversion and a comparison.
    EXPECT_NE(run.out.find("Error: small.zip is also an input datfile\n"), std::string::npos) << run.out;
    EXPECT_EQ(read_file(packed), bytes);
  }
}

// A small file that unpacks to much more ends as the same bytes unpacked do.
TEST(PackedInput, ABombEndsLikeTheSameBytesInAPlainFile) {
  struct Case {
    const char* label;
    // Runs inside the test's directory; each case overwrites the bomb.dat of the one before.
    std::string make;  // writes bomb.dat
  };
  const Case cases[] = {
      {"64 MiB of zeros", "head -c 67108864 /dev/zero > bomb.dat"},
      {"an empty tar, which is zeros alone", "bsdtar -cf bomb.dat -T /dev/null"},
      {"one game, then two million blank lines",
       "{ printf 'game (\\n\\tname g\\n\\trom ( name r size 1 crc 1 )\\n)\\n'; yes '' | head -n 2000000; } > bomb.dat"},
      {"a line of 32 MiB after a game",
       "{ printf 'game (\\n\\tname g\\n\\trom ( name r size 1 crc 1 )\\n)\\n'; head -c 33554432 /dev/zero | tr '\\0' x; } "
       "> bomb.dat"},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // gzip -c leaves bomb.dat in place, and the plain run needs it.
    ASSERT_TRUE(shell("cd '" + dir.path() + "' && " + c.make + " && gzip -c bomb.dat > bomb.gz"));
    Outcome plain = run_in(dir, {"-o", "out.txt", "bomb.dat"});
    Outcome packed = run_in(dir, {"-o", "out.txt", "bomb.gz"});
    // No fixed status is expected: whether the plain bytes succeed or fail, the packed ones must
    // do the same.
    EXPECT_EQ(packed.status, plain.status);
    EXPECT_EQ(replace_all(packed.out, "bomb.gz", "bomb.dat"), plain.out);
    EXPECT_TRUE(packed.written == plain.written) << "the outputs differ";
  }
}

}  // namespace
}  // namespace quern
