#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "dat/console.h"
#include "memory/allocator_tuning.h"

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

// Exhausted memory ends the run with the program's message; the outputs
// that were being written are discarded as the stack unwinds.
int run_guarded(quern::CommandLine command, quern::Console& out) {
  try {
    return quern::run_command(std::move(command), out);
  } catch (const std::bad_alloc&) {
    out.print(quern::k_exhausted_memory);
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  quern::tune_allocator();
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
