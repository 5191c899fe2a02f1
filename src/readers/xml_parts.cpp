// An XML datfile read in parts at once (a pipe or a packed file: see
// xml_stream.cpp). The document's prolog (the XML
// declaration, the DOCTYPE and its internal subset) and the root's start
// tag are read first; each part then starts at a line whose first element
// is an entry (game or machine) and is parsed by a parser of its own, which
// reads that prolog first, so that every declaration and entity means the
// same in it, and the root's end tag last. A part that parses so, end tag
// and all, ends where the whole document is between two of the root's
// children, so the part after it starts where one parse of the whole would
// be in just the state it starts in: the records and the first error of
// each part are the whole parse's. A part that fails (its first line was
// not the root's child but inside a comment, a CDATA section, a processing
// instruction, an element; or the text is not well-formed) is read again,
// with the rest of the file, on one thread, after the line ends that give
// its bytes their own lines and columns, as one parse would read them.
#include "readers/xml_parts.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dat/dat_format.h"
#include "dat/console.h"
#include "dat/dat_input.h"
#include "memory/page_moves.h"
#include "parallel/thread_pool.h"
#include "readers/interpreter.h"
#include "readers/parts.h"
#include "readers/readers.h"
#include "readers/xml_part_reading.h"
#include "readers/xml_prolog.h"

namespace quern {

namespace {

// Below this many bytes a part costs more in its start than it saves: XML
// parses some ten times slower than the line formats read.
constexpr uint64_t k_least_part_bytes = uint64_t{1} << 20;
// A file is cut into a few parts per thread, which the threads take in
// turn: on a busy machine a thread that is held up holds up one small part.
constexpr unsigned k_parts_per_thread = 2;
constexpr size_t k_scan_block = size_t{1} << 16;

// Reads up to size bytes at offset; 0 at the end or on an error (met
// again, and reported, by the parse that reads there).
size_t read_at(int fd, char* data, size_t size, uint64_t offset) {
  for (;;) {
    ssize_t got = pread(fd, data, size, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return 0;
  }
}

// The first place at or after from where a part of the file may start;
// the end of the file when there is none.
uint64_t part_start(int fd, uint64_t from, uint64_t size) {
  std::vector<char> block(k_scan_block);
  for (uint64_t at = from - 1; at < size;) {
    const size_t got = read_at(fd, block.data(), block.size(), at);
    if (got == 0) return size;
    const std::string_view text(block.data(), got);
    const size_t cut = xml_parts::find_cut(text, 1, at + got >= size);
    if (cut != std::string_view::npos) return at + cut;
    // read again from the last line feed, whose line did not fit
    const size_t feed = text.rfind('\n');
    at += feed != std::string_view::npos && feed > 0 ? feed : got;
  }
  return size;
}

bool read_prolog(int fd, XmlProlog& prolog) {
  std::vector<char> block(k_scan_block);
  for (uint64_t at = 0; prolog.state() == XmlProlog::State::reading;) {
    const size_t got = read_at(fd, block.data(), block.size(), at);
    prolog.feed(block.data(), got);
    at += got;
  }
  return prolog.state() == XmlProlog::State::found;
}

uint64_t count_line_ends(int fd, uint64_t begin, uint64_t end) {
  std::vector<char> block(size_t{1} << 20);
  LineEnds ends;
  for (uint64_t at = begin; at < end;) {
    const size_t got = read_at(fd, block.data(), static_cast<size_t>(std::min<uint64_t>(block.size(), end - at)), at);
    if (got == 0) break;
    ends.add(block.data(), got);
    at += got;
  }
  return ends.count();
}

// The bytes of a file from begin to end, by position.
auto file_bytes(int fd, uint64_t begin, uint64_t end) {
  return [fd, at = begin, end](char* data, size_t size, std::string& error) mutable -> size_t {
    size = static_cast<size_t>(std::min<uint64_t>(size, end - at));
    for (;;) {
      ssize_t got = pread(fd, data, size, static_cast<off_t>(at));
      if (got >= 0) {
        at = got == 0 ? end : at + static_cast<uint64_t>(got);
        return static_cast<size_t>(got);
      }
      if (errno != EINTR) {
        error = std::strerror(errno);
        return 0;
      }
    }
  };
}

}  // namespace

namespace xml_parts {

unsigned xml_threads(const LoadOptions& options) {
  if (options.threads == 0) return parse_threads();
  return std::max(1u, options.threads * parse_threads() / worker_threads());
}

size_t find_cut(std::string_view text, size_t from, bool at_end) {
  for (size_t at = from - 1; at < text.size();) {
    const size_t feed = text.find('\n', at);
    if (feed == std::string_view::npos) return std::string_view::npos;
    const size_t line = feed + 1;
    size_t first = line;
    while (first < text.size() && (text[first] == ' ' || text[first] == '\t')) ++first;
    if (text.size() - first < 10 && !at_end) return std::string_view::npos;
    if (opens_entry(text.substr(first))) return line;
    at = line;
  }
  return std::string_view::npos;
}

void read_part(Part& part, DatFile& dat, const LoadOptions& options, Console& out, const XmlPartText& text,
               bool first, uint64_t bytes) {
  const MappedRecords mapped;  // so that the records' pages can be moved into the datfile's
  DatFile& into = first ? dat : part.records;
  into.format = dat.format;
  part.reader = std::make_unique<Interpreter>(into, options, first ? out : part.quiet, bytes);
  part.outcome = XmlPartOutcome();
  part.parsed = parse_xml_part(*part.reader, text, part.outcome);
}

bool read_rest(DatFile& dat, const LoadOptions& options, Console& out, std::vector<std::unique_ptr<Part>>& parts,
               size_t from, std::string_view prolog, uint64_t line_ends,
               std::function<size_t(char*, size_t, std::string&)> bytes) {
  std::string before(prolog);
  before.append(line_ends, '\n');
  Part& rest = *parts[from];
  rest.records = DatFile();
  read_part(rest, dat, options, out, XmlPartText{dat.path, before, std::move(bytes), {}}, from == 0,
            dat.input->file_size());
  if (!rest.outcome.read_error.empty()) {
    dat.input->read_failed(rest.outcome.read_error);
  } else if (!rest.parsed) {
    print_xml_fault(dat.path, rest.outcome.error, out);
    return false;
  }
  parts.resize(from + 1);
  return true;
}

int join(DatFile& dat, std::vector<std::unique_ptr<Part>>& parts) {
  std::vector<PartRecords*> later;
  for (size_t k = 1; k < parts.size(); ++k) later.push_back(parts[k].get());
  place_parts(dat, later);
  for (size_t k = parts.size(); k-- > 1;) {
    if (parts[k]->outcome.header_seen) {
      // a later header replaces an earlier one
      dat.header = std::move(parts[k]->records.header);
      dat.header_settings = std::move(parts[k]->records.header_settings);
      break;
    }
  }
  dat.disk_count = static_cast<int32_t>(dat.disks.size());
  return parts[0]->reader->end_of_file();
}

}  // namespace xml_parts

using namespace xml_parts;

bool load_xml_parts(DatFile& dat, const LoadOptions& options, Console& out, unsigned most, int& result,
                    XmlPartsRead* read) {
  if (!options.game_filter.empty() || dat.input == nullptr || !*dat.input) return false;
  const std::shared_ptr<DatInput> input = dat.input;
  if (!input->error().empty()) return false;
  const int fd = input->plain_file();  // read by position: where the file stands does not matter
  if (fd < 0 || most < 2) return false;
  const uint64_t size = input->file_size();
  XmlProlog prolog;
  if (!read_prolog(fd, prolog)) return false;

  // the parts' starts, those that fall together taken once
  unsigned count = most;
  std::vector<uint64_t> starts(count, prolog.content_start());
  const uint64_t content = size - prolog.content_start();
  if (content / count == 0) count = static_cast<unsigned>(std::max<uint64_t>(content, 1));
  starts.resize(count, prolog.content_start());
  run_parts(count, [&](unsigned k) {
    if (k > 0) starts[k] = part_start(fd, prolog.content_start() + content / count * k, size);
  });
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  while (!starts.empty() && starts.back() >= size) starts.pop_back();
  count = static_cast<unsigned>(starts.size());
  if (count < 2) return false;

  std::vector<std::unique_ptr<Part>> parts;
  for (unsigned k = 0; k < count; ++k) {
    parts.push_back(std::make_unique<Part>());
    parts[k]->begin = starts[k];
    parts[k]->end = k + 1 < count ? starts[k + 1] : size;
  }
  // the parts are taken in order by the threads, so that one held up by
  // a busy machine holds up no more than its part
  std::atomic<unsigned> next{0};
  const unsigned threads = std::min(count, xml_threads(options));
  run_parts(threads, [&](unsigned) {
    for (unsigned k; (k = next.fetch_add(1)) < count;) {
      Part& part = *parts[k];
      const std::string_view after = k + 1 < count ? std::string_view(prolog.root_end()) : std::string_view();
      const uint64_t stop = k + 1 < count ? part.end : k_to_end;
      read_part(part, dat, options, out,
                XmlPartText{dat.path, prolog.text(), file_bytes(fd, part.begin, stop), after}, k == 0,
                k == 0 ? size : part.end - part.begin);
    }
  });

  // From the first part that failed on, one parse reads the rest.
  unsigned failed = 0;
  while (failed < count && parts[failed]->parsed) ++failed;
  if (read != nullptr) *read = XmlPartsRead{count, failed};
  if (failed == 0) return false;  // the whole file is read again, as one
  if (failed < count) {
    const uint64_t line_ends = count_line_ends(fd, prolog.content_start(), parts[failed]->begin);
    if (!read_rest(dat, options, out, parts, failed, prolog.text(), line_ends,
                   file_bytes(fd, parts[failed]->begin, k_to_end))) {
      result = 1;
      return true;
    }
  }
  result = join(dat, parts);
  return true;
}

bool load_xml_in_parts(DatFile& dat, const LoadOptions& options, Console& out, int& result) {
  if (!options.game_filter.empty() || dat.input == nullptr || !*dat.input) return false;
  const unsigned threads = xml_threads(options);
  if (dat.input->plain_file() < 0) {
    try {
      return load_xml_stream(dat, options, out, threads, k_piece_bytes, result);
    } catch (const std::bad_alloc&) {
      out.print(k_exhausted_memory);
      result = 1;
      return true;
    }
  }
  const uint64_t most = std::min<uint64_t>(threads * k_parts_per_thread, dat.input->file_size() / k_least_part_bytes);
  if (threads < 2 || most < 2) return false;
  try {
    return load_xml_parts(dat, options, out, static_cast<unsigned>(most), result);
  } catch (const std::bad_alloc&) {
    forget_parts(dat);  // more threads must not fail where one parse fits
    return false;
  }
}

}  // namespace quern
