/*
 * Checks how packed input is told apart, unpacked and given up. The first test feeds
 * detect_packing nothing but the leading bytes of each format. The DatInput tests pack one
 * generated text with outside tools, then read it back from a file or a pipe, with rewinds and
 * early closes in between. The last test forks, because the behaviour it checks ends the whole
 * process.
 */
#include "dat/unpacker.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "dat/dat_input.h"
#include "packing.h"
#include "test_support.h"

namespace quern {
namespace {

using namespace std::string_literals;

TEST(DetectPacking, TellsEachPackingByItsFirstBytesAlone) {
  struct Case {
    const char* label;
    std::string bytes;
    Packing packing;
  };
  // The s suffix keeps the NUL bytes inside these strings. The xz magic is written as two literals
  // because a hex escape takes every hex digit after it and would swallow the 7.
  const Case cases[] = {
      {"zip", "PK\x03\x04\x14\x00"s, Packing::zip},
      {"empty zip", "PK\x05\x06\x00\x00"s, Packing::zip},
      {"7z", "7z\xbc\xaf\x27\x1c\x00\x04"s, Packing::seven_zip},
      {"gzip", "\x1f\x8b\x08\x00"s, Packing::gzip},
      {"xz", "\xfd" "7zXZ\x00\x00"s, Packing::xz},
      {"bzip2", "BZh91AY&SY"s, Packing::bzip2},
      {"empty bzip2", "BZh9\x17\x72\x45\x38\x50\x90"s, Packing::bzip2},
      {"zstd", "\x28\xb5\x2f\xfd\x04"s, Packing::zstd},
      {"Listinfo", "game (\n\tname x\n"s, Packing::none},
      {"text starting PK", "PKG list\n"s, Packing::none},
      {"text starting BZh9", "BZh9 is no block\n"s, Packing::none},
      {"gzip magic with another method", "\x1f\x8b\x07\x00"s, Packing::none},
      {"cut before the magic ends", "\xfd" "7zX"s, Packing::none},
      {"empty file", ""s, Packing::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(detect_packing(c.bytes), c.packing);
  }
}

std::string read_all(DatInput& input, size_t piece) {
  std::string text;
  std::string buffer(piece, '\0');
  // Appends only the bytes this read returned, since the rest of the buffer still holds older
  // ones. A return of 0 ends the loop, so a caller that cares why the input ended checks error()
  // afterwards.
  for (size_t got; (got = input.read(buffer.data(), buffer.size())) > 0;) text.append(buffer, 0, got);
  return text;
}

std::string sample_text() {
  std::string text;
  // Numbered lines make a lost, repeated or swapped piece show up in a comparison. The length must
  // stay above the 2 MiB that the early-close test reads, or that test would no longer stop
  // partway.
  for (int i = 0; text.size() < 3000000; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// A part read, a rewind, then everything: the unpacked text twice over,
// from a packed file and from the same bytes through a pipe.
TEST(DatInput, PackedInputRewindsToTheFirstUnpackedByte) {
  testing::TempDir dir;
  const std::string text = sample_text();
  const std::string plain = dir.write("text.dat", text);
  for (const char* label : {"gz", "zip", "tar.gz", "xz"}) {
    SCOPED_TRACE(label);
    const std::string packed = dir.file(std::string("text.") + label);
    ASSERT_TRUE(testing::pack(testing::packer(label), plain, packed));
    {
      DatInput input(packed);
      ASSERT_TRUE(input);
      EXPECT_TRUE(input.packed());
      // an estimate of the text's size, below it
      EXPECT_EQ(input.file_size(), 3 * testing::read_file(packed).size());
      // Holds because the repetitive sample packs to less than a third of its size; a text that
      // packs badly would break this check.
      EXPECT_LT(input.file_size(), text.size());
      std::string start(70000, '\0');
      // One read may return less than was asked for, so the comparison covers just what came.
      start.resize(input.read(start.data(), start.size()));
      EXPECT_EQ(start, text.substr(0, start.size()));
      input.rewind();
      EXPECT_EQ(read_all(input, 4096), text);
      EXPECT_EQ(input.error(), "");
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string bytes = testing::read_file(packed);
    // With SIGPIPE ignored, a write to a pipe without readers returns -1 and ends the writer's
    // loop instead of killing the test process.
    std::signal(SIGPIPE, SIG_IGN);
    // A pipe holds a limited number of bytes, so writing them all before reading could block for
    // good; the writer needs its own thread.
    std::thread writer([&] {
      for (size_t done = 0; done < bytes.size();) {
        ssize_t n = write(fds[1], bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      // The reader sees the end of the file only once the write end is closed.
      close(fds[1]);
    });
    {
      DatInput input("/dev/fd/" + std::to_string(fds[0]));
      ASSERT_TRUE(input);
      EXPECT_TRUE(input.packed());
      EXPECT_EQ(input.file_size(), 0u);
      std::string start(70000, '\0');
      start.resize(input.read(start.data(), start.size()));
      // Bytes taken from a pipe cannot be read from it again, so this rewind works only if the
      // input kept what it needs.
      input.rewind();
      EXPECT_EQ(read_all(input, 1 << 20), text);
      EXPECT_EQ(input.error(), "");
    }
    writer.join();
    close(fds[0]);
  }
}

// Dropped halfway, the unpacking thread stops; nothing is left running.
TEST(DatInput, PackedInputClosedEarlyStopsUnpacking) {
  testing::TempDir dir;
  const std::string text = sample_text();
  const std::string plain = dir.write("text.dat", text);
  const std::string packed = dir.file("text.zst");
  ASSERT_TRUE(testing::pack(testing::packer("zst"), plain, packed));
  // Nothing, one byte and 2 MiB of a text of about 3 MB: each time the input is destroyed with
  // text still unread.
  for (size_t wanted : {size_t{0}, size_t{1}, size_t{2} << 20}) {
    DatInput input(packed);
    std::string some(wanted, '\0');
    for (size_t done = 0; done < wanted;) {
      size_t got = input.read(some.data() + done, wanted - done);
      ASSERT_GT(got, 0u);
      done += got;
    }
    EXPECT_EQ(some, text.substr(0, wanted));
  }
}

TEST(DatInput, PlainInputIsNotPacked) {
  testing::TempDir dir;
  DatInput input(dir.write("plain.dat", "game (\n"));
  EXPECT_FALSE(input.packed());
  EXPECT_EQ(read_all(input, 3), "game (\n");
  EXPECT_EQ(input.failure_message("plain.dat"), "");
}

// libarchive calls exit() when it cannot allocate even an error's text; an
// exit from inside libarchive on the unpacking thread (here from the
// source it reads) ends the run with the program's own message.
TEST(Unpacker, AnExitFromInsideLibarchiveEndsAsExhaustedMemory) {
  testing::TempDir dir;
  const std::string said = dir.file("said.txt");
  const pid_t child = fork();
  if (child == 0) {
    const int fd = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(3);
    std::printf("before\n");  // what was printed before stays before
    PackedSource source;
    // The exit code 7 must not reach the parent. The child's other ways out are 3 for a failed
    // redirection and 4 for a read that returned, so the expected status 1 can be confused with
    // none of them.
    source.read = [](char*, size_t, std::string*) -> int64_t { std::exit(7); };
    Unpacker unpacker(Packing::xz, std::move(source));
    char byte;
    unpacker.read(&byte, 1);
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(testing::read_file(said), "before\nFailed to allocate memory for dat\n");
}

}  // namespace
}  // namespace quern
