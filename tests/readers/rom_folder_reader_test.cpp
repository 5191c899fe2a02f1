// Folders of ROMs made by the tests: files of known bytes, whose published
// hashes the records must carry, laid out as subfolders, archives made with
// bsdtar, loose files and CHD disks.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "formats/format_registry.h"
#include "readers/loader.h"
#include "formats/identify.h"
#include "readers/readers.h"
#include "packing.h"
#include "scan/rom_hasher.h"
#include "test_support.h"

namespace quern {
namespace {

using testing::dump_dat;
using testing::dump_details;
using testing::load_file;
using testing::shell;

// Bytes with published hashes: size|crc, and md5|sha1.
const std::string k_abc = "abc";
// Written in the dump's form, so it goes straight after a rom's name and its empty merge field.
const std::string k_abc_rom = "3|352441c2";
// The closing bar belongs to the dump_details line, which has one more field, empty here.
const std::string k_abc_hashes = "900150983cd24fb0d6963f7d28e17f72|a9993e364706816aba3e25717850c26c9cd0d89d|";
const std::string k_fox = "The quick brown fox jumps over the lazy dog";
const std::string k_fox_rom = "43|414fa339";
const std::string k_fox_hashes = "9e107d9d372bb6826bd81d3542a419d6|2fd4e1c67a2d28fced849ee1bb76e7391b93eb12|";
const std::string k_empty_hashes = "d41d8cd98f00b204e9800998ecf8427e|da39a3ee5e6b4b0d3255bfef95601890afd80709|";

void make_dirs(const std::string& path) { std::filesystem::create_directories(path); }

// A CHD header of a version, with the SHA1 00 11 22 ... 33 at its place.
std::string chd_header(uint32_t version) {
  // Header length and SHA1 offset change with the version: 120 and 80 for version 3, 108 and 48
  // for version 4, and 124 and 84 for any other value, which the tests use for version 5.
  const size_t length = version == 3 ? 120 : version == 4 ? 108 : 124;
  const size_t sha1_at = version == 3 ? 80 : version == 4 ? 48 : 84;
  std::string bytes(length, '\0');
  bytes.replace(0, 8, "MComprHD");
  // The version is big-endian in bytes 12 to 15. The cast keeps the low byte of each shift, so 5
  // gives 00 00 00 05.
  for (size_t i = 0; i < 4; ++i) bytes[12 + i] = static_cast<char>(version >> (24 - 8 * i));
  // The cast drops what exceeds a byte: 15 gives ff, 16 gives 0x110 and so 10, and 19 gives 0x143
  // and so 43, the last byte of k_chd_sha1.
  for (size_t i = 0; i < 20; ++i) bytes[sha1_at + i] = static_cast<char>(i * 0x11);
  return bytes + std::string(4000, '\x5a');  // the disk's data, which is not read
}
// The CRC the hasher gives bytes, which its own tests hold to the published values.
std::string crc_of(const std::string& bytes) {
  std::string error;
  const HashLibrary* crypto = load_hash_library(error);
  // Returned in place of a CRC, the reason shows up in the failed comparison of the calling test.
  if (crypto == nullptr) return error;
  RomHasher hasher(*crypto);
  hasher.start();
  hasher.update(bytes.data(), bytes.size());
  RomHashes hashes;
  hasher.finish(hashes);
  return hashes.crc;
}

const std::string k_chd_sha1 = "00112233445566778899aabbccddeeff10213243";

TEST(RomFolderReader, EachEntryIsAGameOfItsFilesWithTheirHashes) {
  testing::TempDir dir;
  const std::string roms = dir.file("roms");
  make_dirs(roms + "/folder/sub/deeper");
  // A folder without files is still a game, with no roms.
  make_dirs(roms + "/empty");
  make_dirs(dir.file("src/inner"));
  dir.write("roms/folder/z.bin", k_fox);
  dir.write("roms/folder/sub/deeper/a.bin", k_abc);
  dir.write("roms/folder/void.bin", "");
  dir.write("roms/loose.rom", k_abc);
  dir.write("roms/noext", k_fox);
  dir.write("src/abc.bin", k_abc);
  dir.write("src/inner/fox.bin", k_fox);
  const std::string src = dir.file("src");
  ASSERT_TRUE(shell("cd '" + src + "' && bsdtar --format zip -cf '" + roms + "/zipped.zip' abc.bin inner"));
  // Here inner is named first, yet abc.bin is expected first in the dump: roms come in name order,
  // not in the order they were packed.
  ASSERT_TRUE(shell("cd '" + src + "' && bsdtar --format 7zip -cf '" + roms + "/seven.7z' inner abc.bin"));
  // The ./ is expected to be gone from the rom's name, while the game loses only .gz and is called
  // tarred.tar.
  ASSERT_TRUE(shell("cd '" + src + "' && bsdtar -czf '" + roms + "/tarred.tar.gz' ./abc.bin"));
  ASSERT_TRUE(shell("cd '" + src + "' && bsdtar -cf '" + roms + "/plain.tar' inner/fox.bin"));
  // gzip records abc.bin as the original name, yet game and rom are both expected to be lone.bin,
  // taken from the file name without .gz.
  ASSERT_TRUE(shell("gzip -c '" + src + "/abc.bin' > '" + roms + "/lone.bin.gz'"));
  // Excluding everything makes an archive without members, which is still a game, like the empty
  // folder.
  ASSERT_TRUE(shell("cd '" + src + "/inner' && bsdtar --format zip -cf '" + roms + "/nothing.zip' --exclude '*' ."));

  testing::Loaded loaded = load_file(roms);
  EXPECT_EQ(loaded.result, 0);
  EXPECT_EQ(loaded.messages, "");
  EXPECT_EQ(loaded.dat.format->description, "ROM folder");
  EXPECT_EQ(loaded.dat.format->flags, 0x40fu);
  // void.bin has an empty size field, as a size of zero is dumped as nothing, but it keeps the CRC
  // 00000000 of no bytes.
  EXPECT_EQ(dump_dat(loaded.dat),
            "game empty|empty||||0\n"
            "game folder|folder||||0\n"
            "  rom sub/deeper/a.bin||" + k_abc_rom + "\n"
            "  rom void.bin|||00000000\n"
            "  rom z.bin||" + k_fox_rom + "\n"
            "game lone.bin|lone.bin||||0\n"
            "  rom lone.bin||" + k_abc_rom + "\n"
            "game loose|loose||||0\n"
            "  rom loose.rom||" + k_abc_rom + "\n"
            "game noext|noext||||0\n"
            "  rom noext||" + k_fox_rom + "\n"
            "game nothing|nothing||||0\n"
            "game plain|plain||||0\n"
            "  rom inner/fox.bin||" + k_fox_rom + "\n"
            "game seven|seven||||0\n"
            "  rom abc.bin||" + k_abc_rom + "\n"
            "  rom inner/fox.bin||" + k_fox_rom + "\n"
            "game tarred.tar|tarred.tar||||0\n"
            "  rom abc.bin||" + k_abc_rom + "\n"
            "game zipped|zipped||||0\n"
            "  rom abc.bin||" + k_abc_rom + "\n"
            "  rom inner/fox.bin||" + k_fox_rom + "\n");
  // Games without roms have no lines here, so empty and nothing are absent.
  EXPECT_EQ(dump_details(loaded.dat),
            "game folder\n  rom sub/deeper/a.bin|" + k_abc_hashes + "\n  rom void.bin|" + k_empty_hashes +
                "\n  rom z.bin|" + k_fox_hashes + "\n"
            "game lone.bin\n  rom lone.bin|" + k_abc_hashes + "\n"
            "game loose\n  rom loose.rom|" + k_abc_hashes + "\n"
            "game noext\n  rom noext|" + k_fox_hashes + "\n"
            "game plain\n  rom inner/fox.bin|" + k_fox_hashes + "\n"
            "game seven\n  rom abc.bin|" + k_abc_hashes + "\n  rom inner/fox.bin|" + k_fox_hashes + "\n"
            "game tarred.tar\n  rom abc.bin|" + k_abc_hashes + "\n"
            "game zipped\n  rom abc.bin|" + k_abc_hashes + "\n  rom inner/fox.bin|" + k_fox_hashes + "\n");
  EXPECT_EQ(loaded.dat.game_count, 10);
  EXPECT_EQ(loaded.dat.rom_count, 12);
}

TEST(RomFolderReader, ChdFilesOfKnownVersionsAreDisksAndOthersRoms) {
  testing::TempDir dir;
  const std::string roms = dir.file("roms");
  make_dirs(roms + "/game");
  // The three spellings of the extension show that its case does not matter.
  dir.write("roms/game/v3.chd", chd_header(3));
  dir.write("roms/game/v4.CHD", chd_header(4));
  dir.write("roms/game/v5.Chd", chd_header(5));
  // The explicit length 16 is needed because the literal holds zero bytes and would otherwise end
  // after the 8-byte tag. With 108 more bytes the file has the 124 bytes dumped below.
  const std::string v2 = std::string("MComprHD\0\0\0\x7c\0\0\0\x02", 16) + std::string(108, '\x01');
  dir.write("roms/game/v2.chd", v2);
  // A version 5 SHA1 lies at bytes 84 to 103, so a file of 100 bytes ends before the SHA1 does.
  dir.write("roms/game/short.chd", chd_header(5).substr(0, 100));
  dir.write("roms/loose.chd", chd_header(5));
  make_dirs(dir.file("src"));
  dir.write("src/packed.chd", chd_header(4));
  ASSERT_TRUE(shell("cd '" + dir.file("src") + "' && bsdtar --format zip -cf '" + roms + "/zipped.zip' packed.chd"));

  testing::Loaded loaded = load_file(roms);
  EXPECT_EQ(loaded.result, 0);
  EXPECT_EQ(loaded.messages, "");
  // the too-short and the version-2 files are hashed as ROMs
  EXPECT_EQ(dump_dat(loaded.dat),
            "game game|game||||0\n"
            "  rom short.chd||100|" + crc_of(chd_header(5).substr(0, 100)) + "\n"
            "  rom v2.chd||124|" + crc_of(v2) + "\n"
            "game loose|loose||||0\n"
            "game zipped|zipped||||0\n");
  // The dump above has no lines for disks, so they are looked for in the details, each under its
  // file name without the extension and with just the SHA1 from its header.
  const std::string details = dump_details(loaded.dat);
  EXPECT_NE(details.find("game game\n"), std::string::npos);
  EXPECT_NE(details.find("  disk v3|||" + k_chd_sha1 + "|\n  disk v4|||" + k_chd_sha1 + "|\n  disk v5|||" +
                         k_chd_sha1 + "|\n"),
            std::string::npos)
      << details;
  EXPECT_NE(details.find("game loose\n  disk loose|||" + k_chd_sha1 + "|\n"), std::string::npos) << details;
  EXPECT_NE(details.find("game zipped\n  disk packed|||" + k_chd_sha1 + "|\n"), std::string::npos) << details;
  // These are v3, v4, v5, the loose one and the one in the zip.
  EXPECT_EQ(loaded.dat.disk_count, 5);
  EXPECT_EQ(loaded.dat.rom_count, 2);
}

TEST(RomFolderReader, HiddenNamesAndSpecialFilesArePassedOver) {
  testing::TempDir dir;
  const std::string roms = dir.file("roms");
  make_dirs(roms + "/game/.git");
  make_dirs(roms + "/.hidden");
  dir.write("roms/game/a.bin", k_abc);
  dir.write("roms/game/.keep", k_abc);
  dir.write("roms/game/.git/config", k_abc);
  dir.write("roms/.hidden/a.bin", k_abc);
  dir.write("roms/.dot.zip", k_abc);
  // Opening a FIFO for reading normally waits for a writer, so a scan that opened one would hang
  // the test instead of failing it.
  ASSERT_EQ(mkfifo((roms + "/fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((roms + "/game/fifo").c_str(), 0644), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = roms + "/game/sock";
  // sun_path is a fixed array and the copy below also takes the ending zero, so the path must be
  // shorter than the array.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  // Binding is what creates the socket file, and closing the socket does not remove it.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  testing::Loaded loaded = load_file(roms);
  close(sock);
  EXPECT_EQ(loaded.result, 0);
  EXPECT_EQ(loaded.messages, "");
  EXPECT_EQ(dump_dat(loaded.dat), "game game|game||||0\n  rom a.bin||" + k_abc_rom + "\n");
}

TEST(RomFolderReader, LinksAreFollowedButLoopsAndWaysBackInAreReportedOnce) {
  testing::TempDir dir;
  const std::string roms = dir.file("roms");
  make_dirs(roms + "/game/sub");
  make_dirs(dir.file("outside/more"));
  dir.write("outside/fox.bin", k_fox);
  dir.write("outside/more/abc.bin", k_abc);
  dir.write("roms/game/a.bin", k_abc);
  ASSERT_EQ(symlink(dir.file("outside/fox.bin").c_str(), (roms + "/game/linked.bin").c_str()), 0);
  // The folder outside is reached twice, through game/out and through external, and its files are
  // read both times, as it lies outside the folder scanned.
  ASSERT_EQ(symlink(dir.file("outside").c_str(), (roms + "/game/out").c_str()), 0);
  ASSERT_EQ(symlink(dir.file("outside").c_str(), (roms + "/external").c_str()), 0);
  ASSERT_EQ(symlink("..", (roms + "/game/sub/up").c_str()), 0);             // a loop
  ASSERT_EQ(symlink(roms.c_str(), dir.file("outside/more/back").c_str()), 0);  // leaves and comes back
  ASSERT_EQ(symlink("self", (roms + "/game/self").c_str()), 0);              // a link to itself
  ASSERT_EQ(symlink("missing.bin", (roms + "/game/dangling.bin").c_str()), 0);
  make_dirs(roms + "/other");
  dir.write("roms/other/fox.bin", k_fox);
  // This link is not followed: other is already scanned as a game of its own.
  ASSERT_EQ(symlink("../other", (roms + "/game/alias").c_str()), 0);  // another game's folder

  testing::Loaded loaded = load_file(roms);
  EXPECT_EQ(loaded.result, 0);
  // Each link is reported under the path that led to it, in name order, so back appears twice. The
  // closing count is only 1: links that loop or lead back are reported but not counted as
  // unreadable, unlike the dangling one.
  EXPECT_EQ(loaded.messages,
            "Warning: " + roms + "/external/more/back skipped: it leads to a folder it is in\n"
            "Warning: " + roms + "/game/alias skipped: it leads back into the folder scanned\n"
            "Warning: " + roms + "/game/dangling.bin skipped: No such file or directory\n"
            "Warning: " + roms + "/game/out/more/back skipped: it leads to a folder it is in\n"
            "Warning: " + roms + "/game/self skipped: Too many levels of symbolic links\n"
            "Warning: " + roms + "/game/sub/up skipped: it leads to a folder it is in\n"
            "Warning: 1 entries could not be read; they are missing from the result.\n");
  EXPECT_EQ(dump_dat(loaded.dat),
            "game external|external||||0\n"
            "  rom fox.bin||" + k_fox_rom + "\n"
            "  rom more/abc.bin||" + k_abc_rom + "\n"
            "game game|game||||0\n"
            "  rom a.bin||" + k_abc_rom + "\n"
            "  rom linked.bin||" + k_fox_rom + "\n"
            "  rom out/fox.bin||" + k_fox_rom + "\n"
            "  rom out/more/abc.bin||" + k_abc_rom + "\n"
            "game other|other||||0\n"
            "  rom fox.bin||" + k_fox_rom + "\n");
}

// A stored member's byte changed in place: the zip's own CRC no longer holds.
TEST(RomFolderReader, ADamagedMemberIsReportedAndKeepsTheCrcOfItsBytes) {
  testing::TempDir dir;
  const std::string roms = dir.file("roms");
  make_dirs(roms);
  make_dirs(dir.file("src"));
  dir.write("src/fox.bin", k_fox);
  dir.write("src/abc.bin", k_abc);
  // Without compression the text of fox.bin stands as it is in the archive, which the search for
  // quick below needs.
  ASSERT_TRUE(shell("cd '" + dir.file("src") + "' && bsdtar --format zip --options zip:compression=store -cf '" +
                    roms + "/game.zip' abc.bin fox.bin"));
  std::string zip = testing::read_file(roms + "/game.zip");
  const size_t at = zip.find("quick");
  ASSERT_NE(at, std::string::npos);
  // One letter for another keeps all sizes and offsets, so only the stored CRC no longer fits.
  zip[at] = 'Q';
  testing::write_file(roms + "/game.zip", zip);

  testing::Loaded loaded = load_file(roms);
  EXPECT_EQ(loaded.result, 0);
  const std::string changed = crc_of("The Quick brown fox jumps over the lazy dog");
  // The damaged member stays in the result, so no closing line about missing entries follows this
  // warning.
  EXPECT_EQ(loaded.messages, "Warning: " + roms + "/game.zip: fox.bin is damaged (its archive says CRC 414fa339, its "
                                                  "bytes give " + changed + ")\n");
  EXPECT_EQ(dump_dat(loaded.dat), "game game|game||||0\n  rom abc.bin||" + k_abc_rom + "\n  rom fox.bin||43|" +
                                      changed + "\n");
}

TEST(RomFolderReader, UnreadableEntriesAreSkippedAndTheScanGoesOn) {
  testing::TempDir dir;
  const std::string roms = dir.file("roms");
  make_dirs(roms + "/game");
  make_dirs(dir.file("src"));
  dir.write("src/abc.bin", k_abc);
  dir.write("src/fox.bin", k_fox);
  const std::string src = dir.file("src");
  ASSERT_TRUE(shell("cd '" + src + "' && bsdtar --format zip -cf '" + roms + "/whole.zip' abc.bin fox.bin"));
  const std::string whole = testing::read_file(roms + "/whole.zip");
  testing::write_file(roms + "/cut.zip", whole.substr(0, whole.size() / 2));
  ASSERT_TRUE(shell("cd '" + src + "' && bsdtar --format 7zip -cf '" + roms + "/cut.7z' abc.bin fox.bin"));
  const std::string seven = testing::read_file(roms + "/cut.7z");
  // A 7z archive keeps its index at the end, so losing 20 bytes there is enough to make the whole
  // archive unreadable.
  testing::write_file(roms + "/cut.7z", seven.substr(0, seven.size() - 20));
  testing::write_file(roms + "/bad.gz", std::string("\x1f\x8b\x08", 3) + "not gzip at all");
  // The member's name can be read without the passphrase, so the warning names abc.bin and the
  // game remains, without roms.
  ASSERT_TRUE(shell("cd '" + src + "' && bsdtar --format zip --options zip:encryption=zipcrypt --passphrase secret "
                    "-cf '" + roms + "/locked.zip' abc.bin"));
  dir.write("roms/game/a.bin", k_abc);
  ASSERT_EQ(symlink("nowhere", (roms + "/game/gone.bin").c_str()), 0);

  testing::Loaded loaded = load_file(roms);
  EXPECT_EQ(loaded.result, 0);
  const std::string& m = loaded.messages;
  EXPECT_TRUE(m.starts_with("Warning: " + roms + "/bad.gz skipped: damaged compressed stream header\n")) << m;
  EXPECT_NE(m.find("Warning: " + roms + "/cut.7z skipped: "), std::string::npos) << m;
  EXPECT_NE(m.find("Warning: " + roms + "/cut.zip skipped: "), std::string::npos) << m;
  EXPECT_NE(m.find("Warning: " + roms + "/game/gone.bin skipped: No such file or directory\n"), std::string::npos)
      << m;
  EXPECT_NE(m.find("Warning: " + roms + "/locked.zip/abc.bin skipped: "), std::string::npos) << m;
  EXPECT_TRUE(m.ends_with("Warning: 5 entries could not be read; they are missing from the result.\n")) << m;
  // Five warnings and the closing line; any further message would change this number.
  EXPECT_EQ(std::count(m.begin(), m.end(), '\n'), 6) << m;
  // The cut archives and bad.gz leave no game behind, while locked.zip could be opened and leaves
  // an empty one. The game whole, last in name order, shows that the scan went on after the
  // failures.
  EXPECT_EQ(dump_dat(loaded.dat),
            "game game|game||||0\n  rom a.bin||" + k_abc_rom + "\n"
            "game locked|locked||||0\n"
            "game whole|whole||||0\n  rom abc.bin||" + k_abc_rom + "\n  rom fox.bin||" + k_fox_rom + "\n");
}

TEST(RomFolderReader, AGameFilterScansOnlyThatGame) {
  testing::TempDir dir;
  const std::string roms = dir.file("roms");
  make_dirs(roms + "/pacman");
  make_dirs(roms + "/galaga");
  dir.write("roms/pacman/a.bin", k_abc);
  dir.write("roms/galaga/a.bin", k_fox);
  dir.write("roms/mspacman.zip", "not a zip, a loose file");
  // This archive shares its game name with the folder pacman and fails when read, so the messages
  // tell whether it was opened.
  testing::write_file(roms + "/pacman.zip", std::string("PK\x03\x04", 4) + "damaged");  // same game name
  LoadOptions options;
  options.game_filter = "galaga";
  testing::Loaded loaded = load_file(roms, options);
  EXPECT_EQ(loaded.result, 0);
  // An empty text shows that the damaged pacman.zip was not read under this filter.
  EXPECT_EQ(loaded.messages, "");
  EXPECT_EQ(dump_dat(loaded.dat), "game galaga|galaga||||0\n  rom a.bin||" + k_fox_rom + "\n");
  options.game_filter = "pacman";
  // Asking for clones does not widen the choice here: mspacman.zip stays out.
  options.clones = 1;
  loaded = load_file(roms, options);
  EXPECT_EQ(loaded.result, 0);
  EXPECT_TRUE(loaded.messages.starts_with("Warning: " + roms + "/pacman.zip skipped: ")) << loaded.messages;
  EXPECT_TRUE(loaded.messages.ends_with(
      "\nWarning: 1 entries could not be read; they are missing from the result.\n"))
      << loaded.messages;
  EXPECT_EQ(std::count(loaded.messages.begin(), loaded.messages.end(), '\n'), 2);
  // The failed archive does not take the folder's rom with it, and the shared name gives one game.
  EXPECT_EQ(dump_dat(loaded.dat), "game pacman|pacman||||0\n  rom a.bin||" + k_abc_rom + "\n");
}

TEST(RomFolderReader, AFolderThatCannotBeListedIsAnOpenError) {
  testing::TempDir dir;
  make_dirs(dir.file("roms"));
  // identified as a folder, then gone before the scan
  DatFile dat;
  Console out;
  identify_dat(dat, dir.file("roms"), out);
  // Confirms that the folder was identified, so the error below comes from the scan.
  ASSERT_EQ(dat.format->flags, 0x40fu);
  // This call deletes a folder only when it is empty, as roms is here.
  std::filesystem::remove(dir.file("roms"));
  EXPECT_EQ(load_dat(dat, LoadOptions{}, out), 1);
  EXPECT_EQ(out.text(), "Error opening " + dir.file("roms") + "\n");
  // The system's reason is kept apart from the message and carries the program's name.
  EXPECT_EQ(out.reasons(), "quern: " + dir.file("roms") + ": No such file or directory\n");
}

// Only the registry's folder format takes folders: without it a folder is
// what it was before, a path that cannot be opened as a datfile.
TEST(RomFolderReader, AFolderIsAnOpenErrorToARegistryThatReadsNoFolders) {
  testing::TempDir dir;
  make_dirs(dir.file("roms"));
  std::vector<DatFormat> files_only;
  for (const DatFormat& format : format_registry()) {
    // The folder format is picked out by its load function, not by its description.
    if (format.read.one_pass != load_rom_folder) files_only.push_back(format);
  }
  // Exactly one format must have been left out; otherwise the checks below would say nothing about
  // a registry without folders.
  ASSERT_EQ(files_only.size() + 1, format_registry().size());
  DatFile dat;
  Console out;
  identify_dat(dat, dir.file("roms"), files_only, out);
  // format can still be followed after a failed identification; its flags are then 0.
  EXPECT_EQ(dat.format->flags, 0u);
  EXPECT_EQ(out.text(), "Error opening " + dir.file("roms") + "\n");
  Console all;
  // The same dat is identified again, now against the full registry, and the new result replaces
  // the failed one.
  identify_dat(dat, dir.file("roms"), all);
  EXPECT_EQ(all.text(), "");
  EXPECT_EQ(dat.format->description, "ROM folder");
  EXPECT_TRUE(dat.rom_folder);
  // The folder format has no save function, so it serves for reading only.
  EXPECT_EQ(dat.format->save, nullptr);
}

}  // namespace
}  // namespace quern
