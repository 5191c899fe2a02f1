#include "readers/interpreter.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "dat/dat_format.h"
#include "dat/dat_input.h"
#include "memory/page_hints.h"
#include "dat/text.h"

namespace quern {

namespace {

// Right-aligned in 8 characters, filled with "0"; longer values stay whole.
void store_crc(CompactText& crc, std::string_view value) {
  constexpr size_t k_width = 8;
  if (value.size() >= k_width) {
    crc.assign(value);
    return;
  }
  char padded[k_width];
  std::memset(padded, '0', k_width);
  if (!value.empty()) std::memcpy(padded + k_width - value.size(), value.data(), value.size());
  crc.assign(std::string_view(padded, k_width));
}

// Entry index of set, made when missing. A set's names stay together at
// the end of the names array while its ROM is read; a set that grows once
// others follow it is first moved to the end.
RomName& name_entry(DatFile& dat, RecordIndex rom, size_t index) {
  RecordVector<RomName>& names = dat.rom_names;
  RomNameSet& set = dat.name_sets[static_cast<size_t>(rom)];
  const auto count = static_cast<size_t>(set.count);
  if (index < count) {
    return names[static_cast<size_t>(set.first) + index];
  }
  if (count == 0 || static_cast<size_t>(set.first) + count != names.size()) {
    const size_t moved_to = names.size();
    for (size_t k = 0; k < count; ++k) {
      names.push_back(names[static_cast<size_t>(set.first) + k]);
    }
    set.first = static_cast<RecordIndex>(moved_to);
  }
  names.resize(static_cast<size_t>(set.first) + index + 1);
  set.count = static_cast<int32_t>(index + 1);
  return names[static_cast<size_t>(set.first) + index];
}

// A set that holds just its ROM's own name and size reads them from the
// ROM instead of keeping a copy: most ROMs have one name, and the copies
// would weigh a third of the records. Runs once the ROM's keys are all
// read; nothing adds to its set after that.
void keep_own_name(DatFile& dat, RecordIndex rom) {
  RomNameSet& set = dat.name_sets[static_cast<size_t>(rom)];
  if (set.count != 1 || set.first == k_own_name || static_cast<size_t>(set.first) + 1 != dat.rom_names.size()) {
    return;
  }
  const RomName& name = dat.rom_names.back();
  const RomRecord& record = dat.roms[static_cast<size_t>(rom)];
  if (name.name.view() != record.name.view() || name.size.view() != record.size.view()) {
    return;
  }
  dat.rom_names.pop_back();
  set.first = k_own_name;
}

// Room for the records a file of this size is likely to hold, so that the
// vectors of a big file do not move their records over and over while it
// loads. Reserved room that stays unused is never touched and takes no
// memory; a file denser than the guess simply grows the vectors further.
// The guesses are below the densest big files: Listinfo takes 60 bytes or
// more per ROM, Shark Listinfo about 55, RomCenter about 100.
constexpr uint64_t k_file_bytes_per_rom = 32;
constexpr uint64_t k_file_bytes_per_game = 256;
constexpr uint64_t k_most_reserved_roms = uint64_t{1} << 22;
constexpr uint64_t k_most_reserved_games = uint64_t{1} << 20;

}  // namespace

void reserve_for_file(DatFile& dat) {
  uint64_t bytes = 0;
  struct stat info;
  if (dat.input != nullptr) {
    bytes = dat.input->file_size();  // of a packed file, an estimate below its text's size
  } else if (stat(dat.path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    bytes = static_cast<uint64_t>(info.st_size);
  }
  reserve_for_bytes(dat, bytes, true);
}

void reserve_for_bytes(DatFile& dat, uint64_t bytes, bool huge_pages) {
  if (bytes == 0) {
    return;
  }
  const auto roms = static_cast<size_t>(std::min(bytes / k_file_bytes_per_rom, k_most_reserved_roms));
  dat.roms.reserve(roms);
  dat.games.reserve(static_cast<size_t>(std::min(bytes / k_file_bytes_per_game, k_most_reserved_games)));
  if (huge_pages) {
    advise_huge_pages(dat.roms);
    advise_huge_pages(dat.games);
  }
  if ((dat.format->flags & FORMAT_NAME_SETS) != 0) {
    dat.name_sets.reserve(roms);
    // most ROMs keep no names of their own: a huge page here would mostly
    // hold nothing
    dat.rom_names.reserve(roms);
    if (huge_pages) advise_huge_pages(dat.name_sets);
  }
}

namespace {

// The first blank or tab in [p, end), or end. Tests eight bytes at a time
// while eight remain: a byte equal to the blank or the tab becomes zero
// after the exclusive or, and the lowest zero byte of a word is found
// exactly by the borrow trick.
const char* find_blank(const char* p, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t ones = 0x0101010101010101;
    constexpr uint64_t highs = 0x8080808080808080;
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, sizeof word);
      const uint64_t blanks = word ^ (ones * ' ');
      const uint64_t tabs = word ^ (ones * '\t');
      const uint64_t hits = ((blanks - ones) & ~blanks & highs) | ((tabs - ones) & ~tabs & highs);
      if (hits != 0) {
        return p + std::countr_zero(hits) / 8;
      }
      p += 8;
    }
  }
  while (p != end && !is_blank(*p)) ++p;
  return p;
}

// The token rule on [p, end): leaves p just after the token.
inline std::string_view take_token(const char*& p, const char* end) {
  while (p != end && is_blank(*p)) ++p;
  if (p == end) {
    return {};
  }
  if (*p == '"') {
    const char* start = p + 1;
    const void* close = std::memchr(start, '"', static_cast<size_t>(end - start));
    const char* stop = close != nullptr ? static_cast<const char*>(close) : end;
    p = close != nullptr ? stop + 1 : end;
    return std::string_view(start, static_cast<size_t>(stop - start));
  }
  const char* start = p;
  p = find_blank(p, end);
  return std::string_view(start, static_cast<size_t>(p - start));
}

}  // namespace

// Works on pointers rather than on pos itself: a byte read may alias pos,
// which would cost a store and a reload per character.
std::string_view read_token(std::string_view line, size_t& pos) {
  const char* p = line.data() + std::min(pos, line.size());
  std::string_view token = take_token(p, line.data() + line.size());
  pos = static_cast<size_t>(p - line.data());
  return token;
}

Interpreter::Interpreter(DatFile& dat, const LoadOptions& options, Console& out)
    : m_dat(dat), m_options(options), m_out(out), m_clrmamepro((dat.format->flags & FORMAT_HASHES) != 0) {
  clear_records(m_dat, Room::kept);
  reserve_for_file(m_dat);
  m_huge_pages = true;
  // ROM details go with every ROM: room for as many (untouched room takes no memory)
  if (m_clrmamepro) m_dat.rom_details.reserve(m_dat.roms.capacity());
}

Interpreter::Interpreter(DatFile& dat, const LoadOptions& options, Console& out, uint64_t bytes)
    : m_dat(dat), m_options(options), m_out(out), m_clrmamepro((dat.format->flags & FORMAT_HASHES) != 0) {
  clear_records(m_dat, Room::kept);
  reserve_for_bytes(m_dat, bytes, false);
  if (m_clrmamepro) m_dat.rom_details.reserve(m_dat.roms.capacity());
}

int Interpreter::open_failed() {
  report_open_failure(m_dat, m_out);
  return 1;
}

void Interpreter::set_name(std::string_view name) {
  m_pending_name.assign(name);
  m_name_unknown = false;
  if (!has_filter() || m_pending_name == m_options.game_filter) {
    m_selected = true;
  }
}

void Interpreter::set_description(std::string_view description) {
  m_pending_description.assign(description);
  m_description_unknown = false;
}

void Interpreter::set_cloneof(std::string_view cloneof) {
  m_pending_cloneof.assign(cloneof);
  if (!has_filter() || m_pending_name == m_options.game_filter ||
      (m_options.clones != 0 && m_pending_cloneof == m_options.game_filter)) {
    m_selected = true;
  }
}

void Interpreter::set_romof(std::string_view romof) {
  m_pending_romof.assign(romof);
  if (romof == "neogeo") {
    m_pending_flags |= GAME_NEOGEO;
  }
}

void Interpreter::set_sampleof(std::string_view sampleof) { m_pending_sampleof.assign(sampleof); }

RecordIndex Interpreter::link_rom() {
  RecordIndex index = static_cast<RecordIndex>(m_dat.roms.size());
  m_dat.roms.emplace_back();
  bool name_sets = (m_dat.format->flags & FORMAT_NAME_SETS) != 0;
  if (name_sets) {
    m_dat.name_sets.resize(m_dat.roms.size());
  }
  if (m_entry.roms == k_none) {
    m_entry.roms = index;
    if (name_sets) m_entry.name_sets = index;
  } else {
    m_dat.roms[m_last_rom].next = index;
    if (name_sets) m_dat.name_sets[m_last_rom].next = index;
  }
  m_last_rom = index;
  ++m_dat.rom_count;
  if ((m_pending_flags & GAME_RESOURCE) != 0) {
    ++m_dat.resource_rom_count;
  }
  return index;
}

size_t Interpreter::read_rom_keys(RecordIndex rom, std::string_view line, size_t pos) {
  const bool name_sets = (m_dat.format->flags & FORMAT_NAME_SETS) != 0;
  const bool sizes = (m_dat.format->flags & FORMAT_SIZES) != 0;
  const char* p = line.data() + std::min(pos, line.size());
  const char* const end = line.data() + line.size();
  RomRecord& record = m_dat.roms[rom];
  RomDetails* details = nullptr;
  if (m_clrmamepro) {
    m_dat.rom_details.resize(m_dat.roms.size());
    details = &m_dat.rom_details[static_cast<size_t>(rom)];
  }
  size_t alternative = 0;
  // The tests run one after another on the token buffer, as the key rule
  // has it: a size value that reads "crc" is taken as the next key.
  std::string_view token = take_token(p, end);
  while (!token.empty()) {
    if (token == "name") {
      std::string_view value = take_token(p, end);
      record.name.assign(value);
      if (name_sets) {
        name_entry(m_dat, rom, alternative).name.assign(value);
        if (!sizes) ++alternative;
      }
      token = {};
    }
    if (token == "merge") {
      record.merge.assign(take_token(p, end));
      token = {};
    }
    if (token == "size") {
      std::string_view value = without_leading_zeros(take_token(p, end));
      record.size.assign(value);
      if (name_sets) {
        name_entry(m_dat, rom, alternative).size.assign(value);
        ++alternative;
      }
      token = value;
    }
    if (token == "crc" || token == "crc32") {
      store_crc(record.crc, take_token(p, end));
    }
    // md5, sha1 and flags, tested only for a token that may be one of them
    if (token.size() >= 3 && token.size() <= 5 && (token[0] == 'm' || token[0] == 's' || token[0] == 'f'))
        [[unlikely]] {
      if (token == "md5" || token == "sha1") {
        if (details == nullptr) {
          m_rom_hashed = true;  // classic Listinfo passes the hash over as a key
        } else {
          (token == "md5" ? details->md5 : details->sha1).assign(take_token(p, end));
        }
      } else if (details != nullptr && token == "flags") {
        std::string_view status;
        if (status_of_flag(take_token(p, end), status)) details->status.assign(status);
      }
    }
    token = take_token(p, end);
  }
  if (name_sets) keep_own_name(m_dat, rom);
  return static_cast<size_t>(p - line.data());
}

size_t Interpreter::rom_statement(std::string_view line, size_t pos) {
  if (!m_selected) {
    return pos;
  }
  RecordIndex rom = link_rom();
  read_token(line, pos);  // "rom"
  read_token(line, pos);  // "("
  return read_rom_keys(rom, line, pos);
}

void Interpreter::link_unique_rom(std::string_view name) {
  auto rom_name = [this](RecordIndex rom) { return m_dat.roms[rom].name.view(); };
  NameTable::Place place = m_entry_roms.find(name, rom_name);
  if (place.found != k_none) {
    return;
  }
  RecordIndex rom = link_rom();
  m_dat.roms[rom].name.assign(name);
  m_entry_roms.insert(place, rom);
}

void Interpreter::link_fixed_column_rom(std::string_view line) {
  if (!m_selected) {
    return;
  }
  RecordIndex rom = link_rom();
  RomRecord& record = m_dat.roms[rom];
  // the columns bound both values: 8 + 1 + 3 name bytes, 20 size bytes
  char name[12];
  size_t name_length = 0;
  for (size_t i = 0; i < 8 && i < line.size(); ++i) {
    if (line[i] != ' ') name[name_length++] = line[i];
  }
  if (line.size() > 9 && !is_blank(line[9])) {
    name[name_length++] = '.';
    for (size_t i = 9; i < 12 && i < line.size(); ++i) {
      if (!is_blank(line[i])) name[name_length++] = line[i];
    }
  }
  record.name.assign(std::string_view(name, name_length));
  char size[20];
  size_t size_length = 0;
  for (char c : from_column(line, 15).substr(0, 20)) {
    if (c != ',' && !is_blank(c)) size[size_length++] = c;
  }
  record.size.assign(without_leading_zeros(std::string_view(size, size_length)));
}

void Interpreter::name_words_statement(std::string_view words, std::string_view suffix) {
  if (!m_selected) {
    return;
  }
  m_statement.assign("rom ( ");
  size_t i = 0;
  while (true) {
    while (i < words.size() && is_blank(words[i])) ++i;
    if (i >= words.size()) break;
    size_t start = i;
    while (i < words.size() && !is_blank(words[i])) ++i;
    std::string_view word = words.substr(start, i - start);
    append_text(m_statement, "name ", word);
    if (word.find('.') == std::string_view::npos) m_statement.append(suffix);
    if (i < words.size()) m_statement.push_back(' ');
  }
  m_statement.append(" )");
  rom_statement(m_statement, 0);
}

void Interpreter::add_sample(std::string_view name) {
  if (!m_selected) {
    return;
  }
  RecordIndex index = static_cast<RecordIndex>(m_dat.samples.size());
  m_dat.samples.push_back(SampleRecord{CompactText(name), k_none});
  if (m_entry.samples == k_none) {
    m_entry.samples = index;
  } else {
    m_dat.samples[m_last_sample].next = index;
  }
  m_last_sample = index;
}

void Interpreter::commit() {
  if (m_selected) {
    if (m_clrmamepro) store_details();
    m_entry.name = m_pending_name;
    m_entry.description = m_pending_description;
    if (!m_pending_cloneof.empty() && m_pending_cloneof != m_pending_name) {
      m_entry.cloneof = m_pending_cloneof;
      ++m_dat.clone_count;
    }
    m_entry.romof = m_pending_romof;
    m_entry.sampleof = m_pending_sampleof;
    m_entry.flags = m_pending_flags;
    if ((m_pending_flags & GAME_RESOURCE) != 0) {
      ++m_dat.resource_count;
    }
    if (m_name_unknown || m_description_unknown) {
      m_inheriting.push_back({static_cast<RecordIndex>(m_dat.games.size()), m_name_unknown, m_description_unknown});
    }
    m_dat.games.push_back(std::move(m_entry));
    m_entry = GameRecord();
    m_last_rom = k_none;
    m_last_sample = k_none;
    m_entry_roms.clear();
    m_selected = false;
  }
  m_pending_cloneof.clear();
  m_pending_romof.clear();
  m_pending_sampleof.clear();
  m_pending_flags = 0;
  if (m_clrmamepro) clear_details();
}

int Interpreter::end_of_file() {
  if (report_input_failure(m_dat, m_out)) {
    return 1;
  }
  if (m_unkept.hashed_roms != 0 || m_unkept.disks != 0) {
    m_out.print(cat("Warning: ", m_dat.path, " has ", m_unkept.hashed_roms, " ROMs with SHA1 or MD5 hashes and ",
                    m_unkept.disks,
                    " disks that this format does not keep; a clrmamepro header block at its start keeps them.\n"));
  }
  m_dat.game_count = static_cast<int32_t>(m_dat.games.size());
  m_dat.sample_count = static_cast<int32_t>(m_dat.samples.size());
  if (m_clrmamepro) m_dat.disk_count = static_cast<int32_t>(m_dat.disks.size());
  if (m_huge_pages) {
    give_back_room(m_dat.games);
    give_back_room(m_dat.roms);
    give_back_room(m_dat.name_sets);
  }
  return 0;
}

void Interpreter::listinfo_line(std::string_view line) {
  size_t pos = 0;
  while (pos < line.size() && is_blank(line[pos])) ++pos;
  if (m_clrmamepro) {
    if (!header_step(line, pos)) statement_steps<true>(line, pos);
  } else {
    statement_steps<false>(line, pos);
  }
}

template <bool k_clrmamepro>
void Interpreter::statement_steps(std::string_view line, size_t pos) {
  // the first byte is tested alone first: most lines match no keyword
  auto at = [&](std::string_view keyword) {
    return pos < line.size() && line[pos] == keyword[0] && line.substr(pos).starts_with(keyword);
  };

  if (at("resource")) {
    mark_resource();
  }
  if (at("name")) {
    read_token(line, pos);
    set_name(read_token(line, pos));
  }
  if (at("description")) {
    read_token(line, pos);
    set_description(skip_spaces(read_token(line, pos)));
  }
  if constexpr (k_clrmamepro) {
    if (at("year")) {
      read_token(line, pos);
      m_pending_year.assign(read_token(line, pos));
    }
    if (at("manufacturer")) {
      read_token(line, pos);
      m_pending_manufacturer.assign(read_token(line, pos));
    }
  }
  if (at("cloneof")) {
    read_token(line, pos);
    set_cloneof(read_token(line, pos));
  }
  if (at("romof")) {
    read_token(line, pos);
    set_romof(read_token(line, pos));
  }
  if (at("rom (")) {
    if constexpr (k_clrmamepro) {
      pos = rom_statement(line, pos);
    } else {
      m_rom_hashed = false;
      pos = rom_statement(line, pos);
      if (m_rom_hashed) ++m_unkept.hashed_roms;
    }
  }
  if (at("disk (")) {
    if constexpr (k_clrmamepro) {
      pos = disk_statement(line, pos);
    } else if (m_selected) {
      ++m_unkept.disks;
    }
  }
  if (at("sampleof")) {
    read_token(line, pos);
    set_sampleof(read_token(line, pos));
  }
  if (at("sample ")) {
    add_sample(line.substr(pos + 7));
  }
  if (pos < line.size() && line[pos] == ')') {
    commit();
  }
}

}  // namespace quern
