#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dat/console.h"
#include "dat/records.h"
#include "readers/interpreter.h"
#include "readers/parts.h"
#include "readers/xml_parts.h"

namespace quern::xml_parts {

// What the parts of an XML file and the pieces of an XML stream share.

inline constexpr uint64_t k_to_end = UINT64_MAX;
// The pieces of a stream: big enough that starting one costs little, and
// held a few more than the threads at a time.
inline constexpr size_t k_piece_bytes = size_t{4} << 20;

// Parsing XML is bound by the processor: it takes every one, or the share
// of them the options give the load (a comparison's two loads share them).
unsigned xml_threads(const LoadOptions& options);

// Where a piece of text may start, at or after from (from > 0): just after
// the first line feed at or after from - 1 whose line's first character
// that is not a blank opens a game or a machine element. npos when none
// does in text; also when text ends too soon after a line feed to tell,
// unless it is the end of the file.
size_t find_cut(std::string_view text, size_t from, bool at_end);

// A part of a file (begin and end), or a piece of a stream (text).
struct Part : PartRecords {
  uint64_t begin = 0;
  uint64_t end = 0;         // of a piece, k_to_end when it runs to the end of the file
  std::string text;         // held until it and every piece before it parsed
  uint64_t line_ends = 0;   // in text
  Console quiet;  // an interpreter prints only at the end of the file
  std::unique_ptr<Interpreter> reader;
  XmlPartOutcome outcome;
  bool parsed = false;
  bool finished = false;
};

// Parses text into the part's records (the first part's go straight into
// dat's), room reserved for bytes of them.
void read_part(Part& part, DatFile& dat, const LoadOptions& options, Console& out, const XmlPartText& text,
               bool first, uint64_t bytes);

// Reads again, as one parse, from the start of parts[from] to the end,
// after the prolog and the line ends of the text before it; the parts
// after it are dropped. Returns false when the text is not well-formed,
// having printed why.
bool read_rest(DatFile& dat, const LoadOptions& options, Console& out, std::vector<std::unique_ptr<Part>>& parts,
               size_t from, std::string_view prolog, uint64_t line_ends,
               std::function<size_t(char*, size_t, std::string&)> bytes);

// Puts the parts' records together; the load's result.
int join(DatFile& dat, std::vector<std::unique_ptr<Part>>& parts);

}  // namespace quern::xml_parts
