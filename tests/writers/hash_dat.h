// Datfiles of a format with hashes (year, manufacturer, ROM details, disks),
// built in code as the XML reader leaves them, for the writers' tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dat/records.h"

namespace quern::testing {

// Builds a DatFile in memory by chained calls, each appending to the flat record vectors and
// linking records through next indexes, with the counts kept in step. A game's ROMs and disks
// arrive together with it, while sample() extends the game added last and so has to follow its
// game() call. ROM details grow in step with the ROMs, so one index serves both vectors. The free
// functions below shape the records that go in, leaving the links for the class to fill.
class HashDat {
 public:
  HashDat() {
    m_dat.path = "in.xml";
    m_dat.format = &format_with("Logiqx XML", 0x47f);
  }

  struct Rom {
    RomRecord rom;
    RomDetails details = {};
  };

  // A game without GameDetails, as an entry with no year, manufacturer or
  // disk may be read.
  HashDat& game(GameRecord game, const std::vector<Rom>& roms) { return add(std::move(game), roms, nullptr, {}); }

  HashDat& game(GameRecord game, const std::vector<Rom>& roms, const GameDetails& details,
                const std::vector<DiskRecord>& disks = {}) {
    return add(std::move(game), roms, &details, disks);
  }

  // Adds a sample to the last game.
  HashDat& sample(std::string name) {
    // At least one game must have been added, as back() on an empty vector is undefined.
    GameRecord& game = m_dat.games.back();
    RecordIndex index = static_cast<RecordIndex>(m_dat.samples.size());
    m_dat.samples.push_back(SampleRecord{name, k_none});
    if (game.samples == k_none) {
      game.samples = index;
    } else {
      // Samples go only to the last game, so its previous sample sits right before the new one:
      // with samples 0 and 1, game.samples is 0 and samples[0].next is 1.
      m_dat.samples[index - 1].next = index;
    }
    m_dat.sample_count = static_cast<int32_t>(m_dat.samples.size());
    return *this;
  }

  // The same records under other format flags.
  HashDat& flags(uint32_t format_flags) {
    // The stored pointer stays good because format_with keeps its formats as long as the tests
    // run.
    m_dat.format = &format_with(m_dat.format->description, format_flags);
    return *this;
  }

  const DatFile& dat() const { return m_dat; }

 private:
  HashDat& add(GameRecord game, const std::vector<Rom>& roms, const GameDetails* details,
               const std::vector<DiskRecord>& disks) {
    for (const Rom& rom : roms) {
      RecordIndex index = static_cast<RecordIndex>(m_dat.roms.size());
      m_dat.roms.push_back(rom.rom);
      // Pushed even when empty, or later ROMs would find another ROM's details at their index.
      m_dat.rom_details.push_back(rom.details);
      if (game.roms == k_none) {
        game.roms = index;
      } else {
        m_dat.roms[index - 1].next = index;
      }
    }
    if (details != nullptr) {
      game.details = static_cast<RecordIndex>(m_dat.game_details.size());
      m_dat.game_details.push_back(*details);
      for (const DiskRecord& disk : disks) {
        RecordIndex index = static_cast<RecordIndex>(m_dat.disks.size());
        m_dat.disks.push_back(disk);
        // Disks hang from the details, so a game without details has nowhere to link them.
        GameDetails& own = m_dat.game_details.back();
        if (own.disks == k_none) {
          own.disks = index;
        } else {
          m_dat.disks[index - 1].next = index;
        }
        ++m_dat.disk_count;
      }
    }
    m_dat.games.push_back(game);
    m_dat.game_count = static_cast<int32_t>(m_dat.games.size());
    m_dat.rom_count = static_cast<int32_t>(m_dat.roms.size());
    return *this;
  }

  DatFile m_dat;
};

inline RomRecord rom(std::string_view name, std::string_view merge, std::string_view size, std::string_view crc) {
  // k_none ends the chain until a following ROM is linked on.
  return RomRecord{name, merge, size, crc, k_none};
}

inline DiskRecord disk(std::string_view name, std::string_view merge = "", std::string_view md5 = "",
                       std::string_view sha1 = "", std::string_view status = "") {
  return DiskRecord{name, merge, md5, sha1, status, k_none};
}

inline GameDetails made_by(std::string year, std::string manufacturer) {
  GameDetails details;
  details.year = std::move(year);
  details.manufacturer = std::move(manufacturer);
  return details;
}

inline GameRecord named(std::string name, std::string description) {
  GameRecord game;
  game.name = std::move(name);
  game.description = std::move(description);
  return game;
}

}  // namespace quern::testing
