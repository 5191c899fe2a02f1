// Any loaded datfile written by every writer, in both open modes, then the
// written file read back through identification; and the whole conversion
// run on the same file, with the output format it chooses or one asked for.
//
// Input: the reader byte (see fuzz_readers.cpp), one option byte (see
// take_options; bit 2 sorts the games, bit 3 appends, bits 4 to 6 ask for
// an output format), then the file.
#include "cli/conversion.h"
#include "formats/identify.h"
#include "pipeline/pipeline.h"
#include "resolve/summary.h"
#include "resolve/sort.h"
#include "fuzz_support.h"
#include "writers/writers.h"

using namespace quern;

namespace {

void read_back(const std::string& path, const LoadOptions& options) {
  Console out;
  DatFile dat;
  identify_dat(dat, path, out);
  if (dat.format->flags != 0 && load_resolved(dat, options, out) == 0) {
    fuzzing::check_links(dat);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzzing::ScratchFile input("convert-in");
  static const fuzzing::ScratchFile output("convert-out");
  std::string_view rest = fuzzing::as_text(data, size);
  const DatFormat& format = fuzzing::reader_format(fuzzing::take_byte(rest));
  const uint8_t bits = rest.empty() ? 0 : static_cast<uint8_t>(rest.front());
  const LoadOptions options = fuzzing::take_options(rest);
  const std::string_view mode = (bits & 0x8) != 0 ? "a" : "w";
  input.write(rest);

  Console out;
  constexpr std::string_view k_format_names[] = {"", "LISTINFO", "ROMCENTER", "LIST", "XML", "", "", ""};
  output.clear();
  run_conversion(input.path(), options, output.path(), mode, k_format_names[(bits >> 4) & 0x7], bits & 0x4, out);

  DatFile dat;
  if (fuzzing::load_as(format, dat, input.path(), options, out) != 0) {
    return 0;
  }
  print_summary(dat, out);
  if ((bits & 0x4) != 0) {
    sort_games(dat);
  }
  for (SaveFn save : {save_listinfo, save_romcenter, save_xml}) {
    output.clear();
    save(dat, output.path(), mode, out);
    read_back(output.path(), options);
  }
  release_dat(dat);
  return 0;
}
