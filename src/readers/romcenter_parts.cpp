// A RomCenter file read in parts at once. A part may start at any line, but
// the lines of one game may lie in every part, and the game's fields come
// from its first line in the file. So each part first only finds the games
// it names and counts their ROMs; then, in part order, each name is given
// its game (a new one where no part before named it) and its ROMs their
// places, all of a game's together; last, each part reads its lines again,
// making its games and ROMs straight in their places, already linked.
#include "readers/romcenter_parts.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

#include "dat/compact_text.h"
#include "dat/dat_input.h"
#include "dat/keyed_hash.h"
#include "dat/line_reader.h"
#include "dat/name_table.h"
#include "memory/page_moves.h"
#include "parallel/thread_pool.h"
#include "readers/parts.h"
#include "readers/readers.h"

namespace quern {

namespace {

using namespace romcenter;

constexpr size_t k_scan_block = size_t{1} << 12;
constexpr unsigned k_most_parts = 1024;  // a part and a shard are numbered in 16 bits

// The start of the first line that begins at or after from; the end of the
// file (where reading stops) when none does.
uint64_t part_start(int fd, uint64_t from) {
  if (from == 0) return 0;
  uint64_t at = from - 1;  // the byte before from tells whether from starts a line
  std::vector<char> block(k_scan_block);
  for (;;) {
    ssize_t got = pread(fd, block.data(), block.size(), static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return at;  // a read error is met again, and reported, by the part that reads here
    const void* feed = std::memchr(block.data(), '\n', static_cast<size_t>(got));
    if (feed != nullptr) return at + static_cast<uint64_t>(static_cast<const char*>(feed) - block.data()) + 1;
    at += static_cast<uint64_t>(got);
  }
}

// A game as one part meets it. Small, since a file whose lines of one game
// lie far apart has nearly every game in every part.
struct PartGame {
  RecordIndex name = k_none;  // the number of its name in its shard
  RecordIndex game = k_none;  // in the datfile
  // Where this part's ROMs of the game go: a game's ROMs lie together, part
  // by part, so the lists are walked in order however scattered the lines.
  // While the part is read, where its next ROM goes.
  RecordIndex first_rom = 0;
  int32_t rom_count = 0;  // while the part is read, the ROMs still to come
  uint16_t shard = 0;     // of its name
  bool first_here = false;  // its first line in the file lies in this part
  bool last_roms = false;   // no later part has ROMs of the game
  bool game_has_roms = false;
  bool made = false;
};

struct Part {
  uint64_t begin = 0;
  uint64_t end = 0;
  std::vector<PartGame> games;          // in the order the part first names them
  std::vector<CompactText> names;       // of games, until the names are joined
  std::vector<RecordIndex> line_games;  // per game line, its game in games
  size_t first_game = 0;  // where the games first named in it go, and their ROMs
  size_t first_rom = 0;
  std::vector<std::vector<RecordIndex>> shard_games;  // its games in each shard
  Counters counters;
  std::string error;
  bool built = false;
};

struct PartGameName {
  const std::vector<CompactText>& names;
  std::string_view operator()(RecordIndex game) const { return names[static_cast<size_t>(game)]; }
};

// Room for the games and lines of a part bytes long, reserved so that they
// are not moved over and over; room left unused takes no memory.
void reserve_for_part(Part& part, uint64_t bytes) {
  constexpr uint64_t k_least_line_bytes = 48;  // game lines are rarely shorter
  const auto lines = static_cast<size_t>(std::min<uint64_t>(bytes / k_least_line_bytes, uint64_t{1} << 26));
  part.line_games.reserve(lines);
  part.games.reserve(lines);
  part.names.reserve(lines);
}

// Finds the games the part's lines name and counts its ROMs.
void scan_part(Part& part, int fd, uint64_t size) {
  reserve_for_part(part, (part.end == LineReader::k_to_end ? std::max(size, part.begin) : part.end) - part.begin);
  NameTable index;
  RecordIndex last = k_none;  // a game's lines mostly follow each other: tried before the index
  LineReader lines(fd, part.begin, part.end);
  for (std::string_view line; lines.next(line);) {
    if (!is_game_line(line)) continue;
    GameLine fields(line);
    std::string_view name = fields[GAME_NAME];
    RecordIndex game = last;
    if (game == k_none || part.names[static_cast<size_t>(game)] != name) {
      NameTable::Place place = index.find(name, PartGameName{part.names});
      game = place.found;
      if (game == k_none) {
        game = static_cast<RecordIndex>(part.games.size());
        part.games.emplace_back();
        part.names.emplace_back(name);
        index.insert(place, game);
      }
    }
    last = game;
    part.line_games.push_back(game);
    if (fields.has_rom()) {
      ++part.games[static_cast<size_t>(game)].rom_count;
    }
  }
  part.error = lines.error();
}

struct Where {
  uint32_t part = 0;
  RecordIndex game = k_none;
};

// The names of one shard: every part's games whose names hash to it, in
// part order. Shards share out the joining of the names, each on a thread,
// with no name in two shards.
struct Shard {
  std::vector<Where> firsts;        // per name, where it is first named
  std::vector<int32_t> rom_counts;  // per name, its game's ROMs
  std::vector<RecordIndex> games;   // per name, its game in the datfile
  std::vector<RecordIndex> first_roms;
};

// Puts each of the part's games in the shard its name hashes to.
void sort_into_shards(Part& part, const HashKey& key, unsigned shards) {
  part.shard_games.assign(shards, {});
  for (size_t g = 0; g < part.games.size(); ++g) {
    const uint64_t hash = siphash_1_3(key, part.names[g]);
    const auto shard = static_cast<uint16_t>((hash >> 32) % shards);
    part.games[g].shard = shard;
    part.shard_games[shard].push_back(static_cast<RecordIndex>(g));
  }
}

// Joins the names of shard s, part by part in order: the first game of
// each name is marked first_here, every game gets the number of its name
// and the place of its ROMs among its name's, and the last game with ROMs
// of each name is marked.
void join_shard(Shard& shard, uint16_t s, std::vector<std::unique_ptr<Part>>& parts) {
  std::vector<Where> last_with_roms;
  auto name_of = [&](RecordIndex name) -> std::string_view {
    const Where& where = shard.firsts[static_cast<size_t>(name)];
    return parts[where.part]->names[static_cast<size_t>(where.game)];
  };
  NameTable index;
  for (uint32_t k = 0; k < parts.size(); ++k) {
    std::vector<PartGame>& games = parts[k]->games;
    for (RecordIndex g : parts[k]->shard_games[s]) {
      PartGame& game = games[static_cast<size_t>(g)];
      NameTable::Place place = index.find(parts[k]->names[static_cast<size_t>(g)], name_of);
      if (place.found == k_none) {
        place.found = static_cast<RecordIndex>(shard.firsts.size());
        shard.firsts.push_back(Where{k, g});
        shard.rom_counts.push_back(0);
        last_with_roms.emplace_back();
        index.insert(place, place.found);
        game.first_here = true;
      }
      const auto name = static_cast<size_t>(place.found);
      game.name = place.found;
      game.first_rom = shard.rom_counts[name];  // until the games have their places
      shard.rom_counts[name] += game.rom_count;
      if (game.rom_count > 0) last_with_roms[name] = Where{k, g};
    }
  }
  for (const Where& last : last_with_roms) {
    if (last.game != k_none) parts[last.part]->games[static_cast<size_t>(last.game)].last_roms = true;
  }
  shard.games.assign(shard.firsts.size(), k_none);
  shard.first_roms.assign(shard.firsts.size(), 0);
}

// Numbers the games in the order of their first lines (part by part, and in
// a part in the order it first names them) and gives their ROMs their places
// in the same order. Returns the number of games and of ROMs.
std::pair<size_t, size_t> place_games(std::vector<std::unique_ptr<Part>>& parts, std::vector<Shard>& shards) {
  size_t games = 0;
  size_t roms = 0;
  for (const auto& part : parts) {
    part->first_game = games;
    part->first_rom = roms;
    for (const PartGame& game : part->games) {
      if (!game.first_here) continue;
      ++games;
      roms += static_cast<size_t>(shards[game.shard].rom_counts[static_cast<size_t>(game.name)]);
    }
  }
  // each name is written by the one game first named with it
  run_parts(static_cast<unsigned>(parts.size()), [&](unsigned k) {
    auto game_number = static_cast<RecordIndex>(parts[k]->first_game);
    auto rom = static_cast<RecordIndex>(parts[k]->first_rom);
    for (const PartGame& game : parts[k]->games) {
      if (!game.first_here) continue;
      Shard& shard = shards[game.shard];
      const auto name = static_cast<size_t>(game.name);
      shard.games[name] = game_number++;
      shard.first_roms[name] = rom;
      rom += shard.rom_counts[name];
    }
  });
  return {games, roms};
}

void join_names(std::vector<std::unique_ptr<Part>>& parts, size_t& games, size_t& roms) {
  const unsigned count = static_cast<unsigned>(parts.size());
  const HashKey key = random_hash_key();
  run_parts(count, [&](unsigned k) { sort_into_shards(*parts[k], key, count); });
  std::vector<Shard> shards(count);
  run_parts(count, [&](unsigned s) { join_shard(shards[s], static_cast<uint16_t>(s), parts); });
  std::tie(games, roms) = place_games(parts, shards);
  run_parts(count, [&](unsigned k) {
    for (PartGame& game : parts[k]->games) {
      const Shard& shard = shards[game.shard];
      const auto name = static_cast<size_t>(game.name);
      game.game = shard.games[name];
      game.first_rom += shard.first_roms[name];
      game.game_has_roms = shard.rom_counts[name] > 0;
    }
    std::vector<std::vector<RecordIndex>>().swap(parts[k]->shard_games);
    std::vector<CompactText>().swap(parts[k]->names);
  });
}

// Makes the records of the part not made yet (all of them when it was not
// read): nothing may read the datfile while one of them is uninitialised.
void make_rest(Part& part, DatFile& dat) {
  for (PartGame& game : part.games) {
    for (; game.rom_count > 0; --game.rom_count) ::new (&dat.roms[static_cast<size_t>(game.first_rom++)]) RomRecord();
    if (game.first_here && !game.made) {
      ::new (&dat.games[static_cast<size_t>(game.game)]) GameRecord();
      game.made = true;
    }
  }
  part.built = true;
}

// Reads the part's lines again, making its games from their first lines and
// its ROMs, linked, in their places in the datfile.
void build_part(Part& part, DatFile& dat, int fd) {
  try {
    LineReader lines(fd, part.begin, part.end);
    size_t line_number = 0;
    for (std::string_view line; lines.next(line);) {
      if (!is_game_line(line)) continue;
      // the same lines as the scan, unless the file changed in between
      if (line_number == part.line_games.size()) break;
      PartGame& game = part.games[static_cast<size_t>(part.line_games[line_number++])];
      GameLine fields(line);
      const int32_t flags = line_flags(fields);
      if (game.first_here && !game.made) {
        GameRecord* record = ::new (&dat.games[static_cast<size_t>(game.game)]) GameRecord();
        game.made = true;
        if (fill_game(*record, fields, flags)) ++part.counters.clones;
        if ((flags & GAME_RESOURCE) != 0) ++part.counters.resources;
        // no part before has ROMs of it, so its first ROM comes here or after
        if (game.game_has_roms) record->roms = game.first_rom;
      }
      if (!fields.has_rom() || game.rom_count == 0) continue;
      const RecordIndex index = game.first_rom++;
      // made here and moved, so that its place far off is only written, never read
      RomRecord rom;
      fill_rom(rom, fields);
      // the game's ROMs lie together, so the next one follows, unless this was its last
      if (--game.rom_count > 0 || !game.last_roms) rom.next = index + 1;
      ::new (&dat.roms[static_cast<size_t>(index)]) RomRecord(std::move(rom));
      if ((flags & GAME_RESOURCE) != 0) ++part.counters.resource_roms;
    }
    if (part.error.empty()) part.error = lines.error();
  } catch (...) {
    make_rest(part, dat);
    throw;
  }
  make_rest(part, dat);
}

bool report_part_errors(const std::vector<std::unique_ptr<Part>>& parts, DatFile& dat) {
  for (const auto& part : parts) {
    if (!part->error.empty()) {
      dat.input->read_failed(part->error);
      return true;
    }
  }
  return false;
}

}  // namespace

int load_romcenter_parts(DatFile& dat, const LoadOptions& /*options*/, Console& out, unsigned count) {
  count = std::clamp(count, 1u, k_most_parts);
  clear_records(dat, Room::freed);  // the arrays are sized once every part is scanned
  const int fd = dat.input->plain_file();
  const uint64_t size = dat.input->file_size();
  std::vector<std::unique_ptr<Part>> parts;
  for (unsigned k = 0; k < count; ++k) parts.push_back(std::make_unique<Part>());
  run_parts(count, [&](unsigned k) { parts[k]->begin = part_start(fd, size / count * k); });
  for (unsigned k = 0; k < count; ++k) {
    parts[k]->end = k + 1 < count ? parts[k + 1]->begin : LineReader::k_to_end;
  }
  run_parts(count, [&](unsigned k) { scan_part(*parts[k], fd, size); });
  if (report_part_errors(parts, dat)) {
    return end_of_file(dat, Counters{}, out);
  }

  size_t games = 0;
  size_t roms = 0;
  join_names(parts, games, roms);
  // nothing throws from here until every uninitialised record is constructed
  grow_uninitialised(dat.games, games);
  try {
    grow_uninitialised(dat.roms, roms);
  } catch (...) {
    for (GameRecord& game : dat.games) ::new (&game) GameRecord();
    throw;
  }
  // The lines of a game may lie anywhere in the file, so its records are
  // written all over these arrays: in huge pages, a big file's writes miss
  // the address cache far less (an eighth off a 200 MB file that scatters
  // every game). Smaller arrays gained nothing from it.
  constexpr size_t k_least_advised_bytes = size_t{64} << 20;
  if (roms * sizeof(RomRecord) >= k_least_advised_bytes) {
    advise_huge_pages(dat.roms.data(), roms * sizeof(RomRecord));
    advise_huge_pages(dat.games.data(), games * sizeof(GameRecord));
  }
  try {
    run_parts(count, [&](unsigned k) { build_part(*parts[k], dat, fd); });
  } catch (...) {
    // no room even to start threads: the records are still made, here
    for (const auto& part : parts) {
      if (!part->built) make_rest(*part, dat);
    }
    throw;
  }

  Counters counters;
  for (const auto& part : parts) {
    counters.clones += part->counters.clones;
    counters.resources += part->counters.resources;
    counters.resource_roms += part->counters.resource_roms;
  }
  report_part_errors(parts, dat);
  parts.clear();
  return end_of_file(dat, counters, out);
}

bool load_romcenter_in_parts(DatFile& dat, const LoadOptions& options, Console& out, int& result) {
  const unsigned count = part_count(dat, options);
  if (count == 0) {
    return false;
  }
  try {
    result = load_romcenter_parts(dat, options, out, count);
  } catch (const std::bad_alloc&) {
    forget_parts(dat);  // more threads must not fail where one pass fits
    return false;
  }
  return true;
}

}  // namespace quern
