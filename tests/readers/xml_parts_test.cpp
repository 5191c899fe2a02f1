// An XML datfile read in parts gives exactly what one parse gives: the same
// records in the same order, the same counters, details, header and
// messages, wherever the cuts fall; and a document that is not
// well-formed gives one parse's message, line and column included.
#include "readers/xml_parts.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dat/dat_format.h"
#include "dat/text.h"
#include "formats/identify.h"
#include "readers/loader.h"
#include "test_support.h"

namespace quern {
namespace {

using testing::TempDir;

// After a text that is not well-formed only the result and the messages
// count: nothing reads the records.
std::string state_of(const DatFile& dat, int result, const std::string& messages) {
  if (messages.find("Error reading ") != std::string::npos) return cat("result ", result, "\n", messages);
  return testing::loaded_state(dat, result, messages) + testing::dump_details(dat) + "disks " +
         std::to_string(dat.disk_count) + "\n";
}

std::string in_one_parse(const std::string& path) {
  DatFile dat;
  Console out;
  identify_dat(dat, path, out);
  if (dat.format->flags == 0) return "not identified";
  LoadOptions options;
  options.threads = 1;
  const int result = load_dat(dat, options, out);
  return state_of(dat, result, out.text() + out.reasons());
}

// The state after reading path in at most count parts; split tells whether
// it was read in parts at all.
std::string in_parts(const std::string& path, unsigned count, XmlPartsRead& read, bool& split) {
  DatFile dat;
  Console out;
  identify_dat(dat, path, out);
  if (dat.format->flags == 0) return "not identified";
  int result = 0;
  split = load_xml_parts(dat, {}, out, count, result, &read);
  if (!split) {
    // as the reader does then: the file is parsed whole
    LoadOptions options;
    options.threads = 1;
    result = load_dat(dat, options, out);
  }
  return state_of(dat, result, out.text() + out.reasons());
}

// The same, read as a stream is, in pieces of about piece_bytes.
std::string in_pieces(const std::string& path, size_t piece_bytes, XmlPartsRead& read) {
  DatFile dat;
  Console out;
  identify_dat(dat, path, out);
  if (dat.format->flags == 0) return "not identified";
  int result = 0;
  if (!load_xml_stream(dat, {}, out, 3, piece_bytes, result, &read)) return "not read";
  return state_of(dat, result, out.text() + out.reasons());
}

// Entries of both dialects with every shape that makes a cut matter: what
// a cut looks for (a line that starts with an entry's tag) inside
// comments, CDATA sections, processing instructions and nested elements
// at the root's level and below; entities of the internal subset in texts
// and attributes; a declared default status; CR LF line ends; headers
// anywhere; attribute values across lines.
std::string random_xml(std::mt19937& random, int entries, bool mame, bool latin1 = false) {
  auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  const std::string end = chance(30) ? "\r\n" : "\n";
  const std::string root = mame ? "mame" : "datafile";
  const std::string entry = mame ? "machine" : "game";
  std::string text = std::string("<?xml version=\"1.0\"") + (latin1 ? " encoding=\"ISO-8859-1\"" : "") + "?>" + end;
  text += "<!DOCTYPE " + root + " [" + end;
  text += "<!ELEMENT " + root + " ANY>" + end;
  text += "<!ATTLIST rom status (baddump|nodump|good) \"good\">" + end;
  text += "<!ATTLIST disk status (baddump|nodump|good) \"nodump\">" + end;
  text += "<!ENTITY maker \"Konami &amp; Co\">" + end;
  text += "<!ENTITY year \"19&decade;4\">" + end;
  text += "<!ENTITY decade \"8\">" + end;
  text += "<!-- <" + entry + " name=\"in the subset\"> -->" + end;
  text += "]>" + end;
  text += "<" + root + " build=\"0.1\">" + end;
  const std::string tags[] = {"<" + entry, "<game", "<machine"};
  for (int i = 0; i < entries; ++i) {
    const std::string name = cat("g", i % 53);
    const std::string& tag = tags[random() % 3];
    if (chance(6)) text += "\t<!--" + end + "\t" + tag + " name=\"commented\">" + end + "\t-->" + end;
    if (chance(4)) text += "<![CDATA[" + end + tag + " name=\"cdata\">" + end + "]]>" + end;
    if (chance(4)) text += "<?note" + end + "  " + tag + " name=\"pi\"?>" + end;
    if (chance(3) && !mame) {
      text += "\t<header>" + end + "\t\t<name>Set " + std::to_string(i) + "</name>" + end;
      if (chance(50)) text += "\t\t<author>&maker;</author>" + end;
      text += "\t</header>" + end;
    }
    text += "\t" + tag + " name=\"" + name + "\"";
    if (chance(30)) text += " cloneof=\"g" + std::to_string(random() % 53) + "\"";
    if (chance(15)) text += " romof=\"" + std::string(chance(50) ? "neogeo" : "g1") + "\"";
    if (chance(10)) text += " sampleof=\"s" + std::to_string(i % 5) + "\"";
    if (chance(10)) text += chance(50) ? " isbios=\"yes\"" : " isdevice=\"yes\"";
    if (chance(5)) text += end + "\t\tdescription=\"an attribute" + end + "&lt;" + tag.substr(1) + " across lines\"";
    if (chance(3)) {
      text += "/>" + end;
      continue;
    }
    text += ">" + end;
    if (!chance(10)) {
      text += "\t\t<description>Game " + std::to_string(i) + (chance(30) ? " &maker;" : "") +
              (chance(20) ? " &#233;" : "") + (latin1 && chance(30) ? " \xe9" : "") + "</description>" + end;
    }
    if (chance(40)) text += "\t\t<year>&year;</year>" + end;
    if (chance(30)) text += "\t\t<manufacturer><![CDATA[A & B]]></manufacturer>" + end;
    const int roms = static_cast<int>(random() % 4);
    for (int r = 0; r < roms; ++r) {
      text += "\t\t<rom name=\"r" + std::to_string(r) + "\" size=\"00" + std::to_string(r * 512) + "\" crc=\"" +
              std::to_string(1000 + r) + "\" sha1=\"" + std::to_string(i * 7 + r) + "\"" +
              (chance(10) ? " status=\"baddump\"" : "") + (chance(10) ? " merge=\"m\"" : "") + "/>" + end;
    }
    if (chance(15)) text += "\t\t<disk name=\"d" + std::to_string(i) + "\" sha1=\"ab\"/>" + end;
    if (chance(15)) text += "\t\t<sample name=\"s" + std::to_string(i % 3) + ".wav\"/>" + end;
    if (chance(5)) text += "\t\t<device>" + end + tag + " name=\"nested\"/>" + end + "\t\t</device>" + end;
    if (chance(4)) text += "<!--" + end + tag + " name=\"inner comment\"> -->" + end;
    text += "\t</" + tag.substr(1) + ">" + end;
  }
  text += "</" + root + ">" + end;
  if (chance(30)) text += "<!-- the end -->" + end;
  return text;
}

TEST(XmlParts, RandomFilesLoadAsInOneParse) {
  std::mt19937 random(20270101);
  TempDir dir;
  int cut_badly = 0;
  int cut_well = 0;
  for (int file = 0; file < 40; ++file) {
    const std::string path = dir.write("random.xml", random_xml(random, 20 + file * 9, file % 2 == 0, file % 5 == 0));
    const std::string expected = in_one_parse(path);
    ASSERT_EQ(expected.find("Error reading "), std::string::npos) << expected;
    for (unsigned count : {2u, 3u, 5u, 8u, 13u, 40u}) {
      XmlPartsRead read;
      bool split = false;
      ASSERT_EQ(in_parts(path, count, read, split), expected) << "file " << file << ", " << count << " parts";
      if (read.parts < 2) continue;
      if (read.first_failed < read.parts) {
        ++cut_badly;
      } else {
        ++cut_well;
      }
    }
    for (size_t piece_bytes : {size_t{1}, size_t{200}, size_t{3000}, size_t{1} << 20}) {
      XmlPartsRead read;
      ASSERT_EQ(in_pieces(path, piece_bytes, read), expected) << "file " << file << ", pieces of " << piece_bytes;
      if (read.parts < 2) continue;
      if (read.first_failed < read.parts) {
        ++cut_badly;
      } else {
        ++cut_well;
      }
    }
  }
  // both ways were taken: parts that all parsed, and cuts found wrong
  EXPECT_GT(cut_well, 20);
  EXPECT_GT(cut_badly, 5);
}

// A fault in the first, a middle or the last part, or at the very end.
TEST(XmlParts, FaultsGiveTheMessageOfOneParse) {
  std::mt19937 random(7);
  TempDir dir;
  const std::string valid = random_xml(random, 200, true);
  struct Fault {
    const char* label;
    double where;  // of the file's length
    std::string at;
    std::string put;
  };
  const Fault faults[] = {
      {"duplicate attribute, first part", 0.05, "<rom ", "<rom name=\"x\" "},
      {"duplicate attribute, middle part", 0.5, "<rom ", "<rom name=\"x\" "},
      {"duplicate attribute, last part", 0.97, "<rom ", "<rom name=\"x\" "},
      {"undeclared entity, middle part", 0.5, "<description>", "<description>&nowhere;"},
      {"mismatched tag, last part", 0.9, "</machine>", "</machin>"},
      {"unclosed comment, middle part", 0.45, "\t<machine", "<!-- never closed\n\t<machine"},
      {"junk after the root", 1.0, "", "<machine name=\"late\"/>\n"},
      {"cut short", 0.8, "", ""},
  };
  for (const Fault& fault : faults) {
    std::string text = valid;
    const auto from = static_cast<size_t>(static_cast<double>(text.size()) * fault.where);
    if (fault.label == std::string("cut short")) {
      text.resize(from);
    } else if (fault.at.empty()) {
      text += fault.put;
    } else {
      const size_t at = text.find(fault.at, std::min(from, text.size() - 1));
      ASSERT_NE(at, std::string::npos) << fault.label;
      text.replace(at, fault.at.size(), fault.put);
    }
    const std::string path = dir.write("fault.xml", text);
    const std::string expected = in_one_parse(path);
    ASSERT_NE(expected.find("Error reading " + path + ": line "), std::string::npos) << fault.label;
    int read_on = 0;  // loads whose parts before the fault were kept
    for (unsigned count : {2u, 3u, 7u, 16u}) {
      XmlPartsRead read;
      bool split = false;
      EXPECT_EQ(in_parts(path, count, read, split), expected) << fault.label << ", " << count << " parts";
      if (split) ++read_on;
    }
    for (size_t piece_bytes : {size_t{1}, size_t{500}, size_t{4000}}) {
      XmlPartsRead read;
      EXPECT_EQ(in_pieces(path, piece_bytes, read), expected) << fault.label << ", pieces of " << piece_bytes;
      if (read.first_failed > 0) ++read_on;
    }
    if (fault.where > 0.3) {
      EXPECT_GT(read_on, 0) << fault.label;
    }
  }
}

// Files whose parts could not mean what they mean in the whole are read
// whole: entities that expand past what a part may, an encoding whose
// bytes are not ASCII, an empty root.
TEST(XmlParts, FilesThatCannotBeSplitSafelyAreReadWhole) {
  TempDir dir;
  std::string entries;
  for (int i = 0; i < 50; ++i) entries += "\t<game name=\"g" + std::to_string(i) + "\"><description>&e;</description></game>\n";
  const std::string tame = "<!DOCTYPE datafile [<!ENTITY e \"tame\">]>\n<datafile>\n" + entries + "</datafile>\n";
  const std::string wild = "<!DOCTYPE datafile [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
                           "<!ENTITY e \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n<datafile>\n" +
                           entries + "</datafile>\n";
  struct Case {
    const char* label;
    std::string text;
    bool split;
  };
  const Case cases[] = {
      {"entities that expand little", tame, true},
      {"an entity that expands much", wild, false},
      {"UTF-16 declared", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + tame, false},
      {"Windows-1252 declared", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n" + tame, false},
      {"UTF-8 declared", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + tame, true},
      {"an empty root", "<datafile/>\n", false},
      {"no root", "<!DOCTYPE datafile>\n<!-- nothing -->\n", false},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write("file.xml", c.text);
    XmlPartsRead read;
    bool split = false;
    const std::string expected = in_one_parse(path);
    EXPECT_EQ(in_parts(path, 4, read, split), expected) << c.label;
    EXPECT_EQ(split, c.split) << c.label;
    EXPECT_EQ(in_pieces(path, 100, read), expected) << c.label;
    EXPECT_EQ(read.parts > 1, c.split) << c.label;
  }
}

TEST(XmlParts, RealXmlDatfilesLoadAsInOneParse) {
  const std::string folder = testing::realdat_path("");
  std::vector<std::string> files;
  for (const std::string& name : folder.empty() ? std::vector<std::string>() : testing::listing(folder)) {
    DatFile dat;
    Console out;
    identify_dat(dat, folder + name, out);
    if (dat.format->description.find("XML") != std::string::npos) files.push_back(folder + name);
  }
  if (files.empty()) GTEST_SKIP() << testing::realdat_missing("an XML datfile");
  for (const std::string& path : files) {
    const std::string expected = in_one_parse(path);
    for (unsigned count : {2u, 3u, 8u, 15u}) {
      XmlPartsRead read;
      bool split = false;
      EXPECT_EQ(in_parts(path, count, read, split), expected) << path << ", " << count << " parts";
      EXPECT_TRUE(split) << path;
    }
    for (size_t piece_bytes : {size_t{1000}, size_t{30000}}) {
      XmlPartsRead read;
      EXPECT_EQ(in_pieces(path, piece_bytes, read), expected) << path << ", pieces of " << piece_bytes;
      EXPECT_GT(read.parts, 1u) << path;
    }
  }
}

// The program on a file big enough to be read in parts, and on the same
// bytes from a pipe and gzipped, which are read as they come: the same
// output and the same messages, the file's name aside.
TEST(XmlParts, PipesAndPackedFilesGiveWhatTheFileGives) {
  std::mt19937 random(26);
  TempDir dir;
  std::string text = random_xml(random, 16000, true);
  ASSERT_GT(text.size(), size_t{3} << 20);
  dir.write("big.xml", text);
  const testing::RunResult got = testing::run_shell(
      // named alike, since the output is named after its input
      "mkdir pipe packed && mkfifo pipe/big.xml && gzip -c big.xml > packed/big.xml && "
      "\"$QUERN\" -f LISTINFO -o plain.dat big.xml > plain.txt && "
      "QUERN_THREADS=1 \"$QUERN\" -f LISTINFO -o one.dat big.xml > one.txt && "
      "{ cat big.xml > pipe/big.xml & } && \"$QUERN\" -f LISTINFO -o piped.dat pipe/big.xml > piped.txt && "
      "\"$QUERN\" -f LISTINFO -o packed.dat packed/big.xml > packed.txt",
      dir.path());
  ASSERT_EQ(got.status, 0) << got.out << got.err << testing::read_file(dir.file("plain.txt"));
  const std::string plain = testing::read_file(dir.file("plain.dat"));
  auto messages = [&](const std::string& name, const std::string& input) {
    std::string printed = testing::read_file(dir.file(cat(name, ".txt")));
    for (const std::string& word : {input, cat(name, ".dat")}) {
      std::string kept;
      size_t from = 0;
      for (size_t at; (at = printed.find(word, from)) != std::string::npos; from = at + word.size()) {
        kept.append(printed, from, at - from).push_back('X');
      }
      printed = kept.append(printed, from);
    }
    return printed;
  };
  EXPECT_NE(plain.find("game ("), std::string::npos);
  for (const char* name : {"one", "piped", "packed"}) {
    EXPECT_EQ(testing::read_file(dir.file(cat(name, ".dat"))), plain) << name;
  }
  EXPECT_EQ(messages("one", "big.xml"), messages("plain", "big.xml"));
  EXPECT_EQ(messages("piped", "pipe/big.xml"), messages("plain", "big.xml"));
  EXPECT_EQ(messages("packed", "packed/big.xml"), messages("plain", "big.xml"));
}

}  // namespace
}  // namespace quern
