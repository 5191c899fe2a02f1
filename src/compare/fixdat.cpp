// The fixdat: a Logiqx datfile of what the first datfile lacks against the
// second, in the second's values. A game the first lacks goes whole; a game
// both have goes with the ROMs and disks the first lacks or holds with
// another size, CRC or SHA1. A ROM the second marks nodump can be fetched
// from nowhere, so it is never missing, and a game left with nothing to
// fetch is not written. Parent links are kept only to games written too, so
// the fixdat reads back without invalid parents.
#include <algorithm>
#include <filesystem>

#include "compare/report.h"
#include "dat/output_file.h"
#include "dat/text.h"
#include "dat/threads.h"
#include "writers/game_formatting.h"
#include "writers/save_messages.h"
#include "writers/xml_text.h"

namespace quern {

namespace {

bool is_nodump(const DatFile& dat, RecordIndex rom) {
  return static_cast<size_t>(rom) < dat.rom_details.size() && dat.rom_details[static_cast<size_t>(rom)].status == "nodump";
}

bool disk_is_nodump(const DatFile& dat, RecordIndex disk) { return dat.disks[static_cast<size_t>(disk)].status == "nodump"; }

// What the fixdat takes of the second datfile: whole games, and ROMs and
// disks of the others, marked by index.
struct Wanted {
  explicit Wanted(const DatFile& dat)
      : game(dat.games.size(), 0), whole(dat.games.size(), 0), rom(dat.roms.size(), 0), disk(dat.disks.size(), 0) {}
  std::vector<char> game;   // something of it is written
  std::vector<char> whole;  // written whole
  std::vector<char> rom;
  std::vector<char> disk;
};

void want_item(Wanted& wanted, const DatFile& second, const Difference& d, bool is_disk) {
  if (d.item2 == k_none || d.game2 == k_none) return;
  if (is_disk ? disk_is_nodump(second, d.item2) : is_nodump(second, d.item2)) return;
  (is_disk ? wanted.disk : wanted.rom)[static_cast<size_t>(d.item2)] = 1;
  wanted.game[static_cast<size_t>(d.game2)] = 1;
}

void want_game(Wanted& wanted, const DatFile& second, RecordIndex game) {
  const GameRecord& record = second.games[static_cast<size_t>(game)];
  bool any = false;
  for (RecordIndex i = record.roms; i != k_none; i = second.roms[static_cast<size_t>(i)].next) {
    if (!is_nodump(second, i)) {
      wanted.rom[static_cast<size_t>(i)] = 1;
      any = true;
    }
  }
  for_each_disk(second, record, [&](const DiskRecord& disk) {
    if (disk.status != "nodump") any = true;
  });
  if (any) {
    wanted.game[static_cast<size_t>(game)] = 1;
    wanted.whole[static_cast<size_t>(game)] = 1;
  }
}

Wanted find_wanted(const DatFile& second, const ComparisonReport& report) {
  Wanted wanted(second);
  for (const Difference& d : report.differences) {
    switch (d.kind) {
      case DifferenceKind::game_missing:
        if (d.holder == Side::second) want_game(wanted, second, d.game2);
        break;
      case DifferenceKind::game_renamed:
        want_game(wanted, second, d.game2);
        break;
      case DifferenceKind::rom_missing:
        if (d.holder == Side::second) want_item(wanted, second, d, false);
        break;
      case DifferenceKind::renamed:
      case DifferenceKind::size:
      case DifferenceKind::crc:
      case DifferenceKind::sha1:
        want_item(wanted, second, d, false);
        break;
      case DifferenceKind::disk_missing:
        if (d.holder == Side::second) want_item(wanted, second, d, true);
        break;
      case DifferenceKind::disk_sha1:
        want_item(wanted, second, d, true);
        break;
      default:
        break;
    }
  }
  return wanted;
}

// Whether a game of this name is written; the second's games are sorted by name.
bool written(const DatFile& second, const Wanted& wanted, std::string_view name) {
  if (name.empty()) return false;
  auto at = std::partition_point(second.games.begin(), second.games.end(),
                                 [name](const GameRecord& game) { return game.name.compare(name) < 0; });
  for (; at != second.games.end() && at->name == name; ++at) {
    if (wanted.game[static_cast<size_t>(at - second.games.begin())] != 0) return true;
  }
  return false;
}

void write_game(XmlOut& out, const DatFile& dat, const Wanted& wanted, size_t index) {
  const GameRecord& game = dat.games[index];
  const bool whole = wanted.whole[index] != 0;
  out.put("\t<game");
  out.attribute("name", game.name);
  if (written(dat, wanted, game.cloneof.view())) out.attribute("cloneof", game.cloneof);
  if (written(dat, wanted, game.romof.view())) out.attribute("romof", game.romof);
  if (whole) out.attribute("sampleof", game.sampleof);
  if ((game.flags & GAME_DEVICE) != 0) {
    out.put(" isdevice=\"yes\"");
  } else if ((game.flags & GAME_RESOURCE) != 0) {
    out.put(" isbios=\"yes\"");
  }
  out.put(">\n");
  out.element("\t\t", "description", game.description);
  if (whole && game.details != k_none) {
    const GameDetails& details = dat.game_details[static_cast<size_t>(game.details)];
    out.element("\t\t", "year", details.year);
    out.element("\t\t", "manufacturer", details.manufacturer);
  }
  for (RecordIndex i = game.roms; i != k_none; i = dat.roms[static_cast<size_t>(i)].next) {
    if (wanted.rom[static_cast<size_t>(i)] == 0) continue;
    const RomRecord& rom = dat.roms[static_cast<size_t>(i)];
    out.put("\t\t<rom");
    out.attribute("name", rom.name);
    out.attribute("merge", rom.merge);
    out.attribute("size", rom.size);
    out.attribute("crc", rom.crc);
    if (static_cast<size_t>(i) < dat.rom_details.size()) {
      const RomDetails& more = dat.rom_details[static_cast<size_t>(i)];
      out.attribute("md5", more.md5);
      out.attribute("sha1", more.sha1);
      out.attribute("status", more.status);
    }
    out.put("/>\n");
  }
  if (game.details != k_none) {
    for (RecordIndex i = dat.game_details[static_cast<size_t>(game.details)].disks; i != k_none;
         i = dat.disks[static_cast<size_t>(i)].next) {
      const DiskRecord& disk = dat.disks[static_cast<size_t>(i)];
      if (whole ? disk.status == "nodump" : wanted.disk[static_cast<size_t>(i)] == 0) continue;
      out.put("\t\t<disk");
      out.attribute("name", disk.name);
      out.attribute("merge", disk.merge);
      out.attribute("md5", disk.md5);
      out.attribute("sha1", disk.sha1);
      out.attribute("status", disk.status);
      out.put("/>\n");
    }
  }
  if (whole) {
    for_each_sample(dat, game, [&](const SampleRecord& sample) {
      out.put("\t\t<sample");
      out.attribute("name", sample.name);
      out.put("/>\n");
    });
  }
  out.put("\t</game>\n");
}

}  // namespace

int write_fixdat(const DatFile& first, const DatFile& second, const ComparisonReport& report,
                 const std::string& path, Console& out) {
  OutputFile file;
  if (!file.open(path, "w", {first.path, second.path}, out)) {
    return 1;
  }
  print_progress(path, "w", "Logiqx XML", out);
  const Wanted wanted = find_wanted(second, report);
  XmlOut xml(file.buffer());
  xml.put(k_prologue);
  xml.put("\t<header>\n");
  std::string_view folder_less = second.path;
  while (folder_less.size() > 1 && folder_less.back() == '/') folder_less.remove_suffix(1);  // a folder named "roms/"
  xml.element("\t\t", "name", cat("fixdat ", std::filesystem::path(folder_less).stem().string()));
  xml.element("\t\t", "description", cat("Missing in ", first.path, " against ", second.path));
  xml.put("\t</header>\n");
  // the games in ranges on every thread, written in order
  const FormatPlan plan = plan_formatting(second.games.size(), worker_threads());
  std::vector<int> replaced(std::max(plan.threads, 1u), 0);
  format_ranges(file, second.games.size(), plan, [&](TextSink& sink, size_t begin, size_t end, unsigned worker) {
    XmlOut games(sink.buffer());
    for (size_t i = begin; i < end; ++i) {
      if (wanted.game[i] == 0) continue;
      write_game(games, second, wanted, i);
      sink.flush_if_full();
    }
    replaced[worker] += games.replaced();
  });
  xml.put("</datafile>\n");
  const bool closed = file.close();
  int texts_replaced = xml.replaced();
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
