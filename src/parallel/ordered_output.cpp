#include "parallel/ordered_output.h"

#include "parallel/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

namespace quern {

namespace {

// Short ranges keep the threads evenly busy; past this many games a range
// gains nothing more, and its text seldom outgrows a buffer's first room.
constexpr size_t k_ranges_per_thread = 32;
constexpr size_t k_most_games_per_range = 192;
// Ranges formatted ahead of the writing, per thread.
constexpr size_t k_window_per_thread = 2;
// How often a worker waiting for the window looks again.
constexpr std::chrono::microseconds k_window_poll{50};
// Chunks of one range waiting to be written before its worker waits too.
constexpr size_t k_most_waiting_chunks = 2;
// The writer hands this much text to one call at most, so that the
// buffers go back to the workers while the rest is formatted.
constexpr size_t k_most_batch_bytes = size_t{1} << 20;
constexpr size_t k_most_batch_chunks = 64;

class FileSink final : public TextSink {
 public:
  explicit FileSink(OutputFile& file) : TextSink(file.buffer()), m_file(file) {}

 private:
  void hand_on() override { m_file.flush_if_full(); }
  OutputFile& m_file;
};

// Thrown inside a worker to leave its range when another thread failed.
struct Stopped {};

// Room for the text of a range of usual games at once, small enough for
// the allocator to keep it when it is freed: a chunk-sized buffer would be
// mapped afresh and unmapped again each time. A range that needs more grows
// its buffer, which keeps that room when it is used again.
constexpr size_t k_first_buffer_room = size_t{256} << 10;

std::string new_buffer() {
  std::string buffer;
  buffer.reserve(k_first_buffer_room);
  return buffer;
}

// One place in the window of ranges being formatted: a range, then the
// range a window later. Only that range's worker and the writer meet here,
// each behind the slot's own lock, so threads seldom wait for one another.
struct Slot {
  std::mutex mutex;
  std::deque<std::string> chunks;  // the range's text, waiting to be written
  bool done = false;               // every chunk of the range is in chunks
  // Each thread is woken only when it waits: a wake is a system call.
  std::condition_variable room_wakes;  // chunks has room
  bool room_waiting = false;           // only the range's own worker waits for room
  std::condition_variable writer_wakes;  // chunks has text, or done
  bool writer_waiting = false;
};

class Workshop {
 public:
  Workshop(size_t games, const FormatPlan& plan, const RangeFormatter& format)
      : m_games(games),
        m_per_range(plan.games_per_range),
        m_range_count((games + plan.games_per_range - 1) / plan.games_per_range),
        m_window(std::max<size_t>(1, plan.threads * k_window_per_thread)),
        m_slots(m_window),
        m_format(format),
        m_window_end(m_window) {}

  void work(unsigned worker);
  void write_all(OutputFile& file);
  void fail(std::exception_ptr error);
  void rethrow_failure() {
    if (m_error) std::rethrow_exception(m_error);
  }

  // Hands a full chunk of the range on to the writer; waits while the
  // range already has chunks waiting.
  void hand_on(Slot& slot, std::string& chunk);

 private:
  Slot& slot_of(size_t range) { return m_slots[range % m_window]; }
  bool failed() const { return m_failed.load(std::memory_order_acquire); }
  // Takes what the range has ready; false when nothing more was ready.
  bool collect(size_t& range, std::vector<std::string>& batch, size_t& bytes);
  void open_window(size_t written);
  std::string take_spare();
  void give_back(std::vector<std::string>& written);

  const size_t m_games;
  const size_t m_per_range;
  const size_t m_range_count;
  const size_t m_window;
  std::vector<Slot> m_slots;
  const RangeFormatter& m_format;

  // Written buffers, kept for their pages: a fresh buffer's pages cost
  // the kernel's zeroing again, and mapping them stalls the other threads.
  std::mutex m_spares_mutex;
  std::vector<std::string> m_spares;

  // The ranges below the window's end may be formatted: their slots are
  // free. The writer moves it once a batch and wakes nobody: a worker
  // waiting for it looks again every k_window_poll. Waking a sleeping
  // thread cost the writer more than writing the range's text, and the
  // writer is what the others wait for.
  std::mutex m_window_mutex;
  std::condition_variable m_window_wakes;  // only on a failure
  size_t m_window_end;

  std::atomic<size_t> m_next_range{0};
  std::atomic<bool> m_failed{false};
  std::mutex m_error_mutex;
  std::exception_ptr m_error;
};

class RangeSink final : public TextSink {
 public:
  // The base only keeps a reference to m_text until it is made.
  RangeSink(Workshop& shop, Slot& slot, std::string buffer)
      : TextSink(m_text), m_text(std::move(buffer)), m_shop(shop), m_slot(slot) {}

 private:
  void hand_on() override { m_shop.hand_on(m_slot, m_text); }
  std::string m_text;
  Workshop& m_shop;
  Slot& m_slot;
};

std::string Workshop::take_spare() {
  {
    std::lock_guard lock(m_spares_mutex);
    if (!m_spares.empty()) {
      std::string buffer = std::move(m_spares.back());
      m_spares.pop_back();
      return buffer;
    }
  }
  return new_buffer();
}

void Workshop::give_back(std::vector<std::string>& written) {
  std::lock_guard lock(m_spares_mutex);
  for (std::string& buffer : written) {
    // as many as the window can use; more would only hold memory
    if (m_spares.size() >= 2 * m_window) break;
    buffer.clear();
    m_spares.push_back(std::move(buffer));
  }
  written.clear();
}

void Workshop::hand_on(Slot& slot, std::string& chunk) {
  std::unique_lock lock(slot.mutex);
  slot.room_waiting = true;
  slot.room_wakes.wait(lock, [&] { return failed() || slot.chunks.size() < k_most_waiting_chunks; });
  slot.room_waiting = false;
  if (failed()) throw Stopped{};
  slot.chunks.push_back(std::move(chunk));
  const bool wake = slot.writer_waiting;
  lock.unlock();
  if (wake) slot.writer_wakes.notify_one();
  chunk = take_spare();
}

void Workshop::fail(std::exception_ptr error) {
  {
    std::lock_guard lock(m_error_mutex);
    if (!m_error) m_error = std::move(error);
  }
  m_failed.store(true, std::memory_order_release);
  // taking a lock orders the flag before any wait that missed it
  { std::lock_guard lock(m_window_mutex); }
  m_window_wakes.notify_all();
  for (Slot& slot : m_slots) {
    { std::lock_guard lock(slot.mutex); }
    slot.room_wakes.notify_all();
    slot.writer_wakes.notify_all();
  }
}

void Workshop::work(unsigned worker) {
  try {
    for (;;) {
      const size_t range = m_next_range.fetch_add(1, std::memory_order_relaxed);
      if (range >= m_range_count || failed()) return;
      Slot& slot = slot_of(range);
      {
        std::unique_lock lock(m_window_mutex);
        while (!failed() && range >= m_window_end) m_window_wakes.wait_for(lock, k_window_poll);
        if (failed()) return;
      }
      RangeSink sink(*this, slot, take_spare());
      const size_t begin = range * m_per_range;
      m_format(sink, begin, std::min(m_games, begin + m_per_range), worker);
      bool wake = false;
      const bool empty = sink.buffer().empty();
      {
        std::lock_guard lock(slot.mutex);
        if (!empty) slot.chunks.push_back(std::move(sink.buffer()));
        slot.done = true;
        wake = slot.writer_waiting;
      }
      if (wake) slot.writer_wakes.notify_one();
      if (empty) {
        std::lock_guard lock(m_spares_mutex);
        m_spares.push_back(std::move(sink.buffer()));
      }
    }
  } catch (const Stopped&) {
  } catch (...) {
    fail(std::current_exception());
  }
}

bool Workshop::collect(size_t& range, std::vector<std::string>& batch, size_t& bytes) {
  Slot& slot = slot_of(range);
  // with nothing to write meanwhile the writer waits for this range, whose
  // worker may still be held back when the ranges before it had no text
  if (batch.empty()) open_window(range);
  bool wake_room = false;
  bool finished = false;
  {
    std::unique_lock lock(slot.mutex);
    if (batch.empty()) {
      slot.writer_waiting = true;
      slot.writer_wakes.wait(lock, [&] { return failed() || !slot.chunks.empty() || slot.done; });
      slot.writer_waiting = false;
    }
    if (failed()) return false;
    if (slot.chunks.empty() && !slot.done) return false;
    const bool had_full = slot.chunks.size() >= k_most_waiting_chunks;
    while (!slot.chunks.empty()) {
      bytes += slot.chunks.front().size();
      batch.push_back(std::move(slot.chunks.front()));
      slot.chunks.pop_front();
    }
    if (slot.done) {
      slot.done = false;  // the slot is free for the range a window later
      finished = true;
    }
    wake_room = had_full && slot.room_waiting;
  }
  if (wake_room) slot.room_wakes.notify_one();
  if (!finished) return false;
  ++range;
  return true;
}

void Workshop::open_window(size_t written) {
  std::lock_guard lock(m_window_mutex);
  m_window_end = std::max(m_window_end, written + m_window);
}

void Workshop::write_all(OutputFile& file) {
  std::vector<std::string> batch;
  batch.reserve(k_most_batch_chunks + k_most_waiting_chunks);
  size_t range = 0;
  while (range < m_range_count) {
    size_t bytes = 0;
    // everything ready, in order, up to a batch
    while (range < m_range_count && bytes < k_most_batch_bytes && batch.size() < k_most_batch_chunks &&
           collect(range, batch, bytes)) {
    }
    if (failed()) return;
    open_window(range);
    // the chunks are written as they are, without a copy
    file.write_pieces(batch);
    give_back(batch);
  }
}

}  // namespace

FormatPlan plan_formatting(size_t games, unsigned threads) {
  if (threads <= 1 || games < 2) return {};
  size_t per_range = games / (threads * k_ranges_per_thread);
  per_range = std::clamp<size_t>(per_range, 1, k_most_games_per_range);
  const size_t ranges = (games + per_range - 1) / per_range;
  return {static_cast<unsigned>(std::min<size_t>(threads, ranges)), per_range};
}

void format_ranges(OutputFile& file, size_t games, const FormatPlan& plan, const RangeFormatter& format) {
  if (plan.threads <= 1 || plan.games_per_range == 0) {
    FileSink sink(file);
    format(sink, 0, games, 0);
    return;
  }
  Workshop shop(games, plan, format);
  // the calling thread writes while the others format
  run_team(plan.threads + 1, [&](Team& team, unsigned member) {
    if (team.size() == 1) {
      // no thread to be had for the formatting
      FileSink sink(file);
      format(sink, 0, games, 0);
    } else if (member == 0) {
      try {
        shop.write_all(file);
      } catch (...) {
        shop.fail(std::current_exception());
      }
    } else {
      shop.work(member - 1);
    }
  });
  shop.rethrow_failure();
}

}  // namespace quern
