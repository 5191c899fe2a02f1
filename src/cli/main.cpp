#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_line.h"

int main(int argc, char** argv) {
  quern::Console out(stdout);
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
    std::fflush(stdout);
    return 0;
  }
  std::fflush(stdout);  // the parser's own complaints follow the banner
  quern::CommandLine command = quern::parse_command_line(args, stderr);
  int status = quern::run_command(std::move(command), out);
  std::fflush(stdout);
  return status;
}
