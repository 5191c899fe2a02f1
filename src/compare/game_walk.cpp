// The walk over both datfiles' sorted games and the closing block of the
// difference log.
#include <iterator>

#include "compare/comparison.h"
#include "dat/dat_format.h"

namespace quern {

void Comparison::rom_missing(const GameRecord& game, const RomRecord& rom, const DatFile& own, const DatFile& other) {
  if ((own.format_flags & FORMAT_CRCS) != 0) {
    difference(game.name, ": ", rom.name, " [", rom.crc, "] missing in ", other.path, "\n");
  } else {
    difference(game.name, ": ", rom.name, " missing in ", other.path, "\n");
  }
}

namespace {

enum class Mode { names, alternative_names };

void walk_games(Comparison& comparison, Mode mode, const std::function<void()>& after_game) {
  const RecordVector<GameRecord>& first_games = comparison.first.games;
  const RecordVector<GameRecord>& second_games = comparison.second.games;
  size_t i = 0;
  size_t j = 0;
  while (i < first_games.size() || j < second_games.size()) {
    int order = 0;
    if (i == first_games.size()) {
      order = 1;
    } else if (j == second_games.size()) {
      order = -1;
    } else {
      order = first_games[i].name.compare(second_games[j].name);
    }
    if (order < 0) {
      comparison.difference(first_games[i].name, ": **game** missing in ", comparison.second.path, "\n");
      ++i;
    } else if (order > 0) {
      comparison.difference(second_games[j].name, ": **game** missing in ", comparison.first.path, "\n");
      ++j;
    } else {
      if (mode == Mode::names) {
        compare_games_by_name(comparison, first_games[i], second_games[j]);
      } else {
        compare_games_by_alternative_names(comparison, first_games[i], second_games[j]);
      }
      if (comparison.both_have(FORMAT_HASHES)) {
        compare_disks(comparison, first_games[i], second_games[j]);
      }
      ++i;
      ++j;
    }
    if (after_game) after_game();
  }
}

void write_closing_block(const Comparison& comparison, std::string& log, Console& out) {
  const DatFile& first = comparison.first;
  const DatFile& second = comparison.second;
  struct Warning {
    int64_t count;
    const char* text;
    const std::string& path;
  };
  const Warning warnings[] = {
      {comparison.second_romof_warnings, " use differing cloneof/romof names.\n", second.path},
      {comparison.first_romof_warnings, " use differing cloneof/romof names.\n", first.path},
      {comparison.first_size_warnings, " don't specify their size.\n", first.path},
      {comparison.second_size_warnings, " don't specify their size.\n", second.path},
      {comparison.second_merge_warnings, " use differing merge names.\n", second.path},
      {comparison.first_merge_warnings, " use differing merge names.\n", first.path},
  };
  const bool samples = first.sample_count != 0 || second.sample_count != 0;
  bool any_warning = samples;
  for (const Warning& warning : warnings) {
    if (warning.count != 0) any_warning = true;
  }

  std::string text;
  for (size_t k = 0; k < std::size(warnings); ++k) {
    const Warning& warning = warnings[k];
    if (warning.count != 0) {
      // the first two count games, the others ROMs
      append_text(text, "Warning: ", warning.count, k < 2 ? " games in " : " ROMs in ", warning.path, warning.text);
    }
  }
  if (samples) {
    text.append("Warning: Sample comparison not supported.\n");
  }
  if (any_warning) {
    log.push_back('\n');
    text.push_back('\n');
  }
  log.append(text);
  out.print(text);

  if (comparison.differences != 0) {
    append_text(log, "Total of ", comparison.differences, " differences found.\n\n");
  } else {
    log.append("No differences found.\n\n");
  }
}

}  // namespace

int64_t compare_loaded_dats(const DatFile& first, const DatFile& second, std::string& log, Console& out,
                            const std::function<void()>& after_game) {
  Comparison comparison(first, second, log);
  const bool name_sets = ((first.format_flags | second.format_flags) & FORMAT_NAME_SETS) != 0;
  walk_games(comparison, name_sets ? Mode::alternative_names : Mode::names, after_game);
  write_closing_block(comparison, log, out);
  return comparison.differences;
}

}  // namespace quern
