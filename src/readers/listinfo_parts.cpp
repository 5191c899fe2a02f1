// A file of Listinfo blocks read in parts at once. A part ends just after a line whose
// first character that is not a blank is ")": that line commits the entry,
// so past it nothing is pending but the name and the description the next
// entries inherit. Each part is read by an interpreter of its own into
// records of its own (the first straight into the datfile's); then the
// inherited names and descriptions are filled in and the records put
// into place behind the first part's, their links shifted: the games
// moved one by one, the other records by their bytes, the pages that hold
// them moved rather than copied where they can be.
#include "readers/listinfo_parts.h"

#include <new>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "dat/dat_format.h"
#include "dat/dat_input.h"
#include "dat/line_reader.h"
#include "memory/page_moves.h"
#include "parallel/thread_pool.h"
#include "readers/interpreter.h"
#include "readers/parts.h"

namespace quern {

namespace {

constexpr size_t k_scan_block = size_t{1} << 16;

// Where a part may start: just after the first line that begins at or
// after from and whose first character that is not a blank is ")". The end
// of the file (where reading stops) when no such line follows.
uint64_t part_start(int fd, uint64_t from) {
  enum class State { to_line_start, line_start, to_cut, rest_of_line };
  State state = from == 0 ? State::line_start : State::to_line_start;
  uint64_t at = from == 0 ? 0 : from - 1;  // the byte before from tells whether from starts a line
  std::vector<char> block(k_scan_block);
  for (;;) {
    ssize_t got = pread(fd, block.data(), block.size(), static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return at;  // a read error is met again, and reported, by the part that reads here
    const char* p = block.data();
    const char* const end = p + got;
    while (p != end) {
      if (state == State::line_start) {
        if (*p == ' ' || *p == '\t') {
          ++p;
          continue;
        }
        state = *p == ')' ? State::to_cut : (*p == '\n' ? State::line_start : State::rest_of_line);
        ++p;
        continue;
      }
      const void* feed = std::memchr(p, '\n', static_cast<size_t>(end - p));
      if (feed == nullptr) {
        p = end;
        continue;
      }
      p = static_cast<const char*>(feed) + 1;
      if (state == State::to_cut) {
        return at + static_cast<uint64_t>(p - block.data());
      }
      state = State::line_start;
    }
    at += static_cast<uint64_t>(got);
  }
}

struct Part {
  uint64_t begin = 0;
  uint64_t end = 0;
  DatFile records;  // unused by the first part, which reads into the datfile
  Console quiet;    // an interpreter prints only at the end of the file
  std::unique_ptr<Interpreter> reader;
  std::string error;
  // where its records go in the datfile
  size_t first_game = 0;
  size_t first_rom = 0;
  size_t first_sample = 0;
  size_t first_name = 0;
  size_t first_details = 0;
  size_t first_disk = 0;
  bool placed = false;
};

void read_part(Part& part, DatFile& dat, const LoadOptions& options, Console& out, StatementLine read_line, int fd,
               bool first) {
  const MappedRecords mapped;  // so that the records' pages can be moved into the datfile's
  DatFile& into = first ? dat : part.records;
  into.format_flags = dat.format_flags;
  const uint64_t size = dat.input->file_size();
  const uint64_t stop = part.end == LineReader::k_to_end ? std::max(size, part.begin) : part.end;
  const uint64_t bytes = first ? size : stop - part.begin;
  part.reader = std::make_unique<Interpreter>(into, options, first ? out : part.quiet, bytes);
  if (!first) {
    part.reader->start_inheriting();
  }
  LineReader lines(fd, part.begin, part.end);
  std::string scratch;
  for (std::string_view line; lines.next(line);) {
    read_line(*part.reader, line, scratch);
  }
  part.error = lines.error();
}

// Gives the games that inherited the name or the description pending at
// the start of their part what was pending there, part by part in order.
void fill_inherited(std::vector<std::unique_ptr<Part>>& parts) {
  NameText name = parts[0]->reader->pending_name();
  SharedText description = parts[0]->reader->pending_description();
  for (size_t k = 1; k < parts.size(); ++k) {
    Part& part = *parts[k];
    for (const Interpreter::Inheriting& inheriting : part.reader->inheriting_games()) {
      GameRecord& game = part.records.games[static_cast<size_t>(inheriting.game)];
      if (inheriting.name) {
        game.name = name;
        // the commit kept the clone link against a name it did not know
        if (!game.cloneof.empty() && game.cloneof == game.name.view()) {
          game.cloneof.clear();
          --part.records.clone_count;
        }
      }
      if (inheriting.description) game.description = description;
    }
    if (part.reader->name_set()) name = part.reader->pending_name();
    if (part.reader->description_set()) description = part.reader->pending_description();
  }
}

void shift(RecordIndex& link, size_t by) {
  if (link != k_none) link += static_cast<RecordIndex>(by);
}

// The games' names are rebased once every game is in its last place.
void fix_games(char* at, size_t count, const void* context) {
  const Part& part = *static_cast<const Part*>(context);
  GameRecord* games = reinterpret_cast<GameRecord*>(at);
  for (size_t i = 0; i < count; ++i) {
    shift(games[i].roms, part.first_rom);
    shift(games[i].samples, part.first_sample);
    shift(games[i].name_sets, part.first_rom);
    shift(games[i].details, part.first_details);
  }
}

void fix_roms(char* at, size_t count, const void* context) {
  const Part& part = *static_cast<const Part*>(context);
  RomRecord* roms = reinterpret_cast<RomRecord*>(at);
  for (size_t i = 0; i < count; ++i) shift(roms[i].next, part.first_rom);
}

void fix_name_sets(char* at, size_t count, const void* context) {
  const Part& part = *static_cast<const Part*>(context);
  RomNameSet* sets = reinterpret_cast<RomNameSet*>(at);
  for (size_t i = 0; i < count; ++i) {
    shift(sets[i].first, part.first_name);
    shift(sets[i].next, part.first_rom);
  }
}

void fix_nothing(char*, size_t, const void*) {}

void fix_samples(char* at, size_t count, const void* context) {
  const Part& part = *static_cast<const Part*>(context);
  SampleRecord* samples = reinterpret_cast<SampleRecord*>(at);
  for (size_t i = 0; i < count; ++i) shift(samples[i].next, part.first_sample);
}

// The records of every part after the first that are placed by their
// bytes, one placement of each kind.
struct Placements {
  PagePlacement games;
  PagePlacement roms;
  PagePlacement name_sets;
  PagePlacement rom_names;
  PagePlacement samples;
};

template <typename Record>
PagePlacement placement_after(const RecordVector<Record>& into, PagePlacement::FixRecords fix) {
  return PagePlacement(into.size() * sizeof(Record), sizeof(Record), fix);
}

template <typename Record>
void add_piece(PagePlacement& placement, RecordVector<Record>& from, const Part& part) {
  placement.add(reinterpret_cast<char*>(from.data()), from.size(), mapped_bytes(from.data(), from.capacity() * sizeof(Record)),
                &part);
}

template <typename Record>
void place_into(PagePlacement& placement, RecordVector<Record>& into) {
  placement.place_into(reinterpret_cast<char*>(into.data()), mapped_bytes(into.data(), into.capacity() * sizeof(Record)));
}

// Takes the first step of placing the part's records in the datfile,
// their links shifted.
void place(Part& part, unsigned piece, Placements& placements) {
  if (part.placed) return;
  placements.games.first_step(piece);
  placements.roms.first_step(piece);
  placements.name_sets.first_step(piece);
  placements.rom_names.first_step(piece);
  placements.samples.first_step(piece);
  part.placed = true;
}

// Frees the blocks of a placed part without destroying its records, which
// now belong to the datfile. On one thread, once the others are done:
// giving back mapped blocks, like moving pages, stops every running thread.
void forget_records(Part& part) {
  DatFile& from = part.records;
  forget(from.games);
  forget(from.roms);
  forget(from.name_sets);
  forget(from.rom_names);
  forget(from.samples);
}

// ClrMamePro Listinfo: the ROM details, game details and disks of the
// parts after the first appended to the datfile's, their links shifted,
// and the last header block read made the datfile's header.
void join_details(DatFile& dat, std::vector<std::unique_ptr<Part>>& parts) {
  dat.rom_details.resize(parts.size() > 1 ? parts[1]->first_rom : dat.roms.size());
  size_t roms = dat.rom_details.size();
  for (size_t k = 1; k < parts.size(); ++k) roms += parts[k]->records.roms.size();
  dat.rom_details.reserve(roms);
  for (size_t k = 1; k < parts.size(); ++k) {
    DatFile& from = parts[k]->records;
    from.rom_details.resize(from.roms.size());
    for (RomDetails& details : from.rom_details) dat.rom_details.push_back(std::move(details));
    for (GameDetails& details : from.game_details) {
      shift(details.disks, parts[k]->first_disk);
      dat.game_details.push_back(std::move(details));
    }
    for (DiskRecord& disk : from.disks) {
      shift(disk.next, parts[k]->first_disk);
      dat.disks.push_back(std::move(disk));
    }
    std::vector<RomDetails>().swap(from.rom_details);
  }
  for (size_t k = parts.size(); k-- > 1;) {
    if (parts[k]->reader->header_seen()) {
      dat.header = std::move(parts[k]->records.header);
      dat.header_settings = std::move(parts[k]->records.header_settings);
      break;
    }
  }
}

}  // namespace

int load_parts(DatFile& dat, const LoadOptions& options, Console& out, StatementLine read_line, unsigned count) {
  const int fd = dat.input->plain_file();
  const uint64_t size = dat.input->file_size();
  std::vector<std::unique_ptr<Part>> parts;
  for (unsigned k = 0; k < count; ++k) parts.push_back(std::make_unique<Part>());
  run_parts(count, [&](unsigned k) {
    if (k > 0) parts[k]->begin = part_start(fd, size / count * k);
  });
  for (unsigned k = 0; k < count; ++k) {
    parts[k]->end = k + 1 < count ? parts[k + 1]->begin : LineReader::k_to_end;
  }
  run_parts(count, [&](unsigned k) { read_part(*parts[k], dat, options, out, read_line, fd, k == 0); });

  for (const auto& part : parts) {
    if (!part->error.empty()) {
      dat.input->read_failed(part->error);
      break;
    }
  }
  fill_inherited(parts);

  size_t games = dat.games.size();
  size_t roms = dat.roms.size();
  size_t samples = dat.samples.size();
  size_t names = dat.rom_names.size();
  size_t details = dat.game_details.size();
  size_t disks = dat.disks.size();
  const bool name_sets = (dat.format_flags & FORMAT_NAME_SETS) != 0;
  for (unsigned k = 1; k < count; ++k) {
    Part& part = *parts[k];
    part.first_game = games;
    part.first_rom = roms;
    part.first_sample = samples;
    part.first_name = names;
    part.first_details = details;
    part.first_disk = disks;
    details += part.records.game_details.size();
    disks += part.records.disks.size();
    parts[0]->reader->add_unkept(part.reader->unkept());
    names += part.records.rom_names.size();
    games += part.records.games.size();
    roms += part.records.roms.size();
    samples += part.records.samples.size();
    dat.rom_count += part.records.rom_count;
    dat.resource_rom_count += part.records.resource_rom_count;
    dat.clone_count += part.records.clone_count;
    dat.resource_count += part.records.resource_count;
  }
  if ((dat.format_flags & FORMAT_HASHES) != 0) {
    join_details(dat, parts);
  }
  Placements placements{placement_after(dat.games, fix_games), placement_after(dat.roms, fix_roms),
                        placement_after(dat.name_sets, fix_name_sets),
                        placement_after(dat.rom_names, fix_nothing), placement_after(dat.samples, fix_samples)};
  for (unsigned k = 1; k < count; ++k) {
    Part& part = *parts[k];
    add_piece(placements.games, part.records.games, part);
    add_piece(placements.roms, part.records.roms, part);
    add_piece(placements.name_sets, part.records.name_sets, part);
    add_piece(placements.rom_names, part.records.rom_names, part);
    add_piece(placements.samples, part.records.samples, part);
  }
  const MappedRecords mapped;  // for a datfile's block that grows now
  // nothing throws from here until every uninitialised record is constructed
  grow_uninitialised(dat.games, games);
  grow_uninitialised(dat.roms, roms);
  grow_uninitialised(dat.samples, samples);
  if (name_sets) {
    grow_uninitialised(dat.name_sets, roms);
    grow_uninitialised(dat.rom_names, names);
  }
  place_into(placements.games, dat.games);
  place_into(placements.roms, dat.roms);
  place_into(placements.name_sets, dat.name_sets);
  place_into(placements.rom_names, dat.rom_names);
  place_into(placements.samples, dat.samples);
  std::exception_ptr failure;
  try {
    run_parts(count - 1, [&](unsigned k) { place(*parts[k + 1], k, placements); });
  } catch (...) {
    // no room even to start threads: the records are still made, here
    failure = std::current_exception();
    for (unsigned k = 1; k < count; ++k) place(*parts[k], k - 1, placements);
  }
  for (unsigned k = 1; k < count; ++k) forget_records(*parts[k]);
  for (unsigned k = 0; k + 1 < count; ++k) {
    placements.games.second_step(k);
    placements.roms.second_step(k);
    placements.name_sets.second_step(k);
    placements.rom_names.second_step(k);
    placements.samples.second_step(k);
  }
  // games' bytes are now where they stay
  for (size_t i = parts.size() > 1 ? parts[1]->first_game : games; i < games; ++i) dat.games[i].name.rebase();
  if (failure != nullptr) std::rethrow_exception(failure);
  return parts[0]->reader->end_of_file();
}

bool load_in_parts(DatFile& dat, const LoadOptions& options, Console& out, StatementLine read_line, int& result) {
  const unsigned count = part_count(dat, options);
  if (count == 0) {
    return false;
  }
  try {
    result = load_parts(dat, options, out, read_line, count);
  } catch (const std::bad_alloc&) {
    forget_parts(dat);  // more threads must not fail where one pass fits
    return false;
  }
  return true;
}

}  // namespace quern
