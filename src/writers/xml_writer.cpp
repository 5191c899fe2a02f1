// Logiqx XML output, UTF-8. Texts read from the line-based formats are
// bytes of no stated encoding: valid UTF-8 passes, any other byte is taken
// as Windows-1252. Characters XML 1.0 cannot hold become U+FFFD, and each
// text that held one is counted for the warning.
#include <string>
#include <string_view>

#include "dat/header_fields.h"
#include "dat/output_file.h"
#include "dat/text.h"
#include "parallel/thread_pool.h"
#include "parallel/ordered_output.h"
#include "writers/save_messages.h"
#include "writers/xml_entries.h"
#include "writers/writers.h"

namespace quern {

namespace {

void write_header(XmlOut& out, const DatFile& dat) {
  out.put("\t<header>\n");
  if (!dat.header.empty()) {
    for (const HeaderField& field : dat.header) {
      out.element("\t\t", field.name, field.text);
    }
  } else {
    const std::string stem = datfile_stem(dat.path);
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
  for (RecordIndex i = game.roms; i != k_none; i = dat.roms[static_cast<size_t>(i)].next) {
    put_rom(out, dat, i);
    sink.flush_if_full();
  }
  for_each_disk(dat, game, [&](const DiskRecord& disk) { put_disk(out, disk); });
  for_each_sample(dat, game, [&](const SampleRecord& sample) { put_sample(out, sample); });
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
  return print_save_result(written, file.error(), path, out);
}

}  // namespace quern
