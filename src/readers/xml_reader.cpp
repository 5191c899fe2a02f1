// Logiqx XML datafiles and MAME XML machine lists, read by one streamed
// expat parse. Both dialects take either entry name (game, machine) under
// a root of any name. Only the root's direct children count as entries or
// as the header, and only an entry's direct children as its fields: the
// emulator's list nests much else (chips, inputs, dip switches) that is
// passed over. Unlike Listinfo, nothing carries over from one entry to the
// next: an entry without a description has an empty one.
#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "dat/console.h"
#include "dat/dat_input.h"
#include "dat/header_fields.h"
#include "dat/text.h"
#include "readers/expat_parser.h"
#include "readers/interpreter.h"
#include "readers/readers.h"
#include "readers/xml_parts.h"

namespace quern {

namespace {

// A line starts (after a byte-order mark at the very start of the file,
// then blanks and tabs) with the DOCTYPE text or with the root's opening
// tag followed by a space, ">" or the end of the line.
bool identify_xml(const IdentifyLines& lines, std::string_view doctype, std::string_view root) {
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (i == 0 && line.starts_with("\xef\xbb\xbf")) {
      line.remove_prefix(3);
    }
    line = skip_blanks(line);
    if (line.starts_with(doctype)) {
      return true;
    }
    if (line.starts_with(root)) {
      std::string_view rest = line.substr(root.size());
      if (rest.empty() || rest.front() == ' ' || rest.front() == '>') {
        return true;
      }
    }
  }
  return false;
}

// Text beyond this much in one element is taken as exhausted memory, the
// same bound as for one line of the line-based formats.
constexpr size_t k_most_text_bytes = size_t{1} << 30;

// The size of the blocks read and fed to expat. A token longer than a block
// makes expat parse it again from its start for each block added, so the
// next block is made at least as long as what is left unparsed.
constexpr size_t k_block = size_t{1} << 20;
constexpr size_t k_most_block = INT_MAX / 2;

// The header's children that hold text, kept for the XML writer.
constexpr std::string_view k_header_fields[] = {"name", "version", "description", "category", "date",
                                                "author", "email", "homepage", "url", "comment"};

bool is_header_field(std::string_view name) {
  for (std::string_view field : k_header_fields) {
    if (name == field) return true;
  }
  return false;
}

// The status good is the declared default: stored as no status.
std::string_view status_value(std::string_view status) { return status == "good" ? std::string_view() : status; }

// Depths of the elements that count below the root (depth 1): its
// entries and header, their children.
constexpr int k_entry_depth = 2;
constexpr int k_field_depth = 3;

class XmlReader {
 public:
  XmlReader(Interpreter& in, XML_Parser parser) : m_in(in), m_dat(in.dat()), m_parser(parser) {
    m_details = (m_dat.format->flags & FORMAT_HASHES) != 0;
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, on_start, on_end);
  }

  // An exception raised in a handler never crosses expat's C frames: the
  // parse is stopped and the exception raised again from here.
  void rethrow_if_failed() {
    if (m_failure) std::rethrow_exception(m_failure);
  }

  bool header_seen() const { return m_header_seen; }

 private:
  enum class Field { none, description, year, manufacturer, header };

  template <typename Fn>
  void guarded(Fn fn) {
    if (m_failure) return;
    try {
      fn();
    } catch (...) {
      m_failure = std::current_exception();
      XML_StopParser(m_parser, XML_FALSE);
    }
  }

  static void XMLCALL on_start(void* self, const XML_Char* name, const XML_Char** attributes) {
    XmlReader& reader = *static_cast<XmlReader*>(self);
    reader.guarded([&] { reader.start(name, attributes); });
  }
  static void XMLCALL on_end(void* self, const XML_Char*) {
    XmlReader& reader = *static_cast<XmlReader*>(self);
    reader.guarded([&] { reader.end(); });
  }
  static void XMLCALL on_text(void* self, const XML_Char* text, int length) {
    XmlReader& reader = *static_cast<XmlReader*>(self);
    reader.guarded([&] { reader.text(text, static_cast<size_t>(length)); });
  }

  void start(std::string_view name, const XML_Char** attributes) {
    const int depth = ++m_depth;
    if (depth == k_entry_depth) {
      if (name == "game" || name == "machine") {
        start_entry(attributes);
      } else if (name == "header") {
        m_in_header = true;
        m_header_seen = true;
        m_dat.header.clear();  // a later header replaces an earlier one
        m_dat.header_settings.clear();
      }
    } else if (depth == k_field_depth) {
      if (m_in_entry) {
        entry_child(name, attributes);
      } else if (m_in_header && is_header_field(name)) {
        m_header_name.assign(name);
        capture(Field::header);
      } else if (m_in_header && name == "clrmamepro") {
        header_settings(attributes);
      }
    }
  }

  void end() {
    const int depth = m_depth--;
    if (depth == k_field_depth && m_field != Field::none) {
      end_field();
    } else if (depth == k_entry_depth) {
      if (m_in_entry) end_entry();
      m_in_header = false;
    }
  }

  void text(const char* text, size_t length) {
    if (m_depth != k_field_depth) {
      return;  // the text of an element nested in the field is not the field's
    }
    if (length > k_most_text_bytes - m_text.size()) {
      throw std::bad_alloc();
    }
    m_text.append(text, length);
  }

  void capture(Field field) {
    m_field = field;
    m_text.clear();
    XML_SetCharacterDataHandler(m_parser, on_text);
  }

  void end_field() {
    XML_SetCharacterDataHandler(m_parser, nullptr);
    switch (m_field) {
      case Field::description:
        m_description.swap(m_text);
        break;
      case Field::year:
        m_year.swap(m_text);
        break;
      case Field::manufacturer:
        m_manufacturer.swap(m_text);
        break;
      case Field::header:
        store_header_field();
        break;
      case Field::none:
        break;
    }
    m_field = Field::none;
  }

  // The last of a repeated field wins, in the place of the first; one left
  // empty is dropped.
  void store_header_field() {
    std::vector<HeaderField>& header = m_dat.header;
    for (size_t i = 0; i < header.size(); ++i) {
      if (header[i].name == m_header_name) {
        if (m_text.empty()) {
          header.erase(header.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
          header[i].text.swap(m_text);
        }
        return;
      }
    }
    if (!m_text.empty()) {
      header.push_back(HeaderField{m_header_name, m_text});
    }
  }

  // The attributes of the header's clrmamepro element.
  void header_settings(const XML_Char** attributes) {
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
      for (std::string_view setting : k_header_settings) {
        if (setting == a[0]) quern::store_header_field(m_dat.header_settings, k_header_settings, setting, a[1]);
      }
    }
  }

  void start_entry(const XML_Char** attributes) {
    m_in_entry = true;
    m_description.clear();
    m_year.clear();
    m_manufacturer.clear();
    m_first_disk = k_none;
    m_last_disk = k_none;
    std::string_view name;
    const char* cloneof = nullptr;
    const char* romof = nullptr;
    const char* sampleof = nullptr;
    bool bios = false;
    bool device = false;
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
      std::string_view key = a[0];
      if (key == "name") {
        name = a[1];
      } else if (key == "cloneof") {
        cloneof = a[1];
      } else if (key == "romof") {
        romof = a[1];
      } else if (key == "sampleof") {
        sampleof = a[1];
      } else if (key == "isbios") {
        bios = std::strcmp(a[1], "yes") == 0;
      } else if (key == "isdevice") {
        device = std::strcmp(a[1], "yes") == 0;
      }
    }
    // the name first, whatever the attribute order: selection tests it
    m_in.set_name(name);
    if (cloneof != nullptr) m_in.set_cloneof(cloneof);
    if (romof != nullptr) m_in.set_romof(romof);
    if (sampleof != nullptr) m_in.set_sampleof(sampleof);
    if (device) {
      m_in.mark_device();
    } else if (bios) {
      m_in.mark_resource();
    }
  }

  void entry_child(std::string_view name, const XML_Char** attributes) {
    if (name == "rom") {
      if (m_in.selected()) add_rom(attributes);
    } else if (name == "disk") {
      if (m_in.selected() && m_details) add_disk(attributes);
    } else if (name == "sample") {
      // a sample without a name is an empty-named one, as a nameless ROM is
      const XML_Char* sample = "";
      for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
        if (std::strcmp(a[0], "name") == 0) sample = a[1];
      }
      m_in.add_sample(sample);
    } else if (name == "description") {
      capture(Field::description);
    } else if (name == "year") {
      capture(Field::year);
    } else if (name == "manufacturer") {
      capture(Field::manufacturer);
    }
  }

  void add_rom(const XML_Char** attributes) {
    const RecordIndex index = m_in.link_rom();
    RomRecord& rom = m_dat.roms[static_cast<size_t>(index)];
    RomDetails* details = nullptr;
    if (m_details) {
      m_dat.rom_details.resize(m_dat.roms.size());
      details = &m_dat.rom_details[static_cast<size_t>(index)];
    }
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
      std::string_view key = a[0];
      std::string_view value = a[1];
      if (key == "name") {
        rom.name.assign(value);
      } else if (key == "size") {
        rom.size.assign(without_leading_zeros(value));
      } else if (key == "crc") {
        rom.crc.assign(value);
      } else if (key == "merge") {
        rom.merge.assign(value);
      } else if (details == nullptr) {
        continue;
      } else if (key == "sha1") {
        details->sha1.assign(value);
      } else if (key == "md5") {
        details->md5.assign(value);
      } else if (key == "status") {
        details->status.assign(status_value(value));
      }
    }
  }

  void add_disk(const XML_Char** attributes) {
    const auto index = static_cast<RecordIndex>(m_dat.disks.size());
    DiskRecord& disk = m_dat.disks.emplace_back();
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
      std::string_view key = a[0];
      std::string_view value = a[1];
      if (key == "name") {
        disk.name.assign(value);
      } else if (key == "merge") {
        disk.merge.assign(value);
      } else if (key == "sha1") {
        disk.sha1.assign(value);
      } else if (key == "md5") {
        disk.md5.assign(value);
      } else if (key == "status") {
        disk.status.assign(status_value(value));
      }
    }
    if (m_first_disk == k_none) {
      m_first_disk = index;
    } else {
      m_dat.disks[static_cast<size_t>(m_last_disk)].next = index;
    }
    m_last_disk = index;
  }

  void end_entry() {
    m_in_entry = false;
    m_in.set_description(m_description);
    if (m_in.selected() && m_details && (!m_year.empty() || !m_manufacturer.empty() || m_first_disk != k_none)) {
      m_in.set_details(static_cast<RecordIndex>(m_dat.game_details.size()));
      m_dat.game_details.push_back(GameDetails{m_year, m_manufacturer, m_first_disk});
    }
    m_in.commit();
  }

  Interpreter& m_in;
  DatFile& m_dat;
  XML_Parser m_parser;
  bool m_details = false;
  std::exception_ptr m_failure;

  int m_depth = 0;
  bool m_in_entry = false;
  bool m_in_header = false;
  bool m_header_seen = false;
  Field m_field = Field::none;
  std::string m_text;  // the own text of the field being read
  std::string m_header_name;

  std::string m_description;
  std::string m_year;
  std::string m_manufacturer;
  RecordIndex m_first_disk = k_none;
  RecordIndex m_last_disk = k_none;
};

// What is left in expat's buffer after the bytes parsed so far.
size_t unparsed_bytes(XML_Parser parser) {
  int offset = 0;
  int size = 0;
  if (XML_GetInputContext(parser, &offset, &size) == nullptr || size <= offset) {
    return 0;
  }
  return static_cast<size_t>(size - offset);
}

enum class Parse { done, not_well_formed, read_failed };

// Feeds the parser what read(data, size, failed) gives (0 at the end, with
// failed set when reading stopped early), read straight into expat's
// buffer, until the end of the text or its first fault.
template <typename Read>
Parse parse_all(ExpatParser& parser, XmlReader& reader, Read read) {
  size_t block = k_block;
  for (;;) {
    void* buffer = XML_GetBuffer(parser.get(), static_cast<int>(block));
    size_t got = 0;
    if (buffer != nullptr) {
      bool failed = false;
      got = read(static_cast<char*>(buffer), block, failed);
      if (failed) {
        return Parse::read_failed;
      }
    }
    const bool parsed =
        buffer != nullptr && XML_ParseBuffer(parser.get(), static_cast<int>(got), got == 0) == XML_STATUS_OK;
    reader.rethrow_if_failed();
    if (!parsed) {
      return Parse::not_well_formed;
    }
    if (got == 0) {
      return Parse::done;
    }
    block = std::clamp(unparsed_bytes(parser.get()), k_block, k_most_block);
  }
}

// Where and why the parse stopped, in expat's terms and numbering.
std::string fault_reason(const ExpatParser& parser) {
  return cat("line ", parser.line(), ", column ", parser.column(), ": ", parser.error_text());
}

// A part's text, handed out in order: before, its bytes, after.
class PartBytes {
 public:
  explicit PartBytes(const XmlPartText& text) : m_text(text) {}

  size_t read(char* data, size_t size, std::string& error) {
    size_t got = take(m_text.before, m_before_taken, data, size);
    if (got == 0 && !m_bytes_done) {
      got = m_text.bytes(data, size, error);
      if (!error.empty()) return 0;
      m_bytes_done = got == 0;
    }
    if (got == 0) got = take(m_text.after, m_after_taken, data, size);
    return got;
  }

 private:
  static size_t take(std::string_view text, size_t& taken, char* data, size_t size) {
    const size_t got = std::min(size, text.size() - taken);
    if (got != 0) std::memcpy(data, text.data() + taken, got);
    taken += got;
    return got;
  }

  const XmlPartText& m_text;
  bool m_bytes_done = false;
  size_t m_before_taken = 0;
  size_t m_after_taken = 0;
};

// Throws std::bad_alloc when memory runs out, or a text would outgrow its bound.
int read_xml(DatFile& dat, const LoadOptions& options, Console& out) {
  Interpreter in(dat, options, out);
  std::shared_ptr<DatInput> input = open_input(dat);
  if (!*input) {
    return in.open_failed();
  }
  ExpatParser parser;
  if (!parser) {
    throw std::bad_alloc();
  }
  XmlReader reader(in, parser.get());
  const Parse parse = parse_all(parser, reader, [&](char* data, size_t size, bool& failed) {
    const size_t got = input->read(data, size);
    failed = report_input_failure(dat, out);
    return got;
  });
  if (parse == Parse::read_failed) {
    return 1;
  }
  if (parse == Parse::not_well_formed) {
    print_xml_fault(dat.path, fault_reason(parser), out);
    return 1;
  }
  dat.disk_count = static_cast<int32_t>(dat.disks.size());
  return in.end_of_file();
}

}  // namespace

bool identify_logiqx_xml(const IdentifyLines& lines) { return identify_xml(lines, "<!DOCTYPE datafile", "<datafile"); }

bool identify_mame_xml(const IdentifyLines& lines) { return identify_xml(lines, "<!DOCTYPE mame", "<mame"); }

void print_xml_fault(std::string_view path, std::string_view why, Console& out) {
  out.print(cat("Error reading ", path, ": ", why, "\n"));
  print_reason(path, why, out);
}

bool parse_xml_part(Interpreter& in, const XmlPartText& text, XmlPartOutcome& outcome) {
  ExpatParser parser;
  if (!parser) {
    throw std::bad_alloc();
  }
  XmlReader reader(in, parser.get());
  PartBytes bytes(text);
  const Parse parse = parse_all(parser, reader, [&](char* data, size_t size, bool& failed) {
    const size_t got = bytes.read(data, size, outcome.read_error);
    failed = !outcome.read_error.empty();
    return got;
  });
  outcome.header_seen = reader.header_seen();
  if (parse == Parse::not_well_formed) {
    outcome.error = fault_reason(parser);
  }
  return parse == Parse::done;
}

int xml_one_pass(DatFile& dat, const LoadOptions& options, Console& out) {
  try {
    return read_xml(dat, options, out);
  } catch (const std::bad_alloc&) {
    out.print(k_exhausted_memory);
    return 1;
  }
}

}  // namespace quern
