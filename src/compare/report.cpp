// The JSON report of a comparison and its summary line. The report holds
// the log's lines as objects, in log order, with renames folded in.
#include "compare/report.h"

#include "dat/dat_format.h"
#include "dat/output_file.h"
#include "dat/text.h"
#include "writers/json_text.h"
#include "writers/save_messages.h"

namespace quern {

namespace {

int64_t count_of(const std::array<int64_t, k_difference_kinds>& counts, DifferenceKind kind) {
  return counts[static_cast<size_t>(kind)];
}

// Keeps a reference to the caller's string, which must outlive it, and holds no other state. It
// doesn't track commas or brackets, so the callers have to balance them.
class JsonOut {
 public:
  explicit JsonOut(std::string& out) : m_out(out) {}

  void put(std::string_view text) { m_out.append(text); }
  void string(std::string_view text) { append_json_string(m_out, text); }
  // `, "key": "text"`
  void field(std::string_view key, std::string_view text) {
    // The comma comes first, so a field can only follow another member of the same object.
    m_out.append(", ");
    string(key);
    m_out.append(": ");
    string(text);
  }
  void number(int64_t value) { append_text(m_out, value); }

 private:
  std::string& m_out;
};

// A game that only the second datfile has leaves game1 at k_none, and then game2 must be a valid
// index. When both sides have the game, the first datfile's name is used.
std::string_view game_name(const DatFile& first, const DatFile& second, const Difference& d) {
  if (d.game1 != k_none) return first.games[static_cast<size_t>(d.game1)].name;
  return second.games[static_cast<size_t>(d.game2)].name;
}

std::string_view side_name(Side side) { return side == Side::first ? "first" : "second"; }

// Writes the kind without a leading comma, then the fields that suit it. What item1, item2, value1
// and value2 mean depends on the kind, so each case must match how its difference was made.
void write_difference(JsonOut& json, const DatFile& first, const DatFile& second, const Difference& d) {
  json.put("{");
  json.string("kind");
  json.put(": ");
  json.string(kind_name(d.kind));
  switch (d.kind) {
    case DifferenceKind::game_missing:
      json.field("game", game_name(first, second, d));
      // The holder is the side that has the game, so the side reported is the opposite one: holder
      // first gives "second".
      json.field("missing_in", side_name(d.holder == Side::first ? Side::second : Side::first));
      break;
    case DifferenceKind::game_renamed:
      json.field("first", first.games[static_cast<size_t>(d.game1)].name);
      json.field("second", second.games[static_cast<size_t>(d.game2)].name);
      break;
    case DifferenceKind::rom_missing: {
      const DatFile& own = d.holder == Side::first ? first : second;
      // item1 indexes the first datfile and item2 the second, so the datfile and the index must be
      // picked by the same holder.
      const RomRecord& rom = own.roms[static_cast<size_t>(d.holder == Side::first ? d.item1 : d.item2)];
      json.field("game", game_name(first, second, d));
      json.field("rom", rom.name.view());
      // Left out when the holder's format carries no CRCs. If the format has them but this ROM
      // doesn't, the field is written with an empty text.
      if ((own.format->flags & FORMAT_CRCS) != 0) json.field("crc", rom.crc.view());
      json.field("missing_in", side_name(d.holder == Side::first ? Side::second : Side::first));
      break;
    }
    case DifferenceKind::disk_missing: {
      const DatFile& own = d.holder == Side::first ? first : second;
      const DiskRecord& disk = own.disks[static_cast<size_t>(d.holder == Side::first ? d.item1 : d.item2)];
      json.field("game", game_name(first, second, d));
      json.field("disk", disk.name.view());
      json.field("missing_in", side_name(d.holder == Side::first ? Side::second : Side::first));
      break;
    }
    // Here value1 and value2 are not the two sides' values: fold_rom_renames stores the size and
    // CRC of the first side's ROM in them.
    case DifferenceKind::renamed:
      json.field("game", game_name(first, second, d));
      json.field("first", first.roms[static_cast<size_t>(d.item1)].name.view());
      json.field("second", second.roms[static_cast<size_t>(d.item2)].name.view());
      json.field("size", d.value1);
      json.field("crc", d.value2);
      break;
    case DifferenceKind::parent:
    case DifferenceKind::romof:
      json.field("game", game_name(first, second, d));
      json.field("first", d.value1);
      json.field("second", d.value2);
      break;
    case DifferenceKind::disk_sha1:
      json.field("game", game_name(first, second, d));
      json.field("disk", first.disks[static_cast<size_t>(d.item1)].name.view());
      json.field("first", d.value1);
      json.field("second", d.value2);
      break;
    case DifferenceKind::merge:
    case DifferenceKind::size:
    case DifferenceKind::crc:
    case DifferenceKind::sha1:
    case DifferenceKind::md5:
    case DifferenceKind::status:
      json.field("game", game_name(first, second, d));
      json.field("rom", first.roms[static_cast<size_t>(d.item1)].name.view());
      json.field("first", d.value1);
      json.field("second", d.value2);
      break;
    // A folded line was absorbed by a rename and has nothing to report; written out, it would be
    // an object with an empty kind.
    case DifferenceKind::folded:
      break;
  }
  json.put("}");
}

// Leaves both the outer object and the "differences" array open; write_report_tail closes them
// after the objects have been added.
void write_report_head(JsonOut& json, const DatFile& first, const DatFile& second, const ComparisonReport& report) {
  // One datfile with name sets is enough to set the mode, hence the flags are joined with or.
  const bool name_sets = ((first.format->flags | second.format->flags) & FORMAT_NAME_SETS) != 0;
  const std::pair<std::string_view, std::string_view> texts[] = {
      {"first", first.path},
      {"second", second.path},
      {"first_format", first.format->description},
      {"second_format", second.format->description},
      {"mode", name_sets ? "alternative names" : "names"},
  };
  json.put("{");
  for (const auto& [key, text] : texts) {
    json.put("\n  ");
    json.string(key);
    json.put(": ");
    json.string(text);
    json.put(",");
  }
  json.put("\n  ");
  json.string("summary");
  json.put(": {");
  const std::array<int64_t, k_difference_kinds> counts = count_kinds(report);
  // Kinds with a count of zero are written too, so the summary has the same keys in every report.
  // The loop index serves as both the enum value and the place in counts.
  for (size_t k = 0; k < k_difference_kinds; ++k) {
    json.put(k == 0 ? "\n    " : ",\n    ");
    json.string(kind_name(static_cast<DifferenceKind>(k)));
    json.put(": ");
    json.number(counts[k]);
  }
  json.put("\n  },\n  ");
  json.string("differences");
  json.put(": [");
}

// Expects the output to end inside the "differences" array, after its last object and without a
// trailing comma.
void write_report_tail(JsonOut& json, const ComparisonReport& report) {
  bool any = false;
  // Walks the differences again only to learn whether there were any: an empty array closes on the
  // same line as "[]", a filled one on a line of its own.
  report.for_each_difference([&any](const Difference&) { any = true; });
  json.put(any ? "\n  ],\n  " : "],\n  ");
  json.string("warnings");
  json.put(": [");
  any = false;
  for (const WarningLine& warning : report.warnings) {
    json.put(any ? ",\n    {" : "\n    {");
    any = true;
    json.string("kind");
    json.put(": ");
    json.string(warning.kind);
    // The datfile and the count go together, and a warning tied to no datfile has neither. The
    // count is written by hand because field would quote it.
    if (!warning.datfile.empty()) {
      json.field("datfile", warning.datfile);
      json.put(", ");
      json.string("count");
      json.put(": ");
      json.number(warning.count);
    }
    json.field("text", warning.text);
    json.put("}");
  }
  json.put(any ? "\n  ]\n}\n" : "]\n}\n");
}

}  // namespace

void append_report_object(std::string& out, const DatFile& first, const DatFile& second, const Difference& d) {
  JsonOut json(out);
  write_difference(json, first, second, d);
}

// Sends the head, the ready-made objects and the tail through the file's buffer in that order,
// since each part continues the JSON the one before left open.
int write_json_report(const DatFile& first, const DatFile& second, const ComparisonReport& report,
                      const std::string& path, Console& out) {
  OutputFile file;
  if (!file.open(path, "w", {first.path, second.path}, out)) {
    return 1;
  }
  print_progress(path, "w", "JSON", out);
  JsonOut head(file.buffer());
  write_report_head(head, first, second, report);
  // the objects were made during the walk
  std::string& buffer = file.buffer();
  bool any = false;
  report.for_each_difference([&](const Difference& d) {
    // The comma goes before each object but the first, as JSON allows none after the last.
    buffer.append(any ? ",\n    " : "\n    ");
    any = true;
    // The offsets are a half-open range within the text of the difference's own range: 120 and 200
    // copy 80 characters starting at 120.
    buffer.append(report.texts[d.range], d.text_begin, d.text_end - d.text_begin);
    file.flush_if_full();
  });
  JsonOut tail(file.buffer());
  write_report_tail(tail, report);
  // No write is checked during the walk, so the result of close decides whether the report counts
  // as written.
  if (!file.close()) {
    print_write_error(path, file.error(), out);
    return 1;
  }
  return 0;
}

void print_comparison_summary(const DatFile& first, const DatFile& second, const ComparisonReport& report,
                              Console& out) {
  const std::array<int64_t, k_difference_kinds> counts = count_kinds(report);
  int64_t games_only_in_first = 0;
  int64_t games_only_in_second = 0;
  int64_t roms_only_in_first = 0;
  int64_t roms_only_in_second = 0;
  // count_kinds adds both sides' missing lines together, so a separate walk splits them by holder.
  report.for_each_difference([&](const Difference& d) {
    if (d.kind == DifferenceKind::game_missing) {
      ++(d.holder == Side::first ? games_only_in_first : games_only_in_second);
    } else if (d.kind == DifferenceKind::rom_missing) {
      ++(d.holder == Side::first ? roms_only_in_first : roms_only_in_second);
    }
  });
  // Counts lines, not ROMs: one ROM with another size and another CRC adds 2. Parent, romof and
  // merge differences are left out of the sum.
  const int64_t different = count_of(counts, DifferenceKind::size) + count_of(counts, DifferenceKind::crc) +
                            count_of(counts, DifferenceKind::sha1) + count_of(counts, DifferenceKind::md5) +
                            count_of(counts, DifferenceKind::status) + count_of(counts, DifferenceKind::disk_sha1);
  out.print(cat("Summary: ", games_only_in_first, " games only in ", first.path, ", ", games_only_in_second,
                " only in ", second.path, ", ", count_of(counts, DifferenceKind::game_renamed), " renamed; ",
                roms_only_in_first, " ROMs only in ", first.path, ", ", roms_only_in_second, " only in ",
                second.path, ", ", count_of(counts, DifferenceKind::renamed), " renamed; ", different,
                " different (size, CRC, hashes, status)\n"));
}

// These texts are both the values of "kind" and the keys of the summary, so they must stay
// distinct, and changing one changes the report's format. Without a default case, a compiler can
// warn about a kind that was not given a text.
std::string_view kind_name(DifferenceKind kind) {
  switch (kind) {
    case DifferenceKind::game_missing: return "game missing";
    case DifferenceKind::rom_missing: return "rom missing";
    case DifferenceKind::disk_missing: return "disk missing";
    case DifferenceKind::parent: return "parent";
    case DifferenceKind::romof: return "romof";
    case DifferenceKind::merge: return "merge";
    case DifferenceKind::size: return "size";
    case DifferenceKind::crc: return "crc";
    case DifferenceKind::sha1: return "sha1";
    case DifferenceKind::md5: return "md5";
    case DifferenceKind::status: return "status";
    case DifferenceKind::disk_sha1: return "disk sha1";
    case DifferenceKind::renamed: return "renamed";
    case DifferenceKind::game_renamed: return "game renamed";
    case DifferenceKind::folded: break;
  }
  return "";
}

// Uses the enum value as the index, so the value of each kind visited must lie below
// k_difference_kinds.
std::array<int64_t, k_difference_kinds> count_kinds(const ComparisonReport& report) {
  std::array<int64_t, k_difference_kinds> counts{};
  report.for_each_difference([&counts](const Difference& d) { ++counts[static_cast<size_t>(d.kind)]; });
  return counts;
}

}  // namespace quern
