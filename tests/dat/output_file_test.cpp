/*
 * Checks what OutputFile leaves on disk, with real files in a temporary directory. Writing in mode
 * "w" to a regular file goes to a second file beside it, which takes the target's place at
 * close(); an output destroyed without close() must leave the directory as it was. Appending,
 * FIFOs and descriptor paths are written in place instead, shown by an unchanged inode or by
 * reading the other end. Directory listings before and after reveal leftover files.
 */
#include "dat/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "test_support.h"

namespace quern {
namespace {

using testing::listing;
using testing::read_file;

// More than one flush of the output buffer, so bytes reach the file before the end.
const std::string k_long_text(3 << 20, 'n');

// Uses stat, which follows symbolic links, so the result describes the file a link leads to. On
// failure the test is marked failed but goes on with a zeroed struct.
struct stat status_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info;
}

// Runs one output from open to close. False means that the open was refused, with the message in
// out, or that close() reported failure.
bool write_whole(const std::string& path, std::string_view mode, std::string_view text, Console& out) {
  OutputFile file;
  if (!file.open(path, mode, {}, out)) {
    return false;
  }
  file.write(text);
  return file.close();
}

TEST(OutputFile, ReplacesARegularFileOnlyWhenClosed) {
  testing::TempDir dir;
  const std::string target = dir.write("out.dat", "old\n");
  const ino_t old_inode = status_of(target).st_ino;
  Console out;
  OutputFile file;
  ASSERT_TRUE(file.open(target, "w", {}, out));
  file.write(k_long_text);
  // The text is larger than the output buffer, so bytes are already on disk here, yet a reader of
  // the target must still see the old content.
  EXPECT_EQ(read_file(target), "old\n");
  EXPECT_EQ(listing(dir.path()).size(), 2u);  // the file being written lies beside it
  ASSERT_TRUE(file.close());
  EXPECT_EQ(read_file(target), k_long_text);
  // The new file was made while the old one still existed, so the two inode numbers cannot be
  // equal through reuse.
  EXPECT_NE(status_of(target).st_ino, old_inode);
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"out.dat"});
  EXPECT_EQ(out.text(), "");
}

// Covers outputs that are destroyed without close(). The text exceeds the buffer, so an append
// that had already reached the file must be taken back as well.
TEST(OutputFile, UnfinishedOutputLeavesEveryFileAsItWas) {
  struct Case {
    const char* label;
    const char* mode;
    bool existed;
  };
  const Case cases[] = {
      {"replacing a file", "w", true},
      {"a new file", "w", false},
      {"appending to a file", "a", true},
      {"appending to a new file", "a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TempDir dir;
    const std::string target = dir.file("out.dat");
    if (c.existed) testing::write_file(target, "old\n");
    const std::vector<std::string> before = listing(dir.path());
    Console out;
    // exhausted memory in the writer unwinds past the open output
    EXPECT_THROW(
        {
          OutputFile file;
          ASSERT_TRUE(file.open(target, c.mode, {}, out));
          file.write(k_long_text);
          throw std::bad_alloc();
        },
        std::bad_alloc);
    // The output is declared inside the throwing block, so its destructor has run by now. For a
    // target that did not exist, the equal listing also proves that none was left behind.
    EXPECT_EQ(listing(dir.path()), before);
    if (c.existed) {
      EXPECT_EQ(read_file(target), "old\n");
    }
  }
}

TEST(OutputFile, KeepsThePermissionsOfTheFileItReplaces) {
  for (mode_t bits : {0600, 0640, 0754}) {
    SCOPED_TRACE(bits);
    testing::TempDir dir;
    const std::string target = dir.write("out.dat", "old\n");
    // The bits are set with chmod because, unlike the mode given when a file is created, they are
    // not cut down by the umask.
    ASSERT_EQ(chmod(target.c_str(), bits), 0);
    Console out;
    ASSERT_TRUE(write_whole(target, "w", "new\n", out));
    EXPECT_EQ(status_of(target).st_mode & 07777, bits);
    EXPECT_EQ(read_file(target), "new\n");
  }
}

TEST(OutputFile, NewFileGetsTheUsualPermissions) {
  // A new file should get 0666 less the mask: 022 gives 0644, 077 gives 0600 and 0 gives 0666.
  for (mode_t mask : {022, 077, 0}) {
    SCOPED_TRACE(mask);
    testing::TempDir dir;
    const mode_t saved = umask(mask);
    Console out;
    const bool written = write_whole(dir.file("new.dat"), "w", "new\n", out);
    // The umask belongs to the whole process, so it is restored before the first ASSERT, whose
    // early return would otherwise leave it changed for later tests.
    umask(saved);
    ASSERT_TRUE(written);
    EXPECT_EQ(status_of(dir.file("new.dat")).st_mode & 07777, 0666 & ~mask);
  }
}

// A link keeps pointing where it did; the file it leads to gets the output.
TEST(OutputFile, SymbolicLinksLeadToTheFileThatIsReplaced) {
  struct Case {
    const char* label;
    std::string written;  // the path given to the output
    std::string replaced;  // the file that receives the text
  };
  const Case cases[] = {
      {"a link", "link.dat", "real/target.dat"},
      {"a link to a link", "link2.dat", "real/target.dat"},
      {"a link to an absolute path", "absolute.dat", "real/target.dat"},
      {"a link to a file not there yet", "dangling.dat", "real/new.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("real").c_str(), 0755), 0);
    dir.write("real/target.dat", "old\n");
    // A relative link target is resolved from the directory of the link, so these links work
    // wherever the temporary directory lies.
    ASSERT_EQ(symlink("real/target.dat", dir.file("link.dat").c_str()), 0);
    ASSERT_EQ(symlink("link.dat", dir.file("link2.dat").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("real/target.dat").c_str(), dir.file("absolute.dat").c_str()), 0);
    ASSERT_EQ(symlink("real/new.dat", dir.file("dangling.dat").c_str()), 0);
    const std::vector<std::string> links = listing(dir.path());
    Console out;
    ASSERT_TRUE(write_whole(dir.file(c.written), "w", "new\n", out));
    EXPECT_EQ(read_file(dir.file(c.replaced)), "new\n");
    struct stat info {};
    // lstat looks at the link itself; stat would follow it and could not tell whether the link had
    // been replaced by a regular file.
    ASSERT_EQ(lstat(dir.file(c.written).c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(listing(dir.path()), links);
    // Writing through the dangling link creates real/new.dat beside the old target, while the
    // other cases replace target.dat and add no name.
    const std::vector<std::string> real =
        c.replaced == "real/new.dat" ? std::vector<std::string>{"new.dat", "target.dat"}
                                     : std::vector<std::string>{"target.dat"};
    EXPECT_EQ(listing(dir.file("real")), real);
  }
}

// An open descriptor named through /proc is the caller's: it is written
// through, and the file behind it stays the same file.
TEST(OutputFile, DescriptorPathsAreWrittenDirectly) {
  if (!testing::file_exists("/proc/self/fd")) GTEST_SKIP() << "no /proc/self/fd here";
  testing::TempDir dir;
  const std::string target = dir.write("held.dat", "old\n");
  // Opening a /proc/self/fd path on Linux opens the file anew with its own access mode, so a
  // read-only descriptor does not prevent writing by that path.
  const int fd = ::open(target.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const std::string by_descriptor = "/proc/self/fd/" + std::to_string(fd);
  ASSERT_EQ(symlink(by_descriptor.c_str(), dir.file("to-descriptor").c_str()), 0);
  const ino_t inode = status_of(target).st_ino;
  struct Case {
    const char* label;
    std::string path;
    const char* mode;
    const char* text;
    const char* file_after;
  };
  // The cases share one file and depend on their order: the append expects the "three\n" left by
  // the case before it.
  const Case cases[] = {
      {"/proc/self/fd", by_descriptor, "w", "one\n", "one\n"},
      {"/dev/fd", "/dev/fd/" + std::to_string(fd), "w", "two\n", "two\n"},
      {"a link to /proc/self/fd", dir.file("to-descriptor"), "w", "three\n", "three\n"},
      {"appending through /proc/self/fd", by_descriptor, "a", "four\n", "three\nfour\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Console out;
    ASSERT_TRUE(write_whole(c.path, c.mode, c.text, out));
    EXPECT_EQ(read_file(target), c.file_after);
    EXPECT_EQ(status_of(target).st_ino, inode);
  }
  ::close(fd);
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"held.dat", "to-descriptor"}));
}

TEST(OutputFile, FifoIsWrittenDirectly) {
  testing::TempDir dir;
  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The reading end is opened first, since opening a FIFO for writing normally waits for a reader.
  // O_NONBLOCK keeps this open from waiting for a writer in turn.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  Console out;
  ASSERT_TRUE(write_whole(fifo, "w", "through\n", out));
  char got[32] = {};
  // "through\n" is 8 bytes, few enough to wait in the pipe until this read; the zeroed array
  // supplies the terminating NUL.
  EXPECT_EQ(::read(reader, got, sizeof got), 8);
  EXPECT_EQ(std::string(got), "through\n");
  ::close(reader);
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"pipe"});
}

TEST(OutputFile, AppendingWritesInPlace) {
  testing::TempDir dir;
  const std::string target = dir.write("log.txt", "old\n");
  const ino_t inode = status_of(target).st_ino;
  Console out;
  ASSERT_TRUE(write_whole(target, "a", "new\n", out));
  EXPECT_EQ(read_file(target), "old\nnew\n");
  // The same inode shows that the text was added to the existing file and not to a copy put in its
  // place.
  EXPECT_EQ(status_of(target).st_ino, inode);
}

TEST(OutputFile, TwoOutputsToOneFileDoNotMeet) {
  testing::TempDir dir;
  const std::string target = dir.write("out.dat", "old\n");
  Console out;
  OutputFile first;
  OutputFile second;
  ASSERT_TRUE(first.open(target, "w", {}, out));
  ASSERT_TRUE(second.open(target, "w", {}, out));
  first.write("first\n");
  second.write("second\n");
  // The target and one separate file for each open output make three entries. Each close then
  // replaces the target whole, so the last one closed decides the content.
  EXPECT_EQ(listing(dir.path()).size(), 3u);
  ASSERT_TRUE(first.close());
  EXPECT_EQ(read_file(target), "first\n");
  ASSERT_TRUE(second.close());
  EXPECT_EQ(read_file(target), "second\n");
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"out.dat"});
}

TEST(OutputFile, PiecesFollowTheBufferedTextInOrder) {
  std::vector<std::string> many;
  // Every third piece is empty, so of the 200 pieces 67 add nothing and 133 carry a number and a
  // comma.
  for (int i = 0; i < 200; ++i) many.push_back(i % 3 == 0 ? std::string() : std::to_string(i) + ",");
  std::string many_joined;
  for (const std::string& piece : many) many_joined += piece;
  struct Case {
    const char* label;
    const char* mode;
    std::string buffered;
    std::vector<std::string> pieces;
    std::string file_after;
  };
  const Case cases[] = {
      {"buffered text first", "w", "head\n", {"one\n", "two\n"}, "head\none\ntwo\n"},
      {"nothing buffered", "w", "", {"one\n"}, "one\n"},
      {"empty pieces are skipped", "w", "h", {"", "a", "", "", "b", ""}, "hab"},
      {"no pieces at all", "w", "h", {}, "h"},
      {"more pieces than one call takes", "w", "", many, many_joined},
      {"large pieces", "w", "<", {k_long_text, ">", k_long_text}, "<" + k_long_text + ">" + k_long_text},
      {"appending", "a", "new ", {"pieces\n"}, "old\nnew pieces\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TempDir dir;
    const std::string target = dir.write("out.dat", "old\n");
    Console out;
    OutputFile file;
    ASSERT_TRUE(file.open(target, c.mode, {}, out));
    // Assigning to buffer() places text there without going through write(), so write_pieces must
    // put it out ahead of the pieces and leave the buffer empty.
    file.buffer() = c.buffered;
    file.write_pieces(c.pieces);
    EXPECT_TRUE(file.buffer().empty());
    ASSERT_TRUE(file.close());
    const std::string written = read_file(target);
    EXPECT_EQ(written.size(), c.file_after.size());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of text; the size
    // check above gives the useful numbers.
    EXPECT_TRUE(written == c.file_after);
  }
}

// The disk room reserved ahead of the writing goes back when the file is
// finished: the file holds no more blocks than its bytes take.
TEST(OutputFile, FinishedFileKeepsNoRoomBeyondItsEnd) {
  testing::TempDir dir;
  const std::string target = dir.file("out.dat");
  Console out;
  OutputFile file;
  ASSERT_TRUE(file.open(target, "w", {}, out));
  const std::vector<std::string> pieces(3, k_long_text);
  for (int i = 0; i < 4; ++i) file.write_pieces(pieces);
  file.write("end\n");
  ASSERT_TRUE(file.close());
  // Four calls with three pieces of 3 MiB make 12 pieces, or 37748736 bytes, and "end\n" adds 4.
  // The size alone would not reveal room kept past the end, so the allocated blocks, counted in
  // units of 512 bytes, are compared too.
  const off_t length = 12 * static_cast<off_t>(k_long_text.size()) + 4;
  const struct stat info = status_of(target);
  EXPECT_EQ(info.st_size, length);
  // a block of slack for the file system's own rounding
  EXPECT_LE(static_cast<off_t>(info.st_blocks) * 512, length + (off_t{1} << 20));
}

TEST(OutputFile, FileTheUserMayNotWriteStaysRefused) {
  // The permission bits do not stop the superuser, so the open would succeed and the test would
  // prove nothing.
  if (geteuid() == 0) GTEST_SKIP() << "the superuser may write every file";
  testing::TempDir dir;
  const std::string target = dir.write("locked.dat", "old\n");
  // The directory stays writable, so putting a new file in place of this one would be possible.
  // The refusal therefore has to come from the target's own permissions, and at open, before
  // anything is created.
  ASSERT_EQ(chmod(target.c_str(), 0444), 0);
  Console out;
  EXPECT_FALSE(write_whole(target, "w", "new\n", out));
  EXPECT_EQ(out.text(), "Error opening " + target + "\n");
  EXPECT_EQ(read_file(target), "old\n");
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"locked.dat"});
}

}  // namespace
}  // namespace quern
