#include "dat/records.h"

namespace quern {

int release_dat(DatFile& dat) {
  // swap with empties so the memory really goes back
  std::vector<HeaderField>().swap(dat.header);
  std::vector<DiskRecord>().swap(dat.disks);
  std::vector<GameDetails>().swap(dat.game_details);
  std::vector<RomDetails>().swap(dat.rom_details);
  RecordVector<SampleRecord>().swap(dat.samples);
  RecordVector<RomNameSet>().swap(dat.name_sets);
  RecordVector<RomName>().swap(dat.rom_names);
  RecordVector<RomRecord>().swap(dat.roms);
  RecordVector<GameRecord>().swap(dat.games);
  dat.input.reset();
  return 0;
}

}  // namespace quern
