#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace {

// A closed standard descriptor would be handed to the next file opened, and
// console text would land inside the output: each gets /dev/null instead.
bool fill_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null_fd != fd) {
      return false;  // the lower ones are open, so any other number is a failure
    }
  }
  return true;
}

// The loads allocate hundreds of thousands of texts on several threads at
// once. A thread's heap grows a page at a time by default, and each growth
// takes the address-space lock that every other thread's page faults wait
// on; a pad lets it grow in a few big steps. Setting the pad also fixes the
// size from which blocks are mapped on their own, so that size is raised
// too, or the writer's buffers would be mapped and zeroed afresh each time.
//
// Each thread heap (arena) reserves 64 MiB of address space, each thread
// stack 8 MiB: under a limit of address space (ulimit -v), eight threads
// would need hundreds of MB more than one. There the arenas are bounded to
// one per 512 MiB of the limit and stacks to 512 KiB, so that a run that fits
// on one thread fits on eight; without a limit nothing changes, since
// threads sharing one heap wait for each other (three times slower).
void tune_allocator() {
// The plain-memory build keeps the allocator's defaults.
#if defined(__GLIBC__) && defined(M_TOP_PAD) && defined(M_MMAP_THRESHOLD) && !defined(QUERN_PLAIN_MEMORY)
  mallopt(M_TOP_PAD, 8 << 20);
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
#endif
#if defined(__GLIBC__) && defined(M_ARENA_MAX)
  constexpr rlim_t k_address_space_per_arena = rlim_t{512} << 20;
  constexpr size_t k_limited_stack = size_t{512} << 10;
  struct rlimit limit {};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    mallopt(M_ARENA_MAX, static_cast<int>(std::max<rlim_t>(1, std::min<rlim_t>(64, limit.rlim_cur / k_address_space_per_arena))));
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) == 0) {
      if (pthread_attr_setstacksize(&attributes, k_limited_stack) == 0) pthread_setattr_default_np(&attributes);
      pthread_attr_destroy(&attributes);
    }
  }
#endif
}

// Exhausted memory ends the run with the program's message; the outputs
// that were being written are discarded as the stack unwinds.
int run_guarded(quern::CommandLine command, quern::Console& out) {
  try {
    return quern::run_command(std::move(command), out);
  } catch (const std::bad_alloc&) {
    out.print("Failed to allocate memory for dat\n");
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  tune_allocator();
  if (!fill_standard_descriptors()) {
    return 1;
  }
  // past a file-size limit, a write fails and the output is discarded
  // instead of the process being killed half-way
  signal(SIGXFSZ, SIG_IGN);
  quern::Console out(stdout, stderr);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  quern::Request request = quern::first_argument_request(args);
  if (request == quern::Request::version) {
    quern::print_version(out);
    std::fflush(stdout);
    return 0;
  }
  quern::print_banner(out);
  if (request == quern::Request::help) {
    quern::print_usage(out);
    quern::print_help_more(out);
    std::fflush(stdout);
    return 0;
  }
  std::fflush(stdout);  // the parser's own complaints follow the banner
  quern::CommandLine command = quern::parse_command_line(args, stderr);
  command.records_at_end = quern::RecordsAtEnd::left_to_exit;
  int status = run_guarded(std::move(command), out);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    status = status == 0 ? 1 : status;  // what was reported did not reach its reader
  }
  return status;
}
