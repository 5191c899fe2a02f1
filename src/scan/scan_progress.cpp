/*
 * Redraws a status line on standard error from its own thread, while the scan just adds to atomic
 * counters.
 */
#include "scan/scan_progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "dat/text.h"

namespace quern {

namespace {

constexpr std::chrono::milliseconds k_quiet_time{1000};
constexpr std::chrono::milliseconds k_refresh{250};
constexpr uint64_t k_megabyte = 1000 * 1000;

}  // namespace

ScanProgress::ScanProgress(uint64_t files, uint64_t bytes) : m_files(files), m_bytes(bytes) {
  if (isatty(STDERR_FILENO) == 1) {
    m_thread = std::thread([this] { show(); });
  }
}

ScanProgress::~ScanProgress() {
  // Without a terminal no thread was started, and joining one would throw.
  if (!m_thread.joinable()) return;
  {
    // Setting the flag under the mutex keeps the wake-up from falling between the thread's check
    // and its wait.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_stop_changed.notify_all();
  m_thread.join();
}

void ScanProgress::show() {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_stop_changed.wait_for(lock, k_quiet_time, [this] { return m_stop; })) {
    return;  // a short scan shows nothing
  }
  do {
    // Relaxed loads suffice for display, though the two counts may be slightly out of step.
    // Megabytes round down: 2,900,000 bytes show as 2.
    const std::string line = cat("\rScanning: ", m_files_done.load(std::memory_order_relaxed), " of ", m_files,
                                 " files, ", m_bytes_done.load(std::memory_order_relaxed) / k_megabyte, " of ",
                                 m_bytes / k_megabyte, " MB");
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  } while (!m_stop_changed.wait_for(lock, k_refresh, [this] { return m_stop; }));
  // Returns to the line's start and erases to its end.
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
}

}  // namespace quern
