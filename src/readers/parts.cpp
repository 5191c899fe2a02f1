#include "readers/parts.h"

#include <algorithm>
#include <cstdint>

#include "dat/dat_input.h"
#include "dat/records.h"
#include "parallel/thread_pool.h"

namespace quern {

namespace {
// Below this many bytes a part costs more in starting a thread and in
// joining its records than it saves.
constexpr uint64_t k_least_part_bytes = uint64_t{4} << 20;
// On two threads the joining of the parts takes about what the second
// thread saves, and the one pass has the huge pages besides.
constexpr unsigned k_least_threads = 3;
}  // namespace

bool can_load_in_parts(const DatFile& dat, const LoadOptions& options) {
  return options.game_filter.empty() && dat.input != nullptr && dat.input->error().empty() &&
         dat.input->plain_file() >= 0;
}

unsigned part_count(const DatFile& dat, const LoadOptions& options) {
  if (!can_load_in_parts(dat, options)) {
    return 0;
  }
  const unsigned threads = options.threads != 0 ? options.threads : worker_threads();
  if (threads < k_least_threads) {
    return 0;
  }
  const uint64_t parts = std::min<uint64_t>(threads, dat.input->file_size() / k_least_part_bytes);
  return parts >= 2 ? static_cast<unsigned>(parts) : 0;
}

void forget_parts(DatFile& dat) {
  DatFile fresh;
  fresh.path = std::move(dat.path);
  fresh.description = std::move(dat.description);
  fresh.format_flags = dat.format_flags;
  fresh.load = dat.load;
  fresh.save = dat.save;
  fresh.input = std::move(dat.input);
  release_dat(dat);
  dat = std::move(fresh);
}

}  // namespace quern
