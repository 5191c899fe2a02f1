// A file of Listinfo blocks read in parts at once. A part ends just after a line whose
// first character that is not a blank is ")": that line commits the entry,
// so past it nothing is pending but the name and the description the next
// entries inherit. Each part is read by an interpreter of its own into
// records of its own (the first straight into the datfile's); then the
// inherited names and descriptions are filled in and the records put
// into place behind the first part's, their links shifted: the games
// moved one by one, the other records by their bytes, the pages that hold
// them moved rather than copied where they can be.
#include "readers/listinfo_parts.h"

#include <new>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "dat/dat_format.h"
#include "dat/dat_input.h"
#include "dat/line_reader.h"
#include "memory/page_moves.h"
#include "parallel/thread_pool.h"
#include "readers/interpreter.h"
#include "readers/parts.h"

namespace quern {

namespace {

constexpr size_t k_scan_block = size_t{1} << 16;

// Where a part may start: just after the first line that begins at or
// after from and whose first character that is not a blank is ")". The end
// of the file (where reading stops) when no such line follows.
uint64_t part_start(int fd, uint64_t from) {
  enum class State { to_line_start, line_start, to_cut, rest_of_line };
  State state = from == 0 ? State::line_start : State::to_line_start;
  uint64_t at = from == 0 ? 0 : from - 1;  // the byte before from tells whether from starts a line
  std::vector<char> block(k_scan_block);
  for (;;) {
    ssize_t got = pread(fd, block.data(), block.size(), static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return at;  // a read error is met again, and reported, by the part that reads here
    const char* p = block.data();
    const char* const end = p + got;
    while (p != end) {
      if (state == State::line_start) {
        if (*p == ' ' || *p == '\t') {
          ++p;
          continue;
        }
        state = *p == ')' ? State::to_cut : (*p == '\n' ? State::line_start : State::rest_of_line);
        ++p;
        continue;
      }
      const void* feed = std::memchr(p, '\n', static_cast<size_t>(end - p));
      if (feed == nullptr) {
        p = end;
        continue;
      }
      p = static_cast<const char*>(feed) + 1;
      if (state == State::to_cut) {
        return at + static_cast<uint64_t>(p - block.data());
      }
      state = State::line_start;
    }
    at += static_cast<uint64_t>(got);
  }
}

// Its records are unused by the first part, which reads into the datfile.
struct Part : PartRecords {
  uint64_t begin = 0;
  uint64_t end = 0;
  Console quiet;  // an interpreter prints only at the end of the file
  std::unique_ptr<Interpreter> reader;
  std::string error;
};

void read_part(Part& part, DatFile& dat, const LoadOptions& options, Console& out, StatementLine read_line, int fd,
               bool first) {
  const MappedRecords mapped;  // so that the records' pages can be moved into the datfile's
  DatFile& into = first ? dat : part.records;
  into.format = dat.format;
  const uint64_t size = dat.input->file_size();
  const uint64_t stop = part.end == LineReader::k_to_end ? std::max(size, part.begin) : part.end;
  const uint64_t bytes = first ? size : stop - part.begin;
  part.reader = std::make_unique<Interpreter>(into, options, first ? out : part.quiet, bytes);
  if (!first) {
    part.reader->start_inheriting();
  }
  LineReader lines(fd, part.begin, part.end);
  std::string scratch;
  for (std::string_view line; lines.next(line);) {
    read_line(*part.reader, line, scratch);
  }
  part.error = lines.error();
}

// Gives the games that inherited the name or the description pending at
// the start of their part what was pending there, part by part in order.
void fill_inherited(std::vector<std::unique_ptr<Part>>& parts) {
  NameText name = parts[0]->reader->pending_name();
  SharedText description = parts[0]->reader->pending_description();
  for (size_t k = 1; k < parts.size(); ++k) {
    Part& part = *parts[k];
    for (const Interpreter::Inheriting& inheriting : part.reader->inheriting_games()) {
      GameRecord& game = part.records.games[static_cast<size_t>(inheriting.game)];
      if (inheriting.name) {
        game.name = name;
        // the commit kept the clone link against a name it did not know
        if (!game.cloneof.empty() && game.cloneof == game.name.view()) {
          game.cloneof.clear();
          --part.records.clone_count;
        }
      }
      if (inheriting.description) game.description = description;
    }
    if (part.reader->name_set()) name = part.reader->pending_name();
    if (part.reader->description_set()) description = part.reader->pending_description();
  }
}

}  // namespace

int load_parts(DatFile& dat, const LoadOptions& options, Console& out, StatementLine read_line, unsigned count) {
  const int fd = dat.input->plain_file();
  const uint64_t size = dat.input->file_size();
  std::vector<std::unique_ptr<Part>> parts;
  for (unsigned k = 0; k < count; ++k) parts.push_back(std::make_unique<Part>());
  run_parts(count, [&](unsigned k) {
    if (k > 0) parts[k]->begin = part_start(fd, size / count * k);
  });
  for (unsigned k = 0; k < count; ++k) {
    parts[k]->end = k + 1 < count ? parts[k + 1]->begin : LineReader::k_to_end;
  }
  run_parts(count, [&](unsigned k) { read_part(*parts[k], dat, options, out, read_line, fd, k == 0); });

  for (const auto& part : parts) {
    if (!part->error.empty()) {
      dat.input->read_failed(part->error);
      break;
    }
  }
  fill_inherited(parts);

  for (unsigned k = 1; k < count; ++k) parts[0]->reader->add_unkept(parts[k]->reader->unkept());
  std::vector<PartRecords*> later;
  for (unsigned k = 1; k < count; ++k) later.push_back(parts[k].get());
  place_parts(dat, later);
  // ClrMamePro Listinfo: the last header block read is the datfile's
  for (size_t k = parts.size(); k-- > 1;) {
    if (parts[k]->reader->header_seen()) {
      dat.header = std::move(parts[k]->records.header);
      dat.header_settings = std::move(parts[k]->records.header_settings);
      break;
    }
  }
  return parts[0]->reader->end_of_file();
}

bool load_in_parts(DatFile& dat, const LoadOptions& options, Console& out, StatementLine read_line, int& result) {
  const unsigned count = part_count(dat, options);
  if (count == 0) {
    return false;
  }
  try {
    result = load_parts(dat, options, out, read_line, count);
  } catch (const std::bad_alloc&) {
    forget_parts(dat);  // more threads must not fail where one pass fits
    return false;
  }
  return true;
}

}  // namespace quern
