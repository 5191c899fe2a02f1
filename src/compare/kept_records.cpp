// What a step of the walk keeps for the report and the fixdat, made while
// its games and ROMs are at hand on the walk's own thread: each new
// difference's report object, and the part of the second's game the first
// lacks.
#include <algorithm>

#include "compare/comparison.h"
#include "compare/report.h"

namespace quern {

namespace {

bool is_nodump(const DatFile& dat, RecordIndex rom) {
  return static_cast<size_t>(rom) < dat.rom_details.size() &&
         dat.rom_details[static_cast<size_t>(rom)].status == "nodump";
}

// The ROMs and disks of the second's game that the first lacks, from the
// differences of one pair of games.
void keep_fixdat_part(Comparison& c, size_t begin) {
  RangeRecords& kept = *c.kept;
  c.fixdat_roms.clear();
  c.fixdat_disks.clear();
  for (size_t at = begin; at < kept.differences.size(); ++at) {
    const Difference& d = kept.differences[at];
    switch (d.kind) {
      case DifferenceKind::rom_missing:
        if (d.holder != Side::second) break;
        [[fallthrough]];
      case DifferenceKind::renamed:
      case DifferenceKind::size:
      case DifferenceKind::crc:
      case DifferenceKind::sha1:
        if (d.item2 != k_none && !is_nodump(c.second, d.item2)) c.fixdat_roms.push_back(d.item2);
        break;
      case DifferenceKind::disk_missing:
        if (d.holder != Side::second) break;
        [[fallthrough]];
      case DifferenceKind::disk_sha1:
        if (d.item2 != k_none && c.second.disks[static_cast<size_t>(d.item2)].status != "nodump") {
          c.fixdat_disks.push_back(d.item2);
        }
        break;
      default:
        break;
    }
  }
  if (c.fixdat_roms.empty() && c.fixdat_disks.empty()) return;
  std::sort(c.fixdat_roms.begin(), c.fixdat_roms.end());
  std::sort(c.fixdat_disks.begin(), c.fixdat_disks.end());
  FixdatGame game{.game = c.game2, .whole = false, .range = c.range};
  game.text_begin = kept.fixdat_text.size();
  append_fixdat_body(kept.fixdat_text, c.second, c.game2, c.fixdat_roms, c.fixdat_disks, kept.replaced);
  game.text_end = kept.fixdat_text.size();
  kept.fixdat_games.push_back(game);
}

}  // namespace

void keep_step(Comparison& c, size_t begin, Step step) {
  RangeRecords& kept = *c.kept;
  if (step == Step::pair && kept.differences.size() - begin >= 2) {
    fold_rom_renames(c.first, c.second, kept.differences, begin);
  }
  if (step == Step::game_missing) {
    Difference& missing = kept.differences.back();
    const bool in_first = missing.holder == Side::first;
    const DatFile& dat = in_first ? c.first : c.second;
    const RecordIndex game = in_first ? missing.game1 : missing.game2;
    sum_roms(dat, dat.games[static_cast<size_t>(game)], missing);
    if (!in_first && c.wants_fixdat && fixdat_has_something(c.second, game)) {
      kept.fixdat_games.push_back(FixdatGame{.game = game, .whole = true, .range = c.range});
    }
  } else if (c.wants_fixdat) {
    keep_fixdat_part(c, begin);
  }
  if (c.wants_report_texts) {
    for (size_t at = begin; at < kept.differences.size(); ++at) {
      Difference& d = kept.differences[at];
      d.range = c.range;
      d.text_begin = kept.report_text.size();
      append_report_object(kept.report_text, c.first, c.second, d);
      d.text_end = kept.report_text.size();
    }
  }
}

}  // namespace quern
