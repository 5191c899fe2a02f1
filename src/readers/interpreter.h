#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dat/console.h"
#include "dat/name_table.h"
#include "dat/records.h"
#include "dat/text.h"

namespace quern {

// Token rule: skips blanks and tabs at pos, then reads a double-quoted text
// (quotes dropped, closing quote skipped) or a run of non-blanks. Leaves pos
// just after the token; at the end of the line the token is empty.
std::string_view read_token(std::string_view line, size_t& pos);

// Reserves room in dat's record vectors for what a file of dat.path's size
// is likely to hold, so a big file's records are not moved over and over
// while it loads. Room left unused takes no memory.
void reserve_for_file(DatFile& dat);
// The same for a part of a file, bytes long. Huge pages are asked for only
// when advise_huge_pages is set.
void reserve_for_bytes(DatFile& dat, uint64_t bytes, bool advise_huge_pages);

// Sizes are stored as decimal text without leading zeros; "0" becomes empty.
inline std::string_view without_leading_zeros(std::string_view size) {
  size_t i = 0;
  while (i < size.size() && size[i] == '0') ++i;
  return size.substr(i);
}

// The value of a keyword line read at fixed positions: everything after the
// keyword and the one character that follows it, whatever that character is.
inline std::string_view fixed_value(std::string_view statement, size_t keyword_length) {
  return from_column(statement, keyword_length + 2);
}

// A description value without the token rule: a leading double quote is
// dropped together with the last double quote left and all that follows it;
// then the blanks (not tabs) at its start are skipped.
inline std::string_view unquoted_description(std::string_view value) {
  if (!value.empty() && value.front() == '"') {
    value.remove_prefix(1);
    size_t close = value.rfind('"');
    if (close != std::string_view::npos) value = value.substr(0, close);
  }
  return skip_spaces(value);
}

// The status a ClrMamePro "flags" value gives a ROM or a disk: baddump,
// nodump and verified as written, good as no status. False for any other
// value (such as the old region flag dispose), which sets nothing.
bool status_of_flag(std::string_view value, std::string_view& status);

// The Listinfo statement interpreter: the pending entry, the selected flag
// and the counters of one load, with the named steps every reader but the
// RomCenter one is built from. The entry being read is the game that the
// next commit stores; ROMs and samples are linked to it while it is read.
class Interpreter {
 public:
  Interpreter(DatFile& dat, const LoadOptions& options, Console& out);
  // For a part of a file: reserves room for bytes of it, in ordinary pages,
  // since the parts' records are moved once they are read.
  Interpreter(DatFile& dat, const LoadOptions& options, Console& out, uint64_t bytes);

  // Opening step failed: prints "Error opening <path>" and gives the load result 1.
  int open_failed();

  // One Listinfo line: line preparation's blank skip, then every statement
  // step in order. Under FORMAT_HASHES (ClrMamePro Listinfo) the header
  // block is read too, and the steps keep year, manufacturer, hashes,
  // status and disks.
  void listinfo_line(std::string_view line);

  // Pending values. set_name and set_cloneof apply the selection rule.
  void set_name(std::string_view name);
  void set_description(std::string_view description);
  void set_cloneof(std::string_view cloneof);
  void set_romof(std::string_view romof);  // "neogeo" marks the entry GAME_NEOGEO
  void set_sampleof(std::string_view sampleof);
  void mark_resource() { m_pending_flags |= GAME_RESOURCE; }
  // A resource that XML marks isdevice rather than isbios.
  void mark_device() { m_pending_flags |= GAME_RESOURCE | GAME_DEVICE; }
  // Links the entry being read to its entry of DatFile::game_details.
  void set_details(RecordIndex details) { m_entry.details = details; }
  void clear_description() {
    m_pending_description.clear();
    m_description_unknown = false;
  }
  void clear_name() {
    m_pending_name.assign(std::string_view());
    m_name_unknown = false;
  }
  const NameText& pending_name() const { return m_pending_name; }
  const SharedText& pending_description() const { return m_pending_description; }

  bool selected() const { return m_selected; }
  bool has_filter() const { return !m_options.game_filter.empty(); }

  // ROM statement step on line from pos (which starts "rom ("), when the
  // entry is selected. Returns the position after the last token read.
  size_t rom_statement(std::string_view line, size_t pos);
  // The pieces of that step, for readers that build ROMs their own way:
  // link_rom appends and links a new ROM (and its name set under
  // FORMAT_NAME_SETS) and counts it; read_rom_keys reads the key/value
  // pairs starting at the first key, returning the position after them.
  RecordIndex link_rom();
  size_t read_rom_keys(RecordIndex rom, std::string_view line, size_t pos);
  // Links a ROM named name unless the entry has one of that name already.
  void link_unique_rom(std::string_view name);
  // When the entry is selected, links a ROM from a fixed-column line: the
  // 8.3 name from columns 1-8 and 10-12 (blanks left out, column 9 unread)
  // and the size from the first 20 characters at column 15, commas and
  // blanks removed, leading zeros dropped.
  void link_fixed_column_rom(std::string_view line);
  // When the entry is selected, runs the ROM statement on
  // "rom ( name w1 name w2 ... )" built from words (runs of
  // blanks separate them), suffix appended to every word without a dot.
  void name_words_statement(std::string_view words, std::string_view suffix);

  // Sample statement: links a sample named name, when the entry is selected.
  void add_sample(std::string_view name);

  // Commit step: stores a selected entry, then clears cloneof, romof,
  // sampleof and flags. Name and description carry over to the next entry.
  void commit();

  // Stores the counters; the load's result (the pipeline resolves the parents).
  int end_of_file();

  // For a part of a file read on its own: the name and the description
  // pending where the part starts are not known yet. The games committed
  // while either is still unknown are noted, to be given them once the
  // parts before are read.
  struct Inheriting {
    RecordIndex game;
    bool name;
    bool description;
  };
  void start_inheriting() {
    m_name_unknown = true;
    m_description_unknown = true;
  }
  const std::vector<Inheriting>& inheriting_games() const { return m_inheriting; }
  // False while the name (description) pending is still the one the part started with.
  bool name_set() const { return !m_name_unknown; }
  bool description_set() const { return !m_description_unknown; }

  DatFile& dat() { return m_dat; }

  // Whether a ClrMamePro header block was read; the last one read is the datfile's.
  bool header_seen() const { return m_header_seen; }
  // What classic Listinfo has no place for: ROMs with md5 or sha1 keys and
  // disk statements, of the entries loaded.
  struct Unkept {
    int32_t hashed_roms = 0;
    int32_t disks = 0;
  };
  const Unkept& unkept() const { return m_unkept; }
  // Counts another part's as this load's.
  void add_unkept(const Unkept& other) {
    m_unkept.hashed_roms += other.hashed_roms;
    m_unkept.disks += other.disks;
  }

 private:
  template <bool k_clrmamepro>
  void statement_steps(std::string_view line, size_t pos);

  // ClrMamePro Listinfo (clrmamepro_steps.cpp).
  // The header block: the lines from "clrmamepro (" to the next ")".
  // Returns whether line belonged to it.
  bool header_step(std::string_view line, size_t pos);
  void header_statements(std::string_view line, size_t pos);
  void end_header();
  size_t disk_statement(std::string_view line, size_t pos);
  // At the commit of a selected entry: its year, manufacturer and disks.
  void store_details();
  void clear_details();

  DatFile& m_dat;
  const LoadOptions& m_options;
  Console& m_out;

  GameRecord m_entry;
  RecordIndex m_last_rom = k_none;
  RecordIndex m_last_sample = k_none;
  NameTable m_entry_roms;                             // the entry's ROMs by name, only for link_unique_rom
  std::string m_statement;                            // reused by name_words_statement

  NameText m_pending_name;  // committed entries share it
  SharedText m_pending_description;  // committed entries share it
  std::string m_pending_cloneof;
  std::string m_pending_romof;
  std::string m_pending_sampleof;
  int32_t m_pending_flags = 0;
  bool m_selected = false;
  bool m_huge_pages = false;  // the reserved arrays were offered huge pages
  bool m_name_unknown = false;
  bool m_description_unknown = false;
  std::vector<Inheriting> m_inheriting;

  bool m_clrmamepro = false;  // FORMAT_HASHES: ClrMamePro Listinfo
  bool m_in_header = false;
  bool m_header_seen = false;
  bool m_rom_hashed = false;  // the ROM statement just read had an md5 or sha1 key
  Unkept m_unkept;
  std::string m_pending_year;
  std::string m_pending_manufacturer;
  RecordIndex m_first_disk = k_none;
  RecordIndex m_last_disk = k_none;
};

}  // namespace quern
