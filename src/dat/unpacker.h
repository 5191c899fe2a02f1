#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quern {

// How a datfile is packed, told by its first bytes alone.
enum class Packing { none, zip, seven_zip, gzip, xz, bzip2, zstd };

// The most first bytes detect_packing looks at.
inline constexpr size_t k_packing_magic_bytes = 10;

// The packing whose magic number begins first_bytes; none for anything else.
Packing detect_packing(std::string_view first_bytes);

// Whether block begins with a tar header: its checksum field holds the sum
// of its bytes, counted with that field as blanks. A block of zeros (an
// empty tar's end, or a bomb of zeros) is none.
bool is_tar_header(std::string_view block);

// The libarchive filter code (ARCHIVE_FILTER_*) a stream of this packing
// must show, so that a file is read only as what its first bytes said.
int expected_filter(Packing packing);

// Where the packed bytes come from. read returns the bytes read, 0 at the
// end, or -1 with the reason in *error. seek is empty for a pipe; else it
// moves like lseek and returns the new offset, or -1.
struct PackedSource {
  std::function<int64_t(char* data, size_t size, std::string* error)> read;
  std::function<int64_t(int64_t offset, int whence)> seek;
};

// Unpacks one datfile through libarchive on a thread of its own, which
// stays a few blocks ahead of the reader: unpacking overlaps parsing, and
// no more than those blocks are ever held. An archive must hold exactly one
// regular file (directories do not count); a seekable zip or 7z is counted
// before anything is unpacked, anything else when the file's data ends.
class Unpacker {
 public:
  Unpacker(Packing packing, PackedSource source);
  ~Unpacker();  // stops the thread, wherever it is
  Unpacker(const Unpacker&) = delete;
  Unpacker& operator=(const Unpacker&) = delete;

  // Copies up to size unpacked bytes; 0 at the end or on failure. Throws
  // std::bad_alloc when the unpacking ran out of memory.
  size_t read(char* data, size_t size);

  // Once read has returned 0: libarchive's reason when unpacking failed,
  // and the number of regular files found (1 for a single compressed stream).
  const std::string& error() const { return m_error; }
  int file_count() const { return m_file_count; }

  // Once read has returned bytes or 0: whether the count of files is left
  // for the end of the data (an archive that was not counted first).
  bool counts_at_end() const { return m_counts_at_end; }

 private:
  struct Block {
    std::vector<char> bytes;
    size_t size = 0;
  };
  struct Outcome {
    std::string error;
    int file_count = 1;
    bool out_of_memory = false;
  };

  void run();
  Outcome unpack();
  std::unique_ptr<Block> free_block();
  bool push(std::unique_ptr<Block> block);

  Packing m_packing;
  PackedSource m_source;

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::unique_ptr<Block>> m_full;  // unpacked, in order, not yet read
  std::vector<std::unique_ptr<Block>> m_free;
  size_t m_made = 0;
  bool m_done = false;
  std::atomic<bool> m_cancel{false};
  std::atomic<bool> m_counts_at_end{false};  // set before the first block is pushed
  Outcome m_outcome;  // the thread's, under m_mutex

  std::unique_ptr<Block> m_current;  // the reader's block
  size_t m_taken = 0;
  std::string m_error;
  int m_file_count = 1;
  std::thread m_thread;  // last: started once everything above exists
};

}  // namespace quern
