#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>

namespace quern {

// The libarchive functions the unpacking calls, loaded from the library
// when the first packed datfile is opened. Linked in, the library and the
// dozen it needs in turn took about a millisecond to load at every start,
// as long as reading 5 MB of a plain datfile, for the few runs that unpack.
#define QUERN_ARCHIVE_CALLS(call)                   \
  call(archive_error_string)                        \
  call(archive_entry_filetype)                      \
  call(archive_entry_pathname)                      \
  call(archive_errno)                               \
  call(archive_filter_code)                         \
  call(archive_read_data)                           \
  call(archive_read_data_block)                     \
  call(archive_read_free)                           \
  call(archive_read_new)                            \
  call(archive_read_next_header)                    \
  call(archive_read_open1)                          \
  call(archive_read_open_fd)                        \
  call(archive_read_set_callback_data)              \
  call(archive_read_set_read_callback)              \
  call(archive_read_set_seek_callback)              \
  call(archive_read_support_filter_bzip2)           \
  call(archive_read_support_filter_gzip)            \
  call(archive_read_support_filter_xz)              \
  call(archive_read_support_filter_zstd)            \
  call(archive_read_support_format_7zip)            \
  call(archive_read_support_format_empty)           \
  call(archive_read_support_format_raw)             \
  call(archive_read_support_format_tar)             \
  call(archive_read_support_format_zip_seekable)    \
  call(archive_read_support_format_zip_streamable)  \
  call(archive_set_error)

struct ArchiveLibrary {
#define QUERN_ARCHIVE_POINTER(name) decltype(&::name) name = nullptr;
  QUERN_ARCHIVE_CALLS(QUERN_ARCHIVE_POINTER)
#undef QUERN_ARCHIVE_POINTER
};

// The library, loaded on the first call (by one thread however many ask);
// null when it cannot be loaded, with the reason in error. Throws
// std::bad_alloc when the loader ran out of memory.
const ArchiveLibrary* load_archive_library(std::string& error);

// The library once load_archive_library has returned it.
const ArchiveLibrary& archive_library();

}  // namespace quern
