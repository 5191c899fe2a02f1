// Each reader fed directly, whatever its identification would say: the
// first byte picks the reader (registry order, then Sparcade Romlist).
//
// Input: the reader byte, one option byte (see take_options), then the file.
#include "resolve/summary.h"
#include "resolve/sort.h"
#include "fuzz_support.h"

using namespace quern;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzzing::ScratchFile input("readers");
  std::string_view rest = fuzzing::as_text(data, size);
  const DatFormat& format = fuzzing::reader_format(fuzzing::take_byte(rest));
  const LoadOptions options = fuzzing::take_options(rest);
  input.write(rest);

  Console out;
  DatFile dat;
  if (fuzzing::load_as(format, dat, input.path(), options, out) == 0) {
    fuzzing::check_links(dat);
    print_summary(dat, out);
    sort_games(dat);
    fuzzing::check_links(dat);
  }
  release_dat(dat);
  return 0;
}
