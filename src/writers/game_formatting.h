// Formatting the games of a datfile, on one thread or several. With several,
// the games are cut into short ranges that worker threads format in turn,
// each into buffers of its own, and the calling thread writes the buffers in
// game order, as they are and several to a call, so the bytes are those one
// thread would write. Only a window
// of ranges is formatted ahead of the writing, and a range hands its text on
// in chunks, so the memory held stays bounded however large the output.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "dat/output_file.h"
#include "dat/records.h"

namespace quern {

// Where a writer formats its text: a buffer to append to, handed on
// whenever it holds a large chunk.
class TextSink {
 public:
  static constexpr size_t k_chunk_size = size_t{1} << 20;

  explicit TextSink(std::string& buffer) : m_buffer(buffer) {}
  virtual ~TextSink() = default;
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;

  // Stays the same object for the sink's life; only its contents move on.
  std::string& buffer() { return m_buffer; }
  void flush_if_full() {
    if (m_buffer.size() >= k_chunk_size) hand_on();
  }

 protected:
  virtual void hand_on() = 0;

 private:
  std::string& m_buffer;
};

// How the games are shared out: one thread formats and writes them all.
struct FormatPlan {
  unsigned threads = 1;
  size_t games_per_range = 0;
};

// A plan for games formatted on at most threads threads; a single thread
// when there is one or there is nothing to share.
FormatPlan plan_formatting(size_t games, unsigned threads);

// Calls format(sink, begin, end, worker) for ranges of games [begin, end)
// covering 0 to games, on plan.threads workers (numbered from 0) or, with
// one thread, once on the calling thread with a sink into file. The text
// reaches file in game order. An exception thrown by format stops the work
// and is thrown again here once every worker has finished.
using RangeFormatter = std::function<void(TextSink& sink, size_t begin, size_t end, unsigned worker)>;
void format_ranges(OutputFile& file, size_t games, const FormatPlan& plan, const RangeFormatter& format);

// Formats every game of dat with format_game(sink, game, counters) and
// returns the counters of all threads added up.
// Several threads hold text ahead of the writing: when that runs out of
// memory, what they wrote is taken back and one thread formats every game
// again, as it would have with one thread from the start.
template <typename Counters, typename FormatGame>
Counters format_games(OutputFile& file, const DatFile& dat, const FormatPlan& plan, FormatGame format_game) {
  std::vector<Counters> per_worker(plan.threads > 1 ? plan.threads : 1);
  const RangeFormatter format = [&](TextSink& sink, size_t begin, size_t end, unsigned worker) {
    Counters counters{};  // local, so that workers never share a cache line
    for (size_t i = begin; i < end; ++i) {
      format_game(sink, dat.games[i], counters);
      sink.flush_if_full();
    }
    per_worker[worker] += counters;
  };
  const off_t start = file.position();
  try {
    format_ranges(file, dat.games.size(), plan, format);
  } catch (const std::bad_alloc&) {
    if (plan.threads <= 1 || !file.rewind_to(start)) throw;
    std::fill(per_worker.begin(), per_worker.end(), Counters{});
    format_ranges(file, dat.games.size(), FormatPlan{}, format);
  }
  Counters total{};
  for (const Counters& counters : per_worker) total += counters;
  return total;
}

}  // namespace quern
