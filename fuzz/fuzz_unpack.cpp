// Any bytes read as a datfile that may be packed: the unpacked text must
// read the same before and after a rewind, from a file and from a pipe,
// and a text of moderate size must then identify and load as the program
// would. A bomb is read only up to a bound: it must get there, not hang.
//
// Input: one mode byte (bit 0: through a pipe), then the file.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "dat/dat_input.h"
#include "resolve/summary.h"
#include "formats/identify.h"
#include "pipeline/pipeline.h"
#include "fuzz_support.h"

using namespace quern;

namespace {

constexpr size_t k_most_text = size_t{64} << 20;
constexpr size_t k_most_loaded = size_t{4} << 20;

// Up to k_most_text bytes of input's text.
std::string read_text(DatInput& input) {
  std::string text;
  char block[65536];
  for (size_t got; text.size() < k_most_text && (got = input.read(block, sizeof block)) > 0;) {
    text.append(block, got);
  }
  return text;
}

// Feeds bytes into a pipe while the input reads its other end.
class PipeFeeder {
 public:
  explicit PipeFeeder(std::string_view bytes) {
    std::signal(SIGPIPE, SIG_IGN);  // the reader may stop before the end
    if (pipe(m_fds) != 0) std::abort();
    m_thread = std::thread([this, bytes] {
      for (size_t done = 0; done < bytes.size();) {
        ssize_t n = write(m_fds[1], bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;  // the reader stopped early
        done += static_cast<size_t>(n);
      }
      close(m_fds[1]);
    });
  }
  ~PipeFeeder() {
    close(m_fds[0]);  // a writer still blocked gets EPIPE
    m_thread.join();
  }
  std::string path() const { return "/dev/fd/" + std::to_string(m_fds[0]); }

 private:
  int m_fds[2];
  std::thread m_thread;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzzing::ScratchFile file("unpack");
  std::string_view rest = fuzzing::as_text(data, size);
  const bool through_pipe = (fuzzing::take_byte(rest) & 1) != 0;
  file.write(rest);

  std::string text;
  std::string failure;
  {
    DatInput input(file.path());
    if (!input) std::abort();
    std::string start(1000, '\0');
    start.resize(input.read(start.data(), start.size()));
    input.rewind();
    text = read_text(input);
    if (text.substr(0, start.size()) != start) std::abort();
    failure = input.failure_message("x");
  }
  if (through_pipe) {
    PipeFeeder feeder(rest);
    DatInput input(feeder.path());
    std::string start(1000, '\0');
    start.resize(input.read(start.data(), start.size()));
    input.rewind();
    std::string piped = read_text(input);
    // a zip is read by its local headers from a pipe and by its directory
    // from a file, and a 7z not at all from a pipe; a compression reads alike
    const Packing packing = detect_packing(rest.substr(0, k_packing_magic_bytes));
    const bool alike = packing != Packing::zip && packing != Packing::seven_zip;
    if (alike && input.error().empty() && failure.empty() && piped != text) std::abort();
  }
  if (text.size() <= k_most_loaded) {
    Console out;
    DatFile dat;
    identify_dat(dat, file.path(), out);
    if (dat.format->flags != 0 && load_resolved(dat, LoadOptions{}, out) == 0) {
      fuzzing::check_links(dat);
      print_summary(dat, out);
    }
    release_dat(dat);
  }
  return 0;
}
