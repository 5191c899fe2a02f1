#include "writers/game_formatting.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace quern {

namespace {

// Short ranges keep the threads evenly busy; past this many games a range
// gains nothing more.
constexpr size_t k_ranges_per_thread = 32;
constexpr size_t k_most_games_per_range = 512;
// Ranges formatted ahead of the writing, per thread.
constexpr size_t k_window_per_thread = 2;
// Chunks of one range waiting to be written before its worker waits too.
constexpr size_t k_most_waiting_chunks = 2;

class FileSink final : public TextSink {
 public:
  explicit FileSink(OutputFile& file) : TextSink(file.buffer()), m_file(file) {}

 private:
  void hand_on() override { m_file.flush_if_full(); }
  OutputFile& m_file;
};

// Thrown inside a worker to leave its range when another thread failed.
struct Stopped {};

struct Range {
  std::deque<std::string> chunks;
  bool done = false;
  // the range's worker waits here while chunks is full
  std::condition_variable room;
  bool waiting_for_room = false;
};

class Workshop {
 public:
  Workshop(size_t games, const FormatPlan& plan, const RangeFormatter& format)
      : m_games(games),
        m_per_range(plan.games_per_range),
        m_range_count((games + plan.games_per_range - 1) / plan.games_per_range),
        m_window(std::max<size_t>(1, plan.threads * k_window_per_thread)),
        m_ranges(m_window),
        m_format(format) {}

  void work(unsigned worker);
  void write_all(OutputFile& file);
  void fail(std::exception_ptr error);
  void rethrow_failure() {
    if (m_error) std::rethrow_exception(m_error);
  }

  // Hands a full chunk of range on to the writer; waits while that range
  // already has chunks waiting.
  void hand_on(size_t range, std::string& chunk);

 private:
  std::string spare_buffer();
  Range& slot(size_t range) { return m_ranges[range % m_window]; }

  const size_t m_games;
  const size_t m_per_range;
  const size_t m_range_count;
  const size_t m_window;
  std::vector<Range> m_ranges;
  const RangeFormatter& m_format;

  // Each thread is woken only when what it waits for has happened: a wake
  // of every thread per chunk costs more than the formatting gains.
  std::mutex m_mutex;
  std::condition_variable m_writer_wakes;  // the range being written has text or is done
  bool m_writer_waiting = false;
  std::condition_variable m_window_opens;  // a range can be taken
  int m_window_waiters = 0;
  size_t m_next_range = 0;     // the next range a worker takes
  size_t m_writing_range = 0;  // the range whose text is written now
  std::vector<std::string> m_spares;  // emptied buffers, kept for their room
  bool m_failed = false;
  std::exception_ptr m_error;
};

class RangeSink final : public TextSink {
 public:
  // The base only keeps a reference to m_text until it is made.
  RangeSink(Workshop& shop, size_t range, std::string buffer)
      : TextSink(m_text), m_text(std::move(buffer)), m_shop(shop), m_range(range) {}

 private:
  void hand_on() override { m_shop.hand_on(m_range, m_text); }
  std::string m_text;
  Workshop& m_shop;
  size_t m_range;
};

std::string Workshop::spare_buffer() {
  // called with the mutex held
  if (!m_spares.empty()) {
    std::string buffer = std::move(m_spares.back());
    m_spares.pop_back();
    return buffer;
  }
  // Room for a whole chunk at once: growing by steps would map fresh pages
  // for every step, and the kernel's zeroing of them costs more than the
  // formatting. Only the pages a range writes are ever touched.
  std::string buffer;
  buffer.reserve(TextSink::k_chunk_size + (TextSink::k_chunk_size >> 2));
  return buffer;
}

void Workshop::hand_on(size_t range, std::string& chunk) {
  std::unique_lock lock(m_mutex);
  Range& own = slot(range);
  own.waiting_for_room = true;
  own.room.wait(lock, [&] { return m_failed || own.chunks.size() < k_most_waiting_chunks; });
  own.waiting_for_room = false;
  if (m_failed) throw Stopped{};
  own.chunks.push_back(std::move(chunk));
  chunk = spare_buffer();
  const bool wake = m_writer_waiting && range == m_writing_range;
  lock.unlock();
  if (wake) m_writer_wakes.notify_one();
}

void Workshop::fail(std::exception_ptr error) {
  {
    std::lock_guard lock(m_mutex);
    if (!m_failed) {
      m_failed = true;
      m_error = std::move(error);
    }
  }
  m_window_opens.notify_all();
  m_writer_wakes.notify_all();
  for (Range& range : m_ranges) range.room.notify_all();
}

void Workshop::work(unsigned worker) {
  try {
    for (;;) {
      size_t range = 0;
      std::string buffer;
      {
        std::unique_lock lock(m_mutex);
        ++m_window_waiters;
        m_window_opens.wait(lock, [&] {
          return m_failed || m_next_range >= m_range_count || m_next_range < m_writing_range + m_window;
        });
        --m_window_waiters;
        if (m_failed || m_next_range >= m_range_count) {
          lock.unlock();
          m_window_opens.notify_all();  // the others leave too
          return;
        }
        range = m_next_range++;
        buffer = spare_buffer();
      }
      RangeSink sink(*this, range, std::move(buffer));
      const size_t begin = range * m_per_range;
      m_format(sink, begin, std::min(m_games, begin + m_per_range), worker);
      bool wake = false;
      {
        std::lock_guard lock(m_mutex);
        if (sink.buffer().empty()) {
          m_spares.push_back(std::move(sink.buffer()));
        } else {
          slot(range).chunks.push_back(std::move(sink.buffer()));
        }
        slot(range).done = true;
        wake = m_writer_waiting && range == m_writing_range;
      }
      if (wake) m_writer_wakes.notify_one();
    }
  } catch (const Stopped&) {
  } catch (...) {
    fail(std::current_exception());
  }
}

void Workshop::write_all(OutputFile& file) {
  for (size_t range = 0; range < m_range_count; ++range) {
    for (;;) {
      std::string chunk;
      {
        std::unique_lock lock(m_mutex);
        Range& waiting = slot(range);
        m_writer_waiting = true;
        m_writer_wakes.wait(lock, [&] { return m_failed || !waiting.chunks.empty() || waiting.done; });
        m_writer_waiting = false;
        if (m_failed) return;
        if (waiting.chunks.empty()) {
          waiting.done = false;  // the slot is free for the range a window later
          ++m_writing_range;
          const bool wake = m_window_waiters > 0;
          lock.unlock();
          if (wake) m_window_opens.notify_one();
          break;
        }
        chunk = std::move(waiting.chunks.front());
        waiting.chunks.pop_front();
        if (waiting.waiting_for_room) waiting.room.notify_one();
      }
      std::string& out = file.buffer();
      if (out.empty() && chunk.size() >= TextSink::k_chunk_size) {
        // a full chunk is written as it is, without a copy
        out.swap(chunk);
        file.flush_if_full();
        out.swap(chunk);
      } else {
        out.append(chunk);
        file.flush_if_full();
      }
      chunk.clear();
      std::lock_guard lock(m_mutex);
      m_spares.push_back(std::move(chunk));
    }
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
  std::vector<std::thread> workers;
  workers.reserve(plan.threads);
  try {
    for (unsigned worker = 0; worker < plan.threads; ++worker) {
      workers.emplace_back([&shop, worker] { shop.work(worker); });
    }
  } catch (const std::system_error&) {
    // fewer threads than planned: those that started do all the ranges
  }
  if (workers.empty()) {
    FileSink sink(file);
    format(sink, 0, games, 0);
    return;
  }
  try {
    shop.write_all(file);
  } catch (...) {
    shop.fail(std::current_exception());
  }
  for (std::thread& worker : workers) worker.join();
  shop.rethrow_failure();
}

}  // namespace quern
