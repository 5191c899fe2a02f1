// An XML datfile read as its bytes come (a pipe, a packed file), in pieces
// cut by one thread at the same lines as the parts of a file, parsed by
// the others as the parts are, a few more held than there are threads. A
// piece's text is let go once it and every piece before it parsed; from
// the first that failed on, one parse reads the pieces still held and the
// rest of the stream.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dat/dat_input.h"
#include "parallel/thread_pool.h"
#include "readers/xml_part_reading.h"
#include "readers/xml_parts.h"
#include "readers/xml_prolog.h"

namespace quern {

using namespace xml_parts;

namespace {

constexpr size_t k_stream_block = size_t{1} << 20;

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
