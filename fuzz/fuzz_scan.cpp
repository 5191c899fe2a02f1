// Any bytes as a file of a ROM folder: directly inside it (where its first
// bytes may make it an archive of any kind) or inside a game's subfolder
// under a CHD's name (where they may make it a disk). The scan must end
// normally, whatever the file holds, with records whose links hold.
//
// Input: one mode byte (bit 0: the file is sub/disk.chd, else game.bin), then the file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "resolve/summary.h"
#include "formats/identify.h"
#include "pipeline/pipeline.h"
#include "fuzz_support.h"

using namespace quern;

namespace {

// A folder of this process's own, in /dev/shm when it is there; removed at exit.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/quern-fuzz-scan-XXXXXX" : "/tmp/quern-fuzz-scan-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    m_path = pattern;
    if (mkdir(roms().c_str(), 0700) != 0 || mkdir((roms() + "/sub").c_str(), 0700) != 0) std::abort();
  }
  ~ScratchFolder() {
    unlink((roms() + "/game.bin").c_str());
    unlink((roms() + "/sub/disk.chd").c_str());
    rmdir((roms() + "/sub").c_str());
    rmdir(roms().c_str());
    rmdir(m_path.c_str());
  }
  std::string roms() const { return m_path + "/roms"; }

 private:
  std::string m_path;
};

void write_file(const std::string& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchFolder folder;
  std::string_view rest = fuzzing::as_text(data, size);
  const bool as_disk = (fuzzing::take_byte(rest) & 1) != 0;
  unlink((folder.roms() + "/game.bin").c_str());
  unlink((folder.roms() + "/sub/disk.chd").c_str());
  write_file(folder.roms() + (as_disk ? "/sub/disk.chd" : "/game.bin"), rest);

  Console out;
  DatFile dat;
  identify_dat(dat, folder.roms(), out);
  if (dat.format->flags == 0) std::abort();  // a folder is always a ROM folder
  if (load_resolved(dat, LoadOptions{}, out) != 0) std::abort();  // nothing in it stops the scan
  fuzzing::check_links(dat);
  print_summary(dat, out);
  release_dat(dat);
  return 0;
}
