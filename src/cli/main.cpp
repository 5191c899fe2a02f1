#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_line.h"

int main(int argc, char** argv) {
  quern::Console out(stdout);
  quern::print_banner(out);
  std::fflush(stdout);  // the parser's own complaints follow the banner
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  quern::CommandLine command = quern::parse_command_line(args, stderr);
  int status = quern::run_command(std::move(command), out);
  std::fflush(stdout);
  return status;
}
