// Logiqx XML output, UTF-8. Texts read from the line-based formats are
// bytes of no stated encoding: valid UTF-8 passes, any other byte is taken
// as Windows-1252. Characters XML 1.0 cannot hold become U+FFFD, and each
// text that held one is counted for the warning.
#include <filesystem>
#include <string>
#include <string_view>

#include "dat/encoding.h"
#include "dat/header_fields.h"
#include "dat/output_file.h"
#include "dat/text.h"
#include "dat/threads.h"
#include "writers/game_formatting.h"
#include "writers/save_messages.h"
#include "writers/writers.h"

namespace quern {

namespace {

constexpr std::string_view k_prologue =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
    "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
    "<datafile>\n";

constexpr std::string_view k_replacement = "\xef\xbf\xbd";

// Where a value goes: an attribute value also keeps its tabs and line
// feeds only as character references, since a parser turns the raw ones
// into spaces.
enum class Place { text, attribute };

// Bytes that go out as they are, and need no look at their neighbours.
inline bool is_plain(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '&' && c != '<' && c != '>' && c != '"';
}

class XmlOut {
 public:
  explicit XmlOut(std::string& out) : m_out(out) {}

  void put(std::string_view text) { m_out.append(text); }

  // value escaped and transcoded; counted when something was replaced
  void value(std::string_view value, Place place) {
    bool replaced = false;
    size_t i = 0;
    while (i < value.size()) {
      size_t run = i;
      while (run < value.size() && is_plain(static_cast<unsigned char>(value[run]))) ++run;
      m_out.append(value.data() + i, run - i);
      i = run;
      if (i == value.size()) break;
      const auto c = static_cast<unsigned char>(value[i]);
      if (c < 0x80) {
        ascii(static_cast<char>(c), place, replaced);
        ++i;
        continue;
      }
      uint32_t character = 0;
      size_t length = utf8_char(value, i, character);
      if (length == 0) {
        append_utf8(m_out, windows_1252_char(c));
        ++i;
      } else if (is_xml_char(character)) {
        m_out.append(value.data() + i, length);
        i += length;
      } else {
        m_out.append(k_replacement);
        replaced = true;
        i += length;
      }
    }
    if (replaced) ++m_replaced;
  }

  // ` key="value"`, only for a value that is not empty
  void attribute(std::string_view key, std::string_view text) {
    if (text.empty()) return;
    m_out.push_back(' ');
    m_out.append(key);
    m_out.append("=\"");
    value(text, Place::attribute);
    m_out.push_back('"');
  }

  // `<key>text</key>` on a line of its own at the indent, only for text that is not empty
  void element(std::string_view indent, std::string_view key, std::string_view text) {
    if (text.empty()) return;
    append_text(m_out, indent, '<', key, '>');
    value(text, Place::text);
    append_text(m_out, "</", key, ">\n");
  }

  int replaced() const { return m_replaced; }

 private:
  void ascii(char c, Place place, bool& replaced) {
    switch (c) {
      case '&':
        m_out.append("&amp;");
        break;
      case '<':
        m_out.append("&lt;");
        break;
      case '>':
        m_out.append("&gt;");
        break;
      case '"':
        m_out.append("&quot;");
        break;
      case '\r':
        m_out.append("&#13;");  // a parser reads a raw one as a line feed
        break;
      case '\t':
        m_out.append(place == Place::attribute ? std::string_view("&#9;") : std::string_view("\t"));
        break;
      case '\n':
        m_out.append(place == Place::attribute ? std::string_view("&#10;") : std::string_view("\n"));
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          m_out.append(k_replacement);
          replaced = true;
        } else {
          m_out.push_back(c);  // DEL
        }
    }
  }

  std::string& m_out;
  int m_replaced = 0;
};

void write_header(XmlOut& out, const DatFile& dat) {
  out.put("\t<header>\n");
  if (!dat.header.empty()) {
    for (const HeaderField& field : dat.header) {
      out.element("\t\t", field.name, field.text);
    }
  } else {
    const std::string stem = std::filesystem::path(dat.path).stem().string();
    out.element("\t\t", "name", stem);
    out.element("\t\t", "description", stem);
  }
  if (!dat.header_settings.empty()) {
    out.put("\t\t<clrmamepro");
    for (std::string_view name : k_header_settings) out.attribute(name, header_text(dat.header_settings, name));
    out.put("/>\n");
  }
  out.put("\t</header>\n");
}

struct Counters {
  int replaced = 0;  // texts that held a character XML cannot hold
  Counters& operator+=(const Counters& other) {
    replaced += other.replaced;
    return *this;
  }
};

// A game of many ROMs is handed on line by line, not held whole.
void write_game(XmlOut& out, const DatFile& dat, const GameRecord& game, TextSink& sink) {
  out.put("\t<game");
  out.attribute("name", game.name);
  out.attribute("cloneof", game.cloneof);
  out.attribute("romof", game.romof);
  out.attribute("sampleof", game.sampleof);
  if ((game.flags & GAME_DEVICE) != 0) {
    out.put(" isdevice=\"yes\"");
  } else if ((game.flags & GAME_RESOURCE) != 0) {
    out.put(" isbios=\"yes\"");
  }
  out.put(">\n");
  out.element("\t\t", "description", game.description);
  const GameDetails* details = game.details != k_none ? &dat.game_details[static_cast<size_t>(game.details)] : nullptr;
  if (details != nullptr) {
    out.element("\t\t", "year", details->year);
    out.element("\t\t", "manufacturer", details->manufacturer);
  }
  const bool hashes = !dat.rom_details.empty();
  for (RecordIndex i = game.roms; i != k_none; i = dat.roms[static_cast<size_t>(i)].next) {
    const RomRecord& rom = dat.roms[static_cast<size_t>(i)];
    out.put("\t\t<rom");
    out.attribute("name", rom.name);
    out.attribute("merge", rom.merge);
    out.attribute("size", rom.size);
    out.attribute("crc", rom.crc);
    if (hashes && static_cast<size_t>(i) < dat.rom_details.size()) {
      const RomDetails& more = dat.rom_details[static_cast<size_t>(i)];
      out.attribute("md5", more.md5);
      out.attribute("sha1", more.sha1);
      out.attribute("status", more.status);
    }
    out.put("/>\n");
    sink.flush_if_full();
  }
  for_each_disk(dat, game, [&](const DiskRecord& disk) {
    out.put("\t\t<disk");
    out.attribute("name", disk.name);
    out.attribute("merge", disk.merge);
    out.attribute("md5", disk.md5);
    out.attribute("sha1", disk.sha1);
    out.attribute("status", disk.status);
    out.put("/>\n");
  });
  for_each_sample(dat, game, [&](const SampleRecord& sample) {
    out.put("\t\t<sample");
    out.attribute("name", sample.name);
    out.put("/>\n");
  });
  out.put("\t</game>\n");
}

}  // namespace

int save_xml(const DatFile& dat, const std::string& path, std::string_view mode, Console& out) {
  OutputFile file;
  if (!file.open(path, mode, {dat.path}, out)) {
    return 1;
  }
  print_progress(path, mode, "Logiqx XML", out);
  XmlOut xml(file.buffer());
  xml.put(k_prologue);
  write_header(xml, dat);
  const int replaced =
      xml.replaced() + format_games<Counters>(file, dat, plan_formatting(dat.games.size(), worker_threads()),
                                              [&](TextSink& sink, const GameRecord& game, Counters& counters) {
                                                XmlOut games(sink.buffer());
                                                write_game(games, dat, game, sink);
                                                counters.replaced += games.replaced();
                                              })
                           .replaced;
  xml.put("</datafile>\n");
  bool written = file.close();
  if (replaced > 0) {
    out.print(cat("\nWarnings:\n\n", 1, ") ", replaced,
                  " texts held characters that XML cannot represent; they were replaced.\n"));
  }
  return print_save_result(written, path, out);
}

}  // namespace quern
