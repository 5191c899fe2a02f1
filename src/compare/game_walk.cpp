// The walk over both datfiles' sorted games and the closing block of the
// difference log.
#include <algorithm>
#include <iterator>
#include <memory>
#include <span>
#include <utility>

#include "compare/comparison.h"
#include "compare/report.h"
#include "dat/dat_format.h"
#include "memory/page_hints.h"
#include "parallel/ordered_output.h"

namespace quern {

namespace {

bool is_nodump(const DatFile& dat, RecordIndex rom) {
  const auto index = static_cast<size_t>(rom);
  return index < dat.rom_details.size() && dat.rom_details[index].status == "nodump";
}

}  // namespace

void Comparison::rom_missing(const GameRecord& game, RecordIndex index, Side holder) {
  const DatFile& own = holder == Side::first ? first : second;
  const DatFile& other = holder == Side::first ? second : first;
  const RomRecord& rom = own.roms[static_cast<size_t>(index)];
  if (other.rom_folder && is_nodump(own, index)) {
    return;  // there are no bytes a collection could have
  }
  if (kept != nullptr) {
    kept->differences.push_back(make_difference(DifferenceKind::rom_missing, holder, game1, game2,
                                holder == Side::first ? index : k_none, holder == Side::second ? index : k_none));
  }
  if ((own.format->flags & FORMAT_CRCS) != 0) {
    difference(game.name, ": ", rom.name, " [", rom.crc, "] missing in ", other.path, "\n");
  } else {
    difference(game.name, ": ", rom.name, " missing in ", other.path, "\n");
  }
}

void Comparison::add_counts(const Comparison& other) {
  differences += other.differences;
  first_romof_warnings += other.first_romof_warnings;
  second_romof_warnings += other.second_romof_warnings;
  first_size_warnings += other.first_size_warnings;
  second_size_warnings += other.second_size_warnings;
  first_merge_warnings += other.first_merge_warnings;
  second_merge_warnings += other.second_merge_warnings;
}

namespace {

enum class Mode { names, alternative_names };

Mode mode_of(const DatFile& first, const DatFile& second) {
  const bool name_sets = ((first.format->flags | second.format->flags) & FORMAT_NAME_SETS) != 0;
  return name_sets ? Mode::alternative_names : Mode::names;
}

// A stretch of the walk: the games [first_begin, first_end) of the first
// side against [second_begin, second_end) of the second.
struct WalkRange {
  size_t first_begin = 0;
  size_t first_end = 0;
  size_t second_begin = 0;
  size_t second_end = 0;
};

// The games of a side lie in name order, their ROMs in reading order, so
// the ROMs of the next games are far apart: asking for them a few games
// ahead hides most of the wait for memory.
constexpr size_t k_games_ahead = 6;
constexpr size_t k_roms_ahead = 12;
constexpr size_t k_names_ahead = 16;

// The first ROMs of a game, those worth prefetching; empty past the end.
std::span<const RomRecord> roms_ahead(const DatFile& dat, size_t game) {
  if (game >= dat.games.size()) return {};
  const auto rom = static_cast<size_t>(dat.games[game].roms);
  if (rom >= dat.roms.size()) return {};
  return std::span<const RomRecord>(dat.roms).subspan(rom, std::min(k_roms_ahead, dat.roms.size() - rom));
}

// The name sets of a game's first ROMs, and the names of its first ROM.
std::span<const RomNameSet> name_sets_ahead(const DatFile& dat, size_t game) {
  if (game >= dat.games.size()) return {};
  const auto rom = static_cast<size_t>(dat.games[game].roms);
  if (rom >= dat.name_sets.size()) return {};
  return std::span<const RomNameSet>(dat.name_sets).subspan(rom, std::min(k_roms_ahead, dat.name_sets.size() - rom));
}

std::span<const RomName> names_ahead(const DatFile& dat, size_t game) {
  const std::span<const RomNameSet> sets = name_sets_ahead(dat, game);
  if (sets.empty()) return {};
  const auto first = static_cast<size_t>(sets.front().first);
  if (first >= dat.rom_names.size()) return {};
  return std::span<const RomName>(dat.rom_names).subspan(first, std::min(k_names_ahead, dat.rom_names.size() - first));
}

template <typename AfterGame>
void walk_games(Comparison& comparison, Mode mode, const WalkRange& range, AfterGame after_game) {
  const RecordVector<GameRecord>& first_games = comparison.first.games;
  const RecordVector<GameRecord>& second_games = comparison.second.games;
  size_t i = range.first_begin;
  size_t j = range.second_begin;
  while (i < range.first_end || j < range.second_end) {
    for (const RomRecord& rom : roms_ahead(comparison.first, i + k_games_ahead)) QUERN_PREFETCH(&rom);
    for (const RomRecord& rom : roms_ahead(comparison.second, j + k_games_ahead)) QUERN_PREFETCH(&rom);
    if (mode == Mode::alternative_names) {
      // the sets further ahead, so that they are there when their names are asked for
      for (const RomNameSet& set : name_sets_ahead(comparison.first, i + 2 * k_games_ahead)) QUERN_PREFETCH(&set);
      for (const RomNameSet& set : name_sets_ahead(comparison.second, j + 2 * k_games_ahead)) QUERN_PREFETCH(&set);
      for (const RomName& name : names_ahead(comparison.first, i + k_games_ahead)) QUERN_PREFETCH(&name);
      for (const RomName& name : names_ahead(comparison.second, j + k_games_ahead)) QUERN_PREFETCH(&name);
    }
    int order = 0;
    if (i == range.first_end) {
      order = 1;
    } else if (j == range.second_end) {
      order = -1;
    } else {
      order = first_games[i].name.compare(second_games[j].name);
    }
    if (order < 0) {
      comparison.difference(first_games[i].name, ": **game** missing in ", comparison.second.path, "\n");
      if (comparison.kept != nullptr) {
        comparison.kept->differences.push_back(
            make_difference(DifferenceKind::game_missing, Side::first, static_cast<RecordIndex>(i), k_none));
        keep_step(comparison, comparison.kept->differences.size() - 1, Step::game_missing);
      }
      ++i;
    } else if (order > 0) {
      comparison.difference(second_games[j].name, ": **game** missing in ", comparison.first.path, "\n");
      if (comparison.kept != nullptr) {
        comparison.kept->differences.push_back(
            make_difference(DifferenceKind::game_missing, Side::second, k_none, static_cast<RecordIndex>(j)));
        keep_step(comparison, comparison.kept->differences.size() - 1, Step::game_missing);
      }
      ++j;
    } else {
      comparison.game1 = static_cast<RecordIndex>(i);
      comparison.game2 = static_cast<RecordIndex>(j);
      const size_t pair_begin = comparison.kept != nullptr ? comparison.kept->differences.size() : 0;
      if (mode == Mode::names) {
        compare_games_by_name(comparison, first_games[i], second_games[j]);
      } else {
        compare_games_by_alternative_names(comparison, first_games[i], second_games[j]);
      }
      if (comparison.both_have(FORMAT_HASHES)) {
        compare_disks(comparison, first_games[i], second_games[j]);
      }
      if (comparison.kept != nullptr && comparison.kept->differences.size() != pair_begin) {
        keep_step(comparison, pair_begin, Step::pair);
      }
      ++i;
      ++j;
    }
    after_game();
  }
}

size_t first_named(const RecordVector<GameRecord>& games, std::string_view name) {
  auto at = std::partition_point(games.begin(), games.end(),
                                 [name](const GameRecord& game) { return game.name.compare(name) < 0; });
  return static_cast<size_t>(at - games.begin());
}

// Cuts the walk where a name begins: the walk of the whole lists meets
// every game named below the name, on both sides, before any other, so it
// reaches each side's first game of that name at the same step. A cut is
// named by a game of the longer list, so there are many to share out; a
// cut at 0 or at its length is an end of the walk.
class WalkCuts {
 public:
  WalkCuts(const DatFile& first, const DatFile& second)
      : m_first(first.games), m_second(second.games), m_by_first(first.games.size() >= second.games.size()) {}

  size_t games() const { return m_by_first ? m_first.size() : m_second.size(); }

  WalkRange range(size_t begin, size_t end) const {
    const auto [first_begin, second_begin] = cut(begin);
    const auto [first_end, second_end] = cut(end);
    return WalkRange{first_begin, first_end, second_begin, second_end};
  }

 private:
  std::pair<size_t, size_t> cut(size_t at) const {
    if (at == 0) return {0, 0};
    if (at >= games()) return {m_first.size(), m_second.size()};
    std::string_view name = (m_by_first ? m_first : m_second)[at].name;
    return {first_named(m_first, name), first_named(m_second, name)};
  }

  const RecordVector<GameRecord>& m_first;
  const RecordVector<GameRecord>& m_second;
  bool m_by_first;
};

// A range of fewer games costs more in hand-overs between the threads than
// its comparison takes.
constexpr size_t k_least_games_per_range = 256;

FormatPlan plan_walk(size_t games, unsigned threads) {
  FormatPlan plan = plan_formatting(games, threads);
  if (plan.threads <= 1 || plan.games_per_range >= k_least_games_per_range) return plan;
  const size_t ranges = (games + k_least_games_per_range - 1) / k_least_games_per_range;
  if (ranges < 2) return {};
  return FormatPlan{static_cast<unsigned>(std::min<size_t>(plan.threads, ranges)), k_least_games_per_range};
}

// Joins the ranges' records in log order and folds the game renames.
void join_kept_records(const DatFile& first, const DatFile& second, std::vector<RangeRecords>& kept,
                       ComparisonReport& report) {
  for (RangeRecords& range : kept) {
    report.differences.push_back(std::move(range.differences));
    report.fixdat_games.insert(report.fixdat_games.end(), range.fixdat_games.begin(), range.fixdat_games.end());
    report.texts.push_back(std::move(range.report_text));
    report.fixdat_texts.push_back(std::move(range.fixdat_text));
    report.replaced += range.replaced;
    range = RangeRecords();
  }
  // the renames' objects go in a text of their own after the ranges'
  const std::vector<Difference*> renames = fold_game_renames(report.differences);
  if (report.report_texts) {
    std::string& text = report.texts.emplace_back();
    for (Difference* d : renames) {
      d->range = static_cast<uint32_t>(report.texts.size() - 1);
      d->text_begin = text.size();
      append_report_object(text, first, second, *d);
      d->text_end = text.size();
    }
  }
}

void write_closing_block(const Comparison& comparison, std::string& log, Console& out, ComparisonReport* report) {
  const DatFile& first = comparison.first;
  const DatFile& second = comparison.second;
  struct Warning {
    int64_t count;
    const char* text;
    const std::string& path;
    std::string_view kind;
  };
  const Warning warnings[] = {
      {comparison.second_romof_warnings, " use differing cloneof/romof names.\n", second.path, "cloneof/romof"},
      {comparison.first_romof_warnings, " use differing cloneof/romof names.\n", first.path, "cloneof/romof"},
      {comparison.first_size_warnings, " don't specify their size.\n", first.path, "size"},
      {comparison.second_size_warnings, " don't specify their size.\n", second.path, "size"},
      {comparison.second_merge_warnings, " use differing merge names.\n", second.path, "merge"},
      {comparison.first_merge_warnings, " use differing merge names.\n", first.path, "merge"},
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
      const size_t line_begin = text.size();
      append_text(text, "Warning: ", warning.count, k < 2 ? " games in " : " ROMs in ", warning.path, warning.text);
      if (report != nullptr) {
        report->warnings.push_back(WarningLine{warning.kind, warning.path, warning.count,
                                               text.substr(line_begin, text.size() - line_begin - 1)});
      }
    }
  }
  if (samples) {
    text.append("Warning: Sample comparison not supported.\n");
    if (report != nullptr) {
      report->warnings.push_back(WarningLine{"samples", {}, 0, "Warning: Sample comparison not supported."});
    }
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
  const WalkRange whole{0, first.games.size(), 0, second.games.size()};
  walk_games(comparison, mode_of(first, second), whole, [&after_game] {
    if (after_game) after_game();
  });
  write_closing_block(comparison, log, out, nullptr);
  return comparison.differences;
}

int64_t compare_loaded_dats(const DatFile& first, const DatFile& second, OutputFile& log, unsigned threads,
                            Console& out, ComparisonReport* report) {
  const WalkCuts cuts(first, second);
  const FormatPlan plan = plan_walk(cuts.games(), threads);
  const Mode mode = mode_of(first, second);
  // one comparison per worker, its work lists reused from range to range
  std::vector<std::unique_ptr<Comparison>> parts;
  for (unsigned worker = 0; worker < std::max(plan.threads, 1u); ++worker) {
    parts.push_back(std::make_unique<Comparison>(first, second, log.buffer()));
  }
  // each range keeps its records apart, so that they join in log order
  std::vector<RangeRecords> kept;
  if (report != nullptr) {
    const size_t per_range = plan.games_per_range != 0 ? plan.games_per_range : std::max<size_t>(cuts.games(), 1);
    kept.resize(std::max<size_t>(1, (cuts.games() + per_range - 1) / per_range));
  }
  format_ranges(log, cuts.games(), plan, [&](TextSink& sink, size_t begin, size_t end, unsigned worker) {
    Comparison& part = *parts[worker];
    part.log = &sink.buffer();
    if (report != nullptr) {
      part.range = static_cast<uint32_t>(plan.games_per_range != 0 ? begin / plan.games_per_range : 0);
      part.kept = &kept[part.range];
      part.wants_report_texts = report->report_texts;
      part.wants_fixdat = report->fixdat;
    }
    walk_games(part, mode, cuts.range(begin, end), [&sink] { sink.flush_if_full(); });
  });
  Comparison total(first, second, log.buffer());
  for (const std::unique_ptr<Comparison>& part : parts) total.add_counts(*part);
  write_closing_block(total, log.buffer(), out, report);
  if (report != nullptr) join_kept_records(first, second, kept, *report);
  return total.differences;
}

}  // namespace quern
