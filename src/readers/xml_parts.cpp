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
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dat/dat_format.h"
#include "dat/dat_input.h"
#include "dat/page_moves.h"
#include "dat/text.h"
#include "dat/threads.h"
#include "readers/expat_parser.h"
#include "readers/interpreter.h"
#include "readers/parts.h"

namespace quern {

namespace {

// Below this many bytes a part costs more in its start than it saves: XML
// parses some ten times slower than the line formats read.
constexpr uint64_t k_least_part_bytes = uint64_t{1} << 20;
// A prolog longer than this is not looked for: the file is read whole.
constexpr uint64_t k_most_prolog_bytes = uint64_t{16} << 20;
constexpr size_t k_scan_block = size_t{1} << 16;
constexpr uint64_t k_to_end = UINT64_MAX;

// Reads up to size bytes at offset; 0 at the end or on an error (met
// again, and reported, by the parse that reads there).
size_t read_at(int fd, char* data, size_t size, uint64_t offset) {
  for (;;) {
    ssize_t got = pread(fd, data, size, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return 0;
  }
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The encodings whose bytes below 0x80 are ASCII, one byte each, so that
// an entry's line can be told by its bytes; expat knows no others without
// a handler.
bool ascii_encoding(const XML_Char* encoding) {
  if (encoding == nullptr) return true;
  for (std::string_view known : {"UTF-8", "ISO-8859-1", "US-ASCII"}) {
    if (equal_ignoring_case(encoding, known)) return true;
  }
  return false;
}

// The document up to the end of the root's start tag, as expat reads it.
struct Prolog {
  XML_Parser parser = nullptr;
  std::string text;
  std::string root;
  uint64_t content_start = 0;
  bool found = false;
  bool usable = true;
  std::map<std::string, std::string, std::less<>> entities;  // internal general entities, by name
};

void XMLCALL on_declaration(void* data, const XML_Char*, const XML_Char* encoding, int) {
  Prolog& prolog = *static_cast<Prolog*>(data);
  if (!ascii_encoding(encoding)) prolog.usable = false;
}

void XMLCALL on_entity(void* data, const XML_Char* name, int is_parameter, const XML_Char* value, int length,
                       const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
  Prolog& prolog = *static_cast<Prolog*>(data);
  // the first declaration of an entity is the one that counts
  if (is_parameter == 0 && value != nullptr) {
    prolog.entities.emplace(name, std::string(value, static_cast<size_t>(length)));
  }
}

void XMLCALL on_root(void* data, const XML_Char* name, const XML_Char**) {
  Prolog& prolog = *static_cast<Prolog*>(data);
  const int bytes = XML_GetCurrentByteCount(prolog.parser);
  prolog.found = true;
  prolog.root = name;
  prolog.content_start = static_cast<uint64_t>(XML_GetCurrentByteIndex(prolog.parser)) + static_cast<uint64_t>(bytes);
  if (bytes <= 0) prolog.usable = false;
  XML_StopParser(prolog.parser, XML_FALSE);
}

// The bytes of the replacement texts one reference to the entity makes
// expat read, its references' own included; more than limit (or a
// reference to itself) gives limit + 1.
uint64_t expanded_bytes(const Prolog& prolog, std::string_view name, uint64_t limit, int depth) {
  auto entity = prolog.entities.find(name);
  if (entity == prolog.entities.end()) return 0;
  if (depth > 64) return limit + 1;
  const std::string& value = entity->second;
  uint64_t bytes = value.size();
  for (size_t at = value.find('&'); at != std::string::npos && bytes <= limit; at = value.find('&', at + 1)) {
    const size_t stop = value.find(';', at);
    if (stop == std::string::npos) break;
    std::string_view inner = std::string_view(value).substr(at + 1, stop - at - 1);
    if (!inner.empty() && inner[0] != '#') bytes += expanded_bytes(prolog, inner, limit, depth + 1);
  }
  return std::min(bytes, limit + 1);
}

// Expat stops a document whose entities expand it more than a hundred
// times once it has read some megabytes. A parse of a part reads fewer
// bytes than the whole, and the prolog again, so it would not stop just
// where the whole stops: parts are read only when no reference to any
// entity can expand to more than forty times its own bytes, which keeps
// every parse far from that limit.
bool entities_tame(const Prolog& prolog) {
  for (const auto& [name, value] : prolog.entities) {
    const uint64_t reference = name.size() + 2;
    const uint64_t limit = 40 * reference;
    if (expanded_bytes(prolog, name, limit, 0) > limit) return false;
  }
  return true;
}

// Reads the prolog of the file; false when there is none to share (not
// well-formed, no root, an empty root, an encoding whose bytes are not
// ASCII, entities that expand too much).
bool read_prolog(int fd, uint64_t size, Prolog& prolog) {
  ExpatParser parser;
  if (!parser) return false;
  prolog.parser = parser.get();
  XML_SetUserData(parser.get(), &prolog);
  XML_SetXmlDeclHandler(parser.get(), on_declaration);
  XML_SetEntityDeclHandler(parser.get(), on_entity);
  XML_SetStartElementHandler(parser.get(), on_root);
  std::vector<char> block(k_scan_block);
  uint64_t at = 0;
  while (!prolog.found && at < std::min(size, k_most_prolog_bytes)) {
    const size_t got = read_at(fd, block.data(), block.size(), at);
    if (got == 0) return false;
    if (at == 0) {
      // a UTF-16 file starts with its byte-order mark or a zero byte
      const auto first = static_cast<unsigned char>(block[0]);
      if (first == 0 || first == 0xfe || first == 0xff || (got > 1 && block[1] == 0)) return false;
    }
    const auto status = XML_Parse(parser.get(), block.data(), static_cast<int>(got), XML_FALSE);
    if (status != XML_STATUS_OK && !prolog.found) return false;
    prolog.text.append(block.data(), got);
    at += got;
  }
  if (!prolog.found || !prolog.usable || prolog.content_start < 2 || prolog.content_start > prolog.text.size()) {
    return false;
  }
  prolog.text.resize(static_cast<size_t>(prolog.content_start));
  if (prolog.text[prolog.text.size() - 2] == '/') return false;  // the root is empty
  prolog.parser = nullptr;
  return entities_tame(prolog);
}

bool entry_tag(std::string_view rest) {
  for (std::string_view name : {"<machine", "<game"}) {
    if (rest.starts_with(name) && rest.size() > name.size()) {
      const char next = rest[name.size()];
      return next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == '>' || next == '/';
    }
  }
  return false;
}

// Where a part may start: at the first line that begins at or after from
// and whose first character that is not a blank opens a game or a machine
// element. The end of the file (where reading stops) when no such line
// follows.
uint64_t part_start(int fd, uint64_t from, uint64_t size) {
  std::vector<char> block(k_scan_block);
  uint64_t at = from - 1;  // from starts a line when the byte before it ends one
  while (at < size) {
    const size_t got = read_at(fd, block.data(), block.size(), at);
    if (got == 0) return size;
    const char* const start = block.data();
    const char* const end = start + got;
    const char* p = start;
    uint64_t next_block = at + got;
    while (p != end) {
      const void* feed = std::memchr(p, '\n', static_cast<size_t>(end - p));
      if (feed == nullptr) break;
      const char* line = static_cast<const char*>(feed) + 1;
      const char* q = line;
      while (q != end && (*q == ' ' || *q == '\t')) ++q;
      if (end - q < 10 && got == block.size()) {
        // the line's start lies across the end of the block: read from its feed again
        next_block = at + static_cast<uint64_t>(line - 1 - start);
        break;
      }
      if (entry_tag(std::string_view(q, static_cast<size_t>(end - q)))) {
        return at + static_cast<uint64_t>(line - start);
      }
      p = line;
    }
    if (next_block <= at) next_block = at + got;  // a run of blanks longer than a block
    at = next_block;
  }
  return size;
}

// The line ends expat counts in [begin, end) of the file: a line feed, a
// carriage return and line feed, or a carriage return alone.
uint64_t count_line_ends(int fd, uint64_t begin, uint64_t end) {
  std::vector<char> block(size_t{1} << 20);
  uint64_t count = 0;
  bool after_return = false;
  for (uint64_t at = begin; at < end;) {
    const size_t got = read_at(fd, block.data(), static_cast<size_t>(std::min<uint64_t>(block.size(), end - at)), at);
    if (got == 0) break;
    for (size_t i = 0; i < got; ++i) {
      const char c = block[i];
      if (c == '\n') {
        if (!after_return) ++count;
        after_return = false;
      } else {
        after_return = c == '\r';
        if (after_return) ++count;
      }
    }
    at += got;
  }
  return count;
}

struct Part : PartRecords {
  uint64_t begin = 0;
  uint64_t end = 0;
  Console quiet;  // an interpreter prints only at the end of the file
  std::unique_ptr<Interpreter> reader;
  XmlPartOutcome outcome;
  bool parsed = false;
};

void read_part(Part& part, DatFile& dat, const LoadOptions& options, Console& out, const XmlPartText& text,
               bool first) {
  const MappedRecords mapped;  // so that the records' pages can be moved into the datfile's
  DatFile& into = first ? dat : part.records;
  into.format_flags = dat.format_flags;
  const uint64_t size = dat.input->file_size();
  const uint64_t stop = text.end == k_to_end ? std::max(size, text.begin) : text.end;
  part.reader = std::make_unique<Interpreter>(into, options, first ? out : part.quiet, first ? size : stop - text.begin);
  into.rom_details.clear();
  into.game_details.clear();
  into.disks.clear();
  into.header.clear();
  into.rom_details.reserve(into.roms.capacity());  // untouched room takes no memory
  part.outcome = XmlPartOutcome();
  part.parsed = parse_xml_part(*part.reader, text, part.outcome);
}

}  // namespace

bool load_xml_in_parts(DatFile& dat, const LoadOptions& options, Console& out, int& result) {
  // only the input identification opened: a pipe is rewound just once
  if (!options.game_filter.empty() || dat.input == nullptr || !*dat.input) return false;
  const std::shared_ptr<DatInput> input = dat.input;
  const unsigned threads = options.threads != 0 ? options.threads : worker_threads();
  const uint64_t most = std::min<uint64_t>(threads, input->file_size() / k_least_part_bytes);
  return most >= 2 && load_xml_parts(dat, options, out, static_cast<unsigned>(most), result);
}

bool load_xml_parts(DatFile& dat, const LoadOptions& options, Console& out, unsigned most, int& result,
                    XmlPartsRead* read) {
  if (!options.game_filter.empty() || dat.input == nullptr || !*dat.input) return false;
  const std::shared_ptr<DatInput> input = dat.input;
  if (!input->error().empty()) return false;
  const int fd = input->plain_file();  // read by position: where the file stands does not matter
  if (fd < 0 || most < 2) return false;
  const uint64_t size = input->file_size();
  Prolog prolog;
  if (!read_prolog(fd, size, prolog)) return false;
  const std::string root_end = cat("</", prolog.root, ">");

  // the parts' starts, those that fall together taken once
  unsigned count = most;
  std::vector<uint64_t> starts(count, prolog.content_start);
  const uint64_t content = size - prolog.content_start;
  if (content / count == 0) count = static_cast<unsigned>(std::max<uint64_t>(content, 1));
  run_parts(count, [&](unsigned k) {
    if (k > 0) starts[k] = part_start(fd, prolog.content_start + content / count * k, size);
  });
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  while (!starts.empty() && starts.back() >= size) starts.pop_back();
  count = static_cast<unsigned>(starts.size());
  if (count < 2) return false;

  std::vector<std::unique_ptr<Part>> parts;
  for (unsigned k = 0; k < count; ++k) {
    parts.push_back(std::make_unique<Part>());
    parts[k]->begin = starts[k];
    parts[k]->end = k + 1 < count ? starts[k + 1] : k_to_end;
  }
  auto text_of = [&](const Part& part, std::string_view before) {
    return XmlPartText{dat.path, before, fd, part.begin, part.end,
                       part.end == k_to_end ? std::string_view() : std::string_view(root_end)};
  };
  run_parts(count, [&](unsigned k) { read_part(*parts[k], dat, options, out, text_of(*parts[k], prolog.text), k == 0); });

  // From the first part that failed on, one parse reads the rest.
  unsigned failed = 0;
  while (failed < count && parts[failed]->parsed) ++failed;
  if (read != nullptr) *read = XmlPartsRead{count, failed};
  if (failed == 0) return false;  // the whole file is read again, as one
  if (failed < count) {
    parts.resize(failed + 1);
    Part& rest = *parts[failed];
    rest.end = k_to_end;
    rest.records = DatFile();
    std::string before = prolog.text;
    before.append(count_line_ends(fd, prolog.content_start, rest.begin), '\n');
    read_part(rest, dat, options, out, text_of(rest, before), false);
    if (!rest.outcome.read_error.empty()) {
      dat.input->read_failed(rest.outcome.read_error);
    } else if (!rest.parsed) {
      out.print(rest.outcome.error);
      result = 1;
      return true;
    }
  }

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
  result = parts[0]->reader->end_of_file();
  return true;
}

}  // namespace quern
