#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "dat/console.h"
#include "dat/records.h"

namespace quern {

class Interpreter;

// The text one expat parse of part of an XML datfile reads: before (the
// document's prolog, up to the end of the root's start tag, and the line
// ends that put the part's first byte on its own line), then what bytes
// gives (up to size bytes at data, 0 at the end; why reading stopped early
// put in error), then after (the root's end tag; empty for a part that
// runs to the end of the file).
struct XmlPartText {
  std::string_view path;  // for the message of a text that is not well-formed
  std::string_view before;
  std::function<size_t(char* data, size_t size, std::string& error)> bytes;
  std::string_view after;
};

struct XmlPartOutcome {
  bool header_seen = false;  // a header element began in the part
  std::string error;       // where and why a text is not well-formed, or empty
  std::string read_error;  // why reading the file stopped early, or empty
};

// "Error reading <path>: <why>" for a text that is not well-formed, and
// the reason on the error stream.
void print_xml_fault(std::string_view path, std::string_view why, Console& out);

// Parses a part's text into in's records (in the XML reader); false when
// the text is not well-formed or could not be read, the reason in outcome.
// Throws std::bad_alloc when memory runs out.
bool parse_xml_part(Interpreter& in, const XmlPartText& text, XmlPartOutcome& outcome);

// How a file was read in parts: into how many, and the first that failed
// and was read again with the rest (parts when none did).
struct XmlPartsRead {
  unsigned parts = 0;
  unsigned first_failed = 0;
};

// A file read by position in at most most parts (most >= 2), however
// small it is; false as above.
bool load_xml_parts(DatFile& dat, const LoadOptions& options, Console& out, unsigned most, int& result,
                    XmlPartsRead* read = nullptr);

// Any input read as it comes (rewound first), in pieces of about
// piece_bytes, on threads threads (2 at least); false, having read
// nothing, for a game filter or one thread. Once it has begun to read it
// gives the load's result, parsing the input as one where it cannot be
// split.
bool load_xml_stream(DatFile& dat, const LoadOptions& options, Console& out, unsigned threads, size_t piece_bytes,
                     int& result, XmlPartsRead* read = nullptr);

}  // namespace quern
