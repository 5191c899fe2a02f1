#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "dat/console.h"

namespace quern {

struct NamedTemporary;

// An output file written through one large buffer. Write errors are
// remembered and reported by close().
//
// A failed, unfinished or killed output never harms the file that was
// there: a regular file (or a new one) is written to a temporary file in
// its directory, which close() renames over it only when every byte is
// safely written. In "a" mode that file starts as a copy of the old one,
// so an append too is whole or not at all. The temporary file is unnamed
// where the file system allows (nothing is left even by kill -9); else it
// is named beside the target and SIGINT, SIGTERM and SIGHUP remove it
// before they end the run. Devices, FIFOs and /proc/self/fd entries are
// written directly. An output that is never closed (an exception unwinding
// the writer) is discarded the same way.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens path for writing ("w") or appending ("a"). Refuses a path that is
  // one of the inputs (same device and inode). Prints why on failure.
  bool open(const std::string& path, std::string_view mode, std::initializer_list<std::string_view> inputs,
            Console& out);

  // Text appended here is flushed in large chunks.
  std::string& buffer() { return m_buffer; }
  void write(std::string_view text) {
    m_buffer.append(text);
    flush_if_full();
  }
  void flush_if_full() {
    if (m_buffer.size() >= k_flush_size) flush();
  }
  // Writes what the buffer holds, then pieces, without copying them.
  void write_pieces(std::span<const std::string> pieces);

  // How many bytes have been handed over so far.
  off_t position() const { return m_written + static_cast<off_t>(m_buffer.size()); }
  // Takes back what was handed over after position, so that it can be
  // written again; false when it cannot (a device or a pipe written
  // directly, or a failed write).
  bool rewind_to(off_t position);

  // Flushes, closes and puts the finished file in place; false when any
  // byte could not be written, and then the old file is as it was.
  bool close();

  // Why the output failed (an errno value); 0 when it did not.
  int error() const { return m_error; }

 private:
  void fail(int error) {
    if (!m_failed) m_error = error;
    m_failed = true;
  }
  static constexpr size_t k_flush_size = size_t{1} << 20;
  bool open_replacement(const std::string& path, const std::string& target, bool appending, Console& out);
  int create_temporary(const std::string& target);
  static std::string temporary_name(const std::string& target);
  bool copy_old_file(const std::string& target, off_t length);
  bool name_unnamed();
  bool open_directly(const std::string& path, bool appending, Console& out);
  void flush();
  void write_out(std::span<const std::string_view> pieces);
  void reserve_room(size_t more);
  void discard();

  int m_fd = -1;
  std::string m_buffer;
  bool m_failed = false;
  int m_error = 0;
  // To a regular file: the temporary file and the file it replaces. An
  // unnamed one gets its name only in close().
  std::string m_temporary;
  std::string m_target;
  bool m_unnamed = false;
  NamedTemporary* m_named = nullptr;  // what a signal removes
  bool m_sync_before_rename = false;  // only an old file has something to lose
  // Bytes written to the temporary file, and the room reserved for it on
  // the disk ahead of them; 0 when the file system gains nothing by it.
  off_t m_written = 0;
  off_t m_reserved = 0;
  bool m_reserving = false;
  bool m_trim_at_close = false;  // a reservation may have been made
  // "a" to a regular file written through /proc: a descriptor of it and
  // its length before.
  int m_rollback_fd = -1;
  off_t m_old_length = 0;
};

// Before a long load: false, after "Error opening %s\n", for an output
// that open() would refuse because of who owns what in a sticky directory
// (a link there that must not be followed, a file the user may not rename
// over).
bool output_may_be_opened(const std::string& path, Console& out);

// Whether temporary outputs may be unnamed; on by default. Turned off, every
// output takes the named path of a file system without unnamed files.
void allow_unnamed_temporaries(bool allowed);

}  // namespace quern
