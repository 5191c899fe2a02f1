// The command line: arguments of any length and content, NUL-separated in
// the input, parsed as the program parses them. Nothing is run.
#include <algorithm>
#include <cstdio>

#include "cli/command_line.h"
#include "fuzz_support.h"

using namespace quern;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::FILE* const errors = std::fopen("/dev/null", "w");
  std::string_view rest = fuzzing::as_text(data, size);
  std::vector<std::string> args;
  while (!rest.empty()) {
    size_t end = rest.find('\0');
    args.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  CommandLine command = parse_command_line(args, errors);
  // the datfiles are the arguments after the options; a usable command line has one or two
  if (command.datfiles.size() > args.size() ||
      !std::equal(command.datfiles.begin(), command.datfiles.end(), args.end() - command.datfiles.size()) ||
      (command.usage_errors == 0 && (command.datfiles.empty() || command.datfiles.size() > 2))) {
    __builtin_trap();
  }
  for (char c : command.format_name) {
    if (c >= 'a' && c <= 'z') __builtin_trap();  // -f upper-cases its argument
  }
  Console out;
  print_usage(out);
  return 0;
}
