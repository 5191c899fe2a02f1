// The fixdat: a Logiqx datfile of what the first datfile lacks against the
// second, in the second's values. A game the first lacks goes whole; a game
// both have goes with the ROMs and disks the first lacks or holds with
// another size, CRC or SHA1. A ROM the second marks nodump can be fetched
// from nowhere, so it is never missing, and a game left with nothing to
// fetch is not written. Parent links are kept only to games written too, so
// the fixdat reads back without invalid parents.
#include <algorithm>

#include "compare/report.h"
#include "dat/output_file.h"
#include "dat/text.h"
#include "parallel/thread_pool.h"
#include "parallel/ordered_output.h"
#include "writers/save_messages.h"
#include "dat/header_fields.h"
#include "writers/xml_entries.h"

namespace quern {

namespace {

bool is_nodump(const DatFile& dat, RecordIndex rom) {
  return static_cast<size_t>(rom) < dat.rom_details.size() &&
         dat.rom_details[static_cast<size_t>(rom)].status == "nodump";
}

bool listed(std::span<const RecordIndex> sorted, RecordIndex index) {
  return std::binary_search(sorted.begin(), sorted.end(), index);
}

// Whether a game of this name is written; the fixdat's games lie in the
// second datfile's order, by name.
bool written(const DatFile& second, const std::vector<FixdatGame>& games, std::string_view name) {
  if (name.empty()) return false;
  auto at = std::partition_point(games.begin(), games.end(), [&](const FixdatGame& game) {
    return second.games[static_cast<size_t>(game.game)].name.compare(name) < 0;
  });
  return at != games.end() && second.games[static_cast<size_t>(at->game)].name == name;
}

void write_opening(XmlOut& out, const DatFile& dat, const std::vector<FixdatGame>& games, const FixdatGame& wanted) {
  const GameRecord& game = dat.games[static_cast<size_t>(wanted.game)];
  out.put("\t<game");
  out.attribute("name", game.name);
  if (written(dat, games, game.cloneof.view())) out.attribute("cloneof", game.cloneof);
  if (written(dat, games, game.romof.view())) out.attribute("romof", game.romof);
  if (wanted.whole) out.attribute("sampleof", game.sampleof);
  if ((game.flags & GAME_DEVICE) != 0) {
    out.put(" isdevice=\"yes\"");
  } else if ((game.flags & GAME_RESOURCE) != 0) {
    out.put(" isbios=\"yes\"");
  }
  out.put(">\n");
}

}  // namespace

bool fixdat_has_something(const DatFile& second, RecordIndex game) {
  const GameRecord& record = second.games[static_cast<size_t>(game)];
  for (RecordIndex i = record.roms; i != k_none; i = second.roms[static_cast<size_t>(i)].next) {
    if (!is_nodump(second, i)) return true;
  }
  bool any = false;
  for_each_disk(second, record, [&](const DiskRecord& disk) {
    if (disk.status != "nodump") any = true;
  });
  return any;
}

void append_fixdat_body(std::string& text, const DatFile& dat, RecordIndex index, std::span<const RecordIndex> roms,
                        std::span<const RecordIndex> disks, int& replaced, bool whole) {
  XmlOut out(text);
  const GameRecord& game = dat.games[static_cast<size_t>(index)];
  out.element("\t\t", "description", game.description);
  if (whole && game.details != k_none) {
    const GameDetails& details = dat.game_details[static_cast<size_t>(game.details)];
    out.element("\t\t", "year", details.year);
    out.element("\t\t", "manufacturer", details.manufacturer);
  }
  for (RecordIndex i = game.roms; i != k_none; i = dat.roms[static_cast<size_t>(i)].next) {
    if (whole ? is_nodump(dat, i) : !listed(roms, i)) continue;
    put_rom(out, dat, i);
  }
  if (game.details != k_none) {
    for (RecordIndex i = dat.game_details[static_cast<size_t>(game.details)].disks; i != k_none;
         i = dat.disks[static_cast<size_t>(i)].next) {
      const DiskRecord& disk = dat.disks[static_cast<size_t>(i)];
      if (whole ? disk.status == "nodump" : !listed(disks, i)) continue;
      put_disk(out, disk);
    }
  }
  if (whole) {
    for_each_sample(dat, game, [&](const SampleRecord& sample) { put_sample(out, sample); });
  }
  out.put("\t</game>\n");
  replaced += out.replaced();
}

int write_fixdat(const DatFile& first, const DatFile& second, const ComparisonReport& report,
                 const std::string& path, Console& out) {
  OutputFile file;
  if (!file.open(path, "w", {first.path, second.path}, out)) {
    return 1;
  }
  print_progress(path, "w", "Logiqx XML", out);
  XmlOut xml(file.buffer());
  xml.put(k_prologue);
  xml.put("\t<header>\n");
  xml.element("\t\t", "name", cat("fixdat ", datfile_stem(second.path)));
  xml.element("\t\t", "description", cat("Missing in ", first.path, " against ", second.path));
  xml.put("\t</header>\n");
  // the parts the first lacks were made during the walk; whole games are
  // made here, and the opening tags, which look for the parents, on every thread
  const std::vector<FixdatGame>& games = report.fixdat_games;
  const FormatPlan plan = plan_formatting(games.size(), worker_threads());
  std::vector<int> replaced(std::max(plan.threads, 1u), 0);
  format_ranges(file, games.size(), plan, [&](TextSink& sink, size_t begin, size_t end, unsigned worker) {
    XmlOut tags(sink.buffer());
    int whole_replaced = 0;
    for (size_t i = begin; i < end; ++i) {
      const FixdatGame& game = games[i];
      write_opening(tags, second, games, game);
      if (game.whole) {
        append_fixdat_body(sink.buffer(), second, game.game, {}, {}, whole_replaced, true);
      } else {
        sink.buffer().append(report.fixdat_texts[game.range], game.text_begin, game.text_end - game.text_begin);
      }
      sink.flush_if_full();
    }
    replaced[worker] += tags.replaced() + whole_replaced;
  });
  xml.put("</datafile>\n");
  const bool closed = file.close();
  int texts_replaced = report.replaced + xml.replaced();
  for (int count : replaced) texts_replaced += count;
  if (texts_replaced > 0) {
    out.print(cat("\nWarnings:\n\n", 1, ") ", texts_replaced,
                  " texts held characters that XML cannot represent; they were replaced.\n"));
  }
  if (!closed) {
    print_write_error(path, file.error(), out);
    return 1;
  }
  return 0;
}

}  // namespace quern
