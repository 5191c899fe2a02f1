#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace quern {

// Files and bytes done of a scan, shown on standard error once the scan has
// taken more than a second, when standard error is a terminal; nothing
// otherwise. The line is cleared when the scan ends.
class ScanProgress {
 public:
  ScanProgress(uint64_t files, uint64_t bytes);
  ~ScanProgress();  // stops the display and clears its line
  ScanProgress(const ScanProgress&) = delete;
  ScanProgress& operator=(const ScanProgress&) = delete;

  void add_bytes(uint64_t bytes) { m_bytes_done.fetch_add(bytes, std::memory_order_relaxed); }
  void add_file() { m_files_done.fetch_add(1, std::memory_order_relaxed); }

 private:
  void show();

  uint64_t m_files = 0;
  uint64_t m_bytes = 0;
  std::atomic<uint64_t> m_files_done{0};
  std::atomic<uint64_t> m_bytes_done{0};
  std::mutex m_mutex;
  std::condition_variable m_stop_changed;
  bool m_stop = false;
  std::thread m_thread;  // only with a terminal on standard error
};

}  // namespace quern
