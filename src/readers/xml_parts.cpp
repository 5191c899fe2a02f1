// An XML datfile read in parts at once. The document's prolog (the XML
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
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dat/dat_format.h"
#include "dat/dat_input.h"
#include "dat/page_moves.h"
#include "dat/threads.h"
#include "readers/interpreter.h"
#include "readers/parts.h"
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
constexpr uint64_t k_to_end = UINT64_MAX;
// The pieces of a stream: big enough that starting one costs little, and
// held a few more than the threads at a time.
constexpr size_t k_piece_bytes = size_t{4} << 20;
constexpr size_t k_stream_block = size_t{1} << 20;

// Parsing XML is bound by the processor: it takes every one, or the share
// of them the options give the load (a comparison's two loads share them).
unsigned xml_threads(const LoadOptions& options) {
  if (options.threads == 0) return parse_threads();
  return std::max(1u, options.threads * parse_threads() / worker_threads());
}

// Reads up to size bytes at offset; 0 at the end or on an error (met
// again, and reported, by the parse that reads there).
size_t read_at(int fd, char* data, size_t size, uint64_t offset) {
  for (;;) {
    ssize_t got = pread(fd, data, size, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return 0;
  }
}

// Where a piece of text may start, at or after from (from > 0): just after
// the first line feed at or after from - 1 whose line's first character
// that is not a blank opens a game or a machine element. npos when none
// does in text; also when text ends too soon after a line feed to tell,
// unless it is the end of the file.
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

// The first place at or after from where a part of the file may start;
// the end of the file when there is none.
uint64_t part_start(int fd, uint64_t from, uint64_t size) {
  std::vector<char> block(k_scan_block);
  for (uint64_t at = from - 1; at < size;) {
    const size_t got = read_at(fd, block.data(), block.size(), at);
    if (got == 0) return size;
    const std::string_view text(block.data(), got);
    const size_t cut = find_cut(text, 1, at + got >= size);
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

// A part of a file (begin and end), or a piece of a stream (text).
struct Part : PartRecords {
  uint64_t begin = 0;
  uint64_t end = 0;
  std::string text;         // held until it and every piece before it parsed
  uint64_t line_ends = 0;   // in text
  Console quiet;  // an interpreter prints only at the end of the file
  std::unique_ptr<Interpreter> reader;
  XmlPartOutcome outcome;
  bool parsed = false;
  bool finished = false;
};

void read_part(Part& part, DatFile& dat, const LoadOptions& options, Console& out, const XmlPartText& text,
               bool first, uint64_t bytes) {
  const MappedRecords mapped;  // so that the records' pages can be moved into the datfile's
  DatFile& into = first ? dat : part.records;
  into.format_flags = dat.format_flags;
  part.reader = std::make_unique<Interpreter>(into, options, first ? out : part.quiet, bytes);
  into.rom_details.clear();
  into.game_details.clear();
  into.disks.clear();
  into.header.clear();
  into.rom_details.reserve(into.roms.capacity());  // untouched room takes no memory
  part.outcome = XmlPartOutcome();
  part.parsed = parse_xml_part(*part.reader, text, part.outcome);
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

// Reads again, as one parse, from the start of parts[from] to the end,
// after the prolog and the line ends of the text before it. Returns false
// when the text is not well-formed, having printed why.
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
    out.print(rest.outcome.error);
    return false;
  }
  parts.resize(from + 1);
  return true;
}

// Puts the parts' records together; the load's result.
int join(DatFile& dat, std::vector<std::unique_ptr<Part>>& parts) {
  std::vector<PartRecords*> later;
  for (size_t k = 1; k < parts.size(); ++k) later.push_back(parts[k].get());
  place_parts(dat, later);
  for (size_t k = parts.size(); k-- > 1;) {
    if (parts[k]->outcome.header_seen) {
      dat.header = std::move(parts[k]->records.header);  // a later header replaces an earlier one
      break;
    }
  }
  dat.disk_count = static_cast<int32_t>(dat.disks.size());
  return parts[0]->reader->end_of_file();
}

}  // namespace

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

namespace {

// The pieces of a stream, cut by one thread as its bytes come and parsed
// by the others; the cutting thread parses one too while as many are held
// as may be, so that memory stays bounded.
class StreamPieces {
 public:
  StreamPieces(DatFile& dat, const LoadOptions& options, Console& out, const XmlProlog& prolog, unsigned threads)
      : m_dat(dat), m_options(options), m_out(out), m_prolog(prolog), m_most_held(threads + 2) {}

  std::vector<std::unique_ptr<Part>>& parts() { return m_parts; }

  // Adds the next piece; last when it runs to the end of the file. False
  // once a piece failed: nothing more is worth cutting.
  bool add(std::string text, bool last) {
    std::unique_lock<std::mutex> lock(m_mutex);
    auto part = std::make_unique<Part>();
    part->text = std::move(text);
    part->end = last ? k_to_end : 0;
    m_parts.push_back(std::move(part));
    ++m_held;
    m_changed.notify_all();
    while (m_held >= m_most_held && !m_failed) {
      if (m_next < m_parts.size()) {
        parse_next(lock);
      } else {
        m_changed.wait(lock);
      }
    }
    return !m_failed;
  }

  // No more pieces: parses what is left, with the other threads.
  void end() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ended = true;
    m_changed.notify_all();
    work(lock);
  }

  // What a thread that does not cut does: parses pieces until none is left.
  void work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    work(lock);
  }

  // Throws what a parse threw (memory ran out), once every thread is done.
  void rethrow_if_failed() const {
    if (m_failure != nullptr) std::rethrow_exception(m_failure);
  }

  // The first piece not parsed (from there on one parse reads the rest),
  // and the line ends before it; once every thread is done.
  size_t first_failed(uint64_t& line_ends) const {
    line_ends = 0;
    size_t k = 0;
    for (; k < m_parts.size() && m_parts[k]->parsed; ++k) line_ends += m_parts[k]->line_ends;
    return k;
  }

 private:
  void work(std::unique_lock<std::mutex>& lock) {
    for (;;) {
      if (!m_failed && m_next < m_parts.size()) {
        parse_next(lock);
      } else if (m_ended || m_failed) {
        return;
      } else {
        m_changed.wait(lock);
      }
    }
  }

  // Parses the next piece not taken, without the lock.
  void parse_next(std::unique_lock<std::mutex>& lock) {
    const size_t k = m_next++;
    Part& part = *m_parts[k];
    lock.unlock();
    const std::string_view after = part.end == k_to_end ? std::string_view() : std::string_view(m_prolog.root_end());
    auto bytes = [&text = part.text, at = size_t{0}](char* data, size_t size, std::string&) mutable {
      const size_t got = std::min(size, text.size() - at);
      if (got != 0) std::memcpy(data, text.data() + at, got);
      at += got;
      return got;
    };
    std::exception_ptr failure;
    try {
      read_part(part, m_dat, m_options, m_out, XmlPartText{m_dat.path, m_prolog.text(), bytes, after}, k == 0,
                k == 0 ? m_dat.input->file_size() : part.text.size());
    } catch (...) {
      failure = std::current_exception();  // thrown again once every thread is done
    }
    LineEnds ends;
    ends.add(part.text.data(), part.text.size());
    part.line_ends = ends.count();
    lock.lock();
    part.finished = true;
    if (failure != nullptr && m_failure == nullptr) m_failure = failure;
    if (!part.parsed) m_failed = true;
    // a piece's text is let go once it and every piece before it parsed
    while (m_verified < m_parts.size() && m_parts[m_verified]->finished && m_parts[m_verified]->parsed) {
      std::string().swap(m_parts[m_verified++]->text);
      --m_held;
    }
    m_changed.notify_all();
  }

  DatFile& m_dat;
  const LoadOptions& m_options;
  Console& m_out;
  const XmlProlog& m_prolog;
  const size_t m_most_held;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::unique_ptr<Part>> m_parts;
  size_t m_next = 0;      // the first piece not taken
  size_t m_verified = 0;  // the pieces before it parsed
  size_t m_held = 0;      // pieces whose text is held
  bool m_ended = false;
  bool m_failed = false;
  std::exception_ptr m_failure;
};

// Reads the next block of the stream into text, after what it holds;
// false at the end (or once reading failed).
bool read_more(DatInput& input, std::string& text) {
  const size_t held = text.size();
  text.resize(held + k_stream_block);
  const size_t got = input.read(text.data() + held, k_stream_block);
  text.resize(held + got);
  return got > 0;
}

// Cuts the stream after the prolog, pending first, into pieces.
void cut_pieces(DatInput& input, std::string& pending, bool more, size_t piece_bytes, StreamPieces& pieces) {
  // a line feed that lay too near the end to tell is looked at again
  constexpr size_t k_looked_again = 4096;
  size_t from = piece_bytes;
  for (;;) {
    const size_t cut = pending.size() > from ? find_cut(pending, from, !more) : std::string::npos;
    if (cut != std::string::npos) {
      std::string rest = pending.substr(cut);
      pending.resize(cut);
      const bool go_on = pieces.add(std::move(pending), false);
      pending = std::move(rest);
      from = piece_bytes;
      if (!go_on) return;
      continue;
    }
    if (!more) {
      pieces.add(std::move(pending), true);
      pending.clear();
      return;
    }
    from = std::max(from, pending.size() > k_looked_again ? pending.size() - k_looked_again : size_t{1});
    more = read_more(input, pending);
  }
}

}  // namespace

bool load_xml_in_parts(DatFile& dat, const LoadOptions& options, Console& out, int& result) {
  if (!options.game_filter.empty() || dat.input == nullptr || !*dat.input) return false;
  const unsigned threads = xml_threads(options);
  if (dat.input->plain_file() < 0) return load_xml_stream(dat, options, out, threads, k_piece_bytes, result);
  const uint64_t most = std::min<uint64_t>(threads * k_parts_per_thread, dat.input->file_size() / k_least_part_bytes);
  return threads >= 2 && most >= 2 && load_xml_parts(dat, options, out, static_cast<unsigned>(most), result);
}

bool load_xml_stream(DatFile& dat, const LoadOptions& options, Console& out, unsigned threads, size_t piece_bytes,
                     int& result, XmlPartsRead* read) {
  if (!options.game_filter.empty() || dat.input == nullptr || !*dat.input || threads < 2) return false;
  DatInput& input = *open_input(dat);
  if (!input.error().empty()) return false;
  XmlProlog prolog;
  std::string pending;  // read and not yet in a piece
  bool more = true;
  while (prolog.state() == XmlProlog::State::reading) {
    const size_t held = pending.size();
    more = read_more(input, pending);
    prolog.feed(pending.data() + held, pending.size() - held);
  }
  // what is not in a piece yet, then the rest of the stream
  auto rest_of_stream = [&input, &pending](std::vector<std::string*> texts) {
    texts.push_back(&pending);
    return [&input, texts, k = size_t{0}, at = size_t{0}](char* data, size_t size, std::string& error) mutable {
      for (; k < texts.size(); ++k, at = 0) {
        const std::string& text = *texts[k];
        if (at < text.size()) {
          const size_t got = std::min(size, text.size() - at);
          std::memcpy(data, text.data() + at, got);
          at += got;
          return got;
        }
      }
      const size_t got = input.read(data, size);
      if (got == 0 && !input.error().empty()) error = input.error();
      return got;
    };
  };
  std::vector<std::unique_ptr<Part>> whole;
  if (prolog.state() != XmlProlog::State::found) {
    // read as one, from the first byte
    whole.push_back(std::make_unique<Part>());
    result = read_rest(dat, options, out, whole, 0, {}, 0, rest_of_stream({})) ? join(dat, whole) : 1;
    return true;
  }
  pending.erase(0, static_cast<size_t>(prolog.content_start()));

  StreamPieces pieces(dat, options, out, prolog, threads);
  run_parts(threads, [&](unsigned k) {
    if (k > 0) {
      pieces.work();
      return;
    }
    cut_pieces(input, pending, more, std::max<size_t>(piece_bytes, 1), pieces);
    pieces.end();
  });
  pieces.rethrow_if_failed();
  std::vector<std::unique_ptr<Part>>& parts = pieces.parts();
  uint64_t line_ends = 0;
  const size_t failed = pieces.first_failed(line_ends);
  if (read != nullptr) *read = XmlPartsRead{static_cast<unsigned>(parts.size()), static_cast<unsigned>(failed)};
  if (failed < parts.size()) {
    std::vector<std::string*> texts;
    for (size_t k = failed; k < parts.size(); ++k) texts.push_back(&parts[k]->text);
    if (!read_rest(dat, options, out, parts, failed, prolog.text(), line_ends, rest_of_stream(texts))) {
      result = 1;
      return true;
    }
  }
  result = join(dat, parts);
  return true;
}


}  // namespace quern
