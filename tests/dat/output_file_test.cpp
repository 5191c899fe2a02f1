/*
 * Checks that an output reaches its path whole or not at all, by looking at the real directory
 * around it. The tests mostly make a temporary directory, let an OutputFile go through open, write
 * and close, and compare the target's text, inode number, permission bits and neighbours before
 * and after. Descriptors and FIFOs are the exception, since they must be written through in place.
 * Whether temporary files have a name is a setting shared by the whole process, so a test that
 * changes it sets it back. Failures, signals and other users' files are covered too, some of them
 * in forked children.
 */
#include "dat/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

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

// Follows symbolic links, as stat does. A failed stat is recorded as a test failure but does not
// stop the test; the caller then gets a zeroed struct.
struct stat status_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info;
}

// Takes one output through its whole life. False means that open or close failed, and a caller
// that must tell them apart looks at the text in out.
bool write_whole(const std::string& path, std::string_view mode, std::string_view text, Console& out) {
  OutputFile file;
  if (!file.open(path, mode, {}, out)) {
    return false;
  }
  file.write(text);
  return file.close();
}

// Turns unnamed temporary files off for one test.
struct NamedTemporaries {
  NamedTemporaries() { allow_unnamed_temporaries(false); }
  ~NamedTemporaries() { allow_unnamed_temporaries(true); }
};

TEST(OutputFile, ReplacesARegularFileOnlyWhenClosed) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary file" : "named temporary file");
    allow_unnamed_temporaries(unnamed);
    testing::TempDir dir;
    const std::string target = dir.write("out.dat", "old\n");
    // Taken before the output opens, so that the number after close can show whether the path
    // leads to another file.
    const ino_t old_inode = status_of(target).st_ino;
    Console out;
    OutputFile file;
    ASSERT_TRUE(file.open(target, "w", {}, out));
    file.write(k_long_text);
    // 3 MiB have been handed over by now, so an output that wrote straight into the target would
    // already show here.
    EXPECT_EQ(read_file(target), "old\n");
    // the file being written lies in no directory, or beside the target
    EXPECT_EQ(listing(dir.path()).size(), unnamed ? 1u : 2u);
    ASSERT_TRUE(file.close());
    EXPECT_EQ(read_file(target), k_long_text);
    // The old file still exists while the new one is built, so the two cannot share an inode
    // number. Equal numbers would mean that the old file was truncated and rewritten in place.
    EXPECT_NE(status_of(target).st_ino, old_inode);
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"out.dat"});
    EXPECT_EQ(out.text(), "");
  }
  // Later tests in the same process rely on this setting: TwoOutputsToOneFileDoNotMeet, for one,
  // expects files being written to have no directory entry.
  allow_unnamed_temporaries(true);
}

// Leaves the scope of an open OutputFile by an exception, so its destructor runs without a close.
// That path must drop the new bytes, whether or not the target existed.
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
    // Empty in the cases without an old file, so the comparison at the end catches a half-written
    // target as well as a temporary file left behind.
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
    EXPECT_EQ(listing(dir.path()), before);
    if (c.existed) {
      EXPECT_EQ(read_file(target), "old\n");
    }
  }
}

TEST(OutputFile, KeepsThePermissionsOfTheFileItReplaces) {
  // 0754 has execute bits, which a file created with the usual 0666 would lack, and 0600 is
  // narrower than the common umask gives. Neither passes unless the bits are copied from the old
  // file.
  for (mode_t bits : {0600, 0640, 0754}) {
    SCOPED_TRACE(bits);
    testing::TempDir dir;
    const std::string target = dir.write("out.dat", "old\n");
    ASSERT_EQ(chmod(target.c_str(), bits), 0);
    Console out;
    ASSERT_TRUE(write_whole(target, "w", "new\n", out));
    // The mask drops the file type from st_mode and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(status_of(target).st_mode & 07777, bits);
    EXPECT_EQ(read_file(target), "new\n");
  }
}

TEST(OutputFile, NewFileGetsTheUsualPermissions) {
  for (mode_t mask : {022, 077, 0}) {
    SCOPED_TRACE(mask);
    testing::TempDir dir;
    // The umask belongs to the whole process, so it is changed only around the write. It is put
    // back before ASSERT_TRUE, which returns from the test when it fails.
    const mode_t saved = umask(mask);
    Console out;
    const bool written = write_whole(dir.file("new.dat"), "w", "new\n", out);
    umask(saved);
    ASSERT_TRUE(written);
    // With mask 022 this expects 0644, with 077 it expects 0600, and with 0 the full 0666.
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
    // A relative link is resolved from the directory that holds the link, not from the working
    // directory of the test. The output has to do the same to find real/target.dat.
    ASSERT_EQ(symlink("real/target.dat", dir.file("link.dat").c_str()), 0);
    ASSERT_EQ(symlink("link.dat", dir.file("link2.dat").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("real/target.dat").c_str(), dir.file("absolute.dat").c_str()), 0);
    ASSERT_EQ(symlink("real/new.dat", dir.file("dangling.dat").c_str()), 0);
    const std::vector<std::string> links = listing(dir.path());
    Console out;
    ASSERT_TRUE(write_whole(dir.file(c.written), "w", "new\n", out));
    EXPECT_EQ(read_file(dir.file(c.replaced)), "new\n");
    // lstat looks at the link itself. With stat, a link replaced by a regular file would go
    // unnoticed.
    struct stat info {};
    ASSERT_EQ(lstat(dir.file(c.written).c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(listing(dir.path()), links);
    // Writing through the dangling link creates new.dat beside the old target, while the other
    // cases leave one file there. A temporary file left in the link's target directory would show
    // up here.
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
  // The descriptor is open for reading only, so a write to it would fail. The output can succeed
  // only by opening the path it is given.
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
  // The cases run in this order on one file. The append finds the "three\n" of the case before it,
  // which is why it ends with "three\nfour\n"; moving a case changes what the append expects.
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
    // Replacing the file would leave the caller's descriptor on the old inode, where none of the
    // new text could be read.
    EXPECT_EQ(status_of(target).st_ino, inode);
  }
  ::close(fd);
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"held.dat", "to-descriptor"}));
}

TEST(OutputFile, FifoIsWrittenDirectly) {
  testing::TempDir dir;
  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The reader has to come first. O_NONBLOCK lets this open return without a writer, and with a
  // reader present the output's own open does not wait for one, so a single thread can do both
  // ends.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  Console out;
  ASSERT_TRUE(write_whole(fifo, "w", "through\n", out));
  char got[32] = {};
  // "through\n" is 8 bytes. The rest of the zeroed array ends the string for the comparison below.
  EXPECT_EQ(::read(reader, got, sizeof got), 8);
  EXPECT_EQ(std::string(got), "through\n");
  ::close(reader);
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"pipe"});
}

// An append builds the old bytes and the new ones in a file that replaces
// the old one whole, with its permissions, only once it is closed.
TEST(OutputFile, AppendingBuildsTheWholeFileBeforeItTakesThePlace) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary file" : "named temporary file");
    allow_unnamed_temporaries(unnamed);
    testing::TempDir dir;
    // Larger than k_long_text alone, so the old bytes that have to be carried over are also more
    // than one buffer's worth.
    const std::string old_text = "old\n" + k_long_text;
    const std::string target = dir.write("log.txt", old_text);
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    const ino_t inode = status_of(target).st_ino;
    Console out;
    OutputFile file;
    ASSERT_TRUE(file.open(target, "a", {}, out));
    file.write(k_long_text);
    file.write("new\n");
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
    EXPECT_TRUE(read_file(target) == old_text);
    ASSERT_TRUE(file.close());
    EXPECT_TRUE(read_file(target) == old_text + k_long_text + "new\n");
    EXPECT_NE(status_of(target).st_ino, inode);
    EXPECT_EQ(status_of(target).st_mode & 07777, 0640u);
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"log.txt"});
  }
  allow_unnamed_temporaries(true);
}

// Both outputs are open at once on the same target, each with its own file behind it. Whichever
// closes last decides the content, and neither text is mixed into the other.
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
  EXPECT_EQ(listing(dir.path()).size(), 1u);  // both being written are unnamed
  ASSERT_TRUE(first.close());
  EXPECT_EQ(read_file(target), "first\n");
  ASSERT_TRUE(second.close());
  EXPECT_EQ(read_file(target), "second\n");
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"out.dat"});
}

TEST(OutputFile, PiecesFollowTheBufferedTextInOrder) {
  std::vector<std::string> many;
  // Each index divisible by 3 gives an empty piece, 67 of the 200, so the joined text starts
  // "1,2,4,5,7,". The gaps test that skipping empty pieces loses none of their neighbours.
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
    // Fills the buffer directly, as a caller that formats in place would. write_pieces has to put
    // this text ahead of the pieces and leave the buffer empty.
    file.buffer() = c.buffered;
    file.write_pieces(c.pieces);
    EXPECT_TRUE(file.buffer().empty());
    ASSERT_TRUE(file.close());
    const std::string written = read_file(target);
    // The comparison of the texts only says yes or no, so the sizes are checked as well to show
    // how much is lacking or left over.
    EXPECT_EQ(written.size(), c.file_after.size());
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
  // Four rounds of three pieces of 3 MiB make 36 MiB, and "end\n" adds 4 bytes: 37748740 in all.
  // st_size alone would not show room kept past the end, so the blocks, counted in units of 512
  // bytes, are compared too.
  const off_t length = 12 * static_cast<off_t>(k_long_text.size()) + 4;
  const struct stat info = status_of(target);
  EXPECT_EQ(info.st_size, length);
  // a block of slack for the file system's own rounding
  EXPECT_LE(static_cast<off_t>(info.st_blocks) * 512, length + (off_t{1} << 20));
}

TEST(OutputFile, FileTheUserMayNotWriteStaysRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser may write every file";
  testing::TempDir dir;
  const std::string target = dir.write("locked.dat", "old\n");
  // Only the file is locked; its directory stays writable, so a rename over it would succeed. The
  // refusal therefore has to come from the permissions of the file itself.
  ASSERT_EQ(chmod(target.c_str(), 0444), 0);
  Console out;
  EXPECT_FALSE(write_whole(target, "w", "new\n", out));
  EXPECT_EQ(out.text(), "Error opening " + target + "\n");
  EXPECT_EQ(read_file(target), "old\n");
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"locked.dat"});
}

// A child process opens target, writes more than a buffer's worth and is
// ended by signal_number; its wait status.
int killed_while_writing(const std::string& target, const char* mode, int signal_number, bool unnamed) {
  const pid_t child = fork();
  if (child == 0) {
    // This comes before open, because resetting the signal later would undo any handler that open
    // might install.
    signal(signal_number, SIG_DFL);  // a test run in the background ignores SIGINT
    allow_unnamed_temporaries(unnamed);
    Console out;
    OutputFile file;
    // Exit codes 3 and 4 mean that the output did not open and that the signal did not end the
    // process. _exit is used so that the child never runs the parent's remaining tests or exit
    // handlers.
    if (!file.open(target, mode, {}, out)) _exit(3);
    file.write(k_long_text);
    file.write(k_long_text);
    raise(signal_number);
    _exit(4);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

TEST(OutputFile, AKilledRunLeavesTheOldFileAndNothingElse) {
  struct Case {
    const char* label;
    int signal_number;
    bool unnamed;
  };
  // SIGKILL cannot be caught, so nothing could remove a named temporary file after it. It is
  // paired only with the unnamed kind, which the kernel discards when its last descriptor closes.
  const Case cases[] = {
      {"SIGKILL, unnamed file", SIGKILL, true},  {"SIGTERM, unnamed file", SIGTERM, true},
      {"SIGINT, named file", SIGINT, false},     {"SIGTERM, named file", SIGTERM, false},
      {"SIGHUP, named file", SIGHUP, false},
  };
  for (const Case& c : cases) {
    for (const char* mode : {"w", "a"}) {
      SCOPED_TRACE(std::string(c.label) + ", mode " + mode);
      testing::TempDir dir;
      const std::string target = dir.write("out.dat", "old\n");
      const int status = killed_while_writing(target, mode, c.signal_number, c.unnamed);
      // Cleaning up must not hide the signal: the parent has to see a child ended by that signal,
      // not one that exited with a code.
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), c.signal_number);
      EXPECT_EQ(read_file(target), "old\n");
      EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"out.dat"});
    }
  }
}

// Like the kernel's fs.protected_symlinks: in a sticky directory anyone may
// write to, a link owned by someone else than the caller and the
// directory's owner is not followed.
TEST(OutputFile, OtherUsersLinksInAStickyDirectoryAreNotFollowed) {
  testing::TempDir dir;
  const std::string shared = dir.file("shared");
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  // mkdir applies the umask to its mode, so the bits are set again here, together with the sticky
  // bit.
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string victim = dir.write("victim.dat", "theirs\n");
  const std::string link = shared + "/out.dat";
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  constexpr uid_t k_other = 65534;  // nobody
  // lchown changes the owner of the link and not of victim.dat. If the test already runs as that
  // user, the link would be the caller's own and would rightly be followed.
  if (geteuid() == k_other || lchown(link.c_str(), k_other, k_other) != 0) {
    GTEST_SKIP() << "giving a link to another user needs the superuser";
  }
  for (const char* mode : {"w", "a"}) {
    SCOPED_TRACE(mode);
    Console out;
    EXPECT_FALSE(output_may_be_opened(link, out));
    EXPECT_FALSE(write_whole(link, mode, "new\n", out));
    // The early check and the open each report the refusal, hence the same line twice.
    EXPECT_EQ(out.text(), "Error opening " + link + "\nError opening " + link + "\n");
    EXPECT_EQ(read_file(victim), "theirs\n");
    EXPECT_EQ(listing(shared), std::vector<std::string>{"out.dat"});
  }
  struct Case {
    const char* label;
    mode_t directory_bits;
    uid_t owner;
  };
  // Each case takes away one condition of the refusal and keeps the others: the sticky bit, write
  // permission for everyone, or the foreign owner. In each the link must be followed.
  const Case followed[] = {
      {"a directory that is not sticky", 0777, k_other},
      {"a sticky directory not everyone may write", 01755, k_other},
      {"the caller's own link", 01777, geteuid()},
  };
  for (const Case& c : followed) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(chmod(shared.c_str(), c.directory_bits), 0);
    ASSERT_EQ(lchown(link.c_str(), c.owner, c.owner), 0);
    Console out;
    EXPECT_TRUE(output_may_be_opened(link, out));
    // The label serves as the text, so every case writes something different and cannot pass on
    // what the case before it left.
    EXPECT_TRUE(write_whole(link, "w", c.label, out));
    EXPECT_EQ(read_file(victim), c.label);
  }
}

// As another user: a file in a sticky directory that the user may write
// but not rename over, and any file in a directory the user cannot write,
// are refused at once. The child's exit status names the first check that
// failed.
TEST(OutputFile, TargetsTheUserCannotReplaceAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "taking another user's place needs the superuser";
  testing::TempDir dir;
  // The child needs search permission on this directory under its new user id to reach the two
  // below it.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string sticky = dir.file("sticky");
  const std::string locked = dir.file("locked");
  ASSERT_EQ(mkdir(sticky.c_str(), 0755), 0);
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
  const std::string theirs = dir.write("sticky/out.dat", "theirs\n");
  const std::string kept = dir.write("locked/out.dat", "kept\n");
  // Both files are made writable for everyone, so that a refusal can only come from the rules of
  // the directory they lie in.
  ASSERT_EQ(chmod(theirs.c_str(), 0666), 0);
  ASSERT_EQ(chmod(kept.c_str(), 0666), 0);
  const pid_t child = fork();
  if (child == 0) {
    // The group is changed first, because the process gives up the right to change it once its
    // effective user is no longer the superuser.
    if (setegid(65534) != 0 || seteuid(65534) != 0) _exit(1);
    // Counts three checks for each target: the early check, then opening with "w", then with "a".
    // Exit status 6, for example, means that opening the locked target with "w" went wrong.
    int check = 2;
    for (const std::string& target : {theirs, kept}) {
      Console out;
      const bool refused_early = !output_may_be_opened(target, out);
      if (target == theirs ? !refused_early : refused_early) _exit(check);
      ++check;
      for (const char* mode : {"w", "a"}) {
        Console opening;
        OutputFile file;
        // The open must fail and also print exactly one error line; a silent refusal counts as a
        // failure.
        if (file.open(target, mode, {}, opening) || opening.text() != "Error opening " + target + "\n") _exit(check);
        ++check;
      }
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no other user; 2-4: the sticky directory; 5-7: the locked one";
  EXPECT_EQ(read_file(theirs), "theirs\n");
  EXPECT_EQ(read_file(kept), "kept\n");
  EXPECT_EQ(listing(sticky), std::vector<std::string>{"out.dat"});
  EXPECT_EQ(listing(locked), std::vector<std::string>{"out.dat"});
}

}  // namespace
}  // namespace quern
