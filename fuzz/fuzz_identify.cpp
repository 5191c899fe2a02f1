// Any file, through identification and then the load of the format it is
// identified as, the way the program meets it; Sparcade Romlist, which
// identification never asks, is asked the same way on the side.
//
// Input: one option byte (see take_options), then the file.
#include "formats/format_registry.h"
#include "formats/identify.h"
#include "pipeline/pipeline.h"
#include "resolve/summary.h"
#include "resolve/sort.h"
#include "fuzz_support.h"

using namespace quern;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzzing::ScratchFile input("identify");
  std::string_view rest = fuzzing::as_text(data, size);
  const LoadOptions options = fuzzing::take_options(rest);
  input.write(rest);

  Console out;
  DatFile dat;
  identify_dat(dat, input.path(), out);
  if (dat.format->flags != 0 && load_resolved(dat, options, out) == 0) {
    fuzzing::check_links(dat);
    print_summary(dat, out);
    sort_games(dat);
  }
  release_dat(dat);

  IdentifyLines lines;
  DatFile probe;
  probe.path = input.path();
  if (read_identify_lines(probe, lines) && sparcade_romlist_format().identify(lines)) {
    DatFile romlist;
    if (fuzzing::load_as(sparcade_romlist_format(), romlist, input.path(), options, out) == 0) {
      fuzzing::check_links(romlist);
      print_summary(romlist, out);
    }
  }
  return 0;
}
