#pragma once

#include "dat/records.h"

namespace quern {

// Bytewise on unsigned bytes: negative, zero or positive.
int compare_game_names(const GameRecord& a, const GameRecord& b);
int compare_rom_names(const RomRecord& a, const RomRecord& b);

// Sorts the games by name; equal names keep their file order. Threads: how
// many it may use, 0 for worker_threads(); every count gives the same order.
void sort_games(DatFile& dat, unsigned threads = 0);

}  // namespace quern
