/*
 * Reads the arguments into a CommandLine, then runs a conversion for one datfile or a comparison
 * for two. Options end at the first argument that is not one, and what follows is taken as
 * datfiles. Parsing does not stop at a mistake but counts it in usage_errors, so one pass can
 * report several; run_command answers a nonzero count with the usage text and result 1. Defaults
 * for the output name and open mode are filled in only there, because the parser reads an empty
 * open mode as "not given yet".
 */
#include "cli/command_line.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "cli/conversion.h"
#include "compare/compare.h"
#include "dat/text.h"

namespace quern {

namespace {

constexpr std::string_view k_program = "quern";
constexpr std::string_view k_version = "Quern v1.0 beta (30 March 2000)\n";

// A letter listed here consumes the rest of its word or the next argument. A new option with a
// value needs an entry here and a case in apply_option; one without a value goes into the test for
// known letters in parse_command_line.
bool takes_argument(char letter) {
  return letter == 'g' || letter == 'o' || letter == 'a' || letter == 'f' || letter == 'm' || letter == 'j';
}

void complain(std::FILE* errors, const std::string& text) {
  // The precision bounds the print, since a string_view does not promise a terminating NUL.
  std::fprintf(errors, "%.*s: %s\n", static_cast<int>(k_program.size()), k_program.data(), text.c_str());
}

// -m and -j come once each.
void set_once(CommandLine& command, std::string& value, char letter, const std::string& path, std::FILE* errors) {
  // An empty value stands for "not given yet". With -mx -my the error is counted and y is kept,
  // which does no harm because run_command stops on any counted error.
  if (!value.empty()) {
    ++command.usage_errors;
    complain(errors, cat("-", std::string_view(&letter, 1), " may be given only once"));
  }
  value = path;
  if (path.empty()) {
    ++command.usage_errors;
    complain(errors, cat("-", std::string_view(&letter, 1), " needs a file name"));
  }
}

void set_output(CommandLine& command, const std::string& path, char mode) {
  command.output_path = path;
  // The mode, not the path, records that an output option was seen, since the path may be an empty
  // argument. After -ox -ay the path is y, the mode is still w, and one error is counted.
  if (!command.open_mode.empty()) {
    ++command.usage_errors;  // -o and -a exclude each other and come once
  } else {
    command.open_mode.assign(1, mode);
  }
}

void apply_option(CommandLine& command, char letter, const std::string& value, std::FILE* errors) {
  switch (letter) {
    case 'g':
      command.game_filter = value;
      break;
    case 'c':
      ++command.clones;
      break;
    case 'o':
      set_output(command, value, 'w');
      break;
    case 'a':
      set_output(command, value, 'a');
      break;
    case 'f':
      command.format_name = value;
      for (char& c : command.format_name) c = to_upper_ascii(c);
      break;
    case 's':
      ++command.sort;
      break;
    case 'm':
      set_once(command, command.fixdat_path, letter, value, errors);
      break;
    case 'j':
      set_once(command, command.report_path, letter, value, errors);
      break;
    default:
      break;
  }
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args, std::FILE* errors) {
  CommandLine command;
  size_t next = 0;
  while (next < args.size()) {
    const std::string& arg = args[next];
    // A lone "-" and an empty argument are too short to be options, so they end the options and
    // count as datfiles.
    if (arg.size() < 2 || arg[0] != '-') {
      break;
    }
    // Advancing before the test for "--" keeps that marker out of the datfiles, while names after
    // it may begin with a dash.
    ++next;
    if (arg == "--") {
      break;
    }
    if (arg.starts_with("--")) {
      // getopt would read its letters as short options, -o taking the rest
      complain(errors, cat("long options such as ", arg, " are not known; options are single letters, such as -o<file>"));
      ++command.usage_errors;
      continue;
    }
    // Letters may share a word: -csgpac sets c and s, then g takes "pac" as its value.
    for (size_t i = 1; i < arg.size(); ++i) {
      char letter = arg[i];
      bool known = letter == 'c' || letter == 's' || takes_argument(letter);
      if (!known) {
        std::fprintf(errors, "%.*s: invalid option -- '%c'\n", static_cast<int>(k_program.size()), k_program.data(),
                     letter);
        ++command.usage_errors;
        // The other letters of the word still count: -xs reports x and applies s.
        continue;
      }
      if (!takes_argument(letter)) {
        apply_option(command, letter, {}, errors);
        continue;
      }
      if (i + 1 < arg.size()) {
        apply_option(command, letter, arg.substr(i + 1), errors);
      } else if (next < args.size()) {
        // The next argument is taken whatever it looks like, so "-o -s" names an output file "-s".
        apply_option(command, letter, args[next++], errors);
      } else {
        std::fprintf(errors, "%.*s: option requires an argument -- '%c'\n", static_cast<int>(k_program.size()),
                     k_program.data(), letter);
        ++command.usage_errors;
      }
      // The rest of the word was the value, or there was none, so no letters remain to be read.
      break;
    }
  }
  command.datfiles.assign(args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
  if (command.datfiles.empty() || command.datfiles.size() > 2) {
    ++command.usage_errors;
    // Explains a count above two: "a.dat b.dat -s" leaves three datfiles, the last really a late
    // option. The first is skipped, as no datfile comes before it.
    for (size_t k = 1; k < command.datfiles.size(); ++k) {
      const std::string& late = command.datfiles[k];
      if (late.size() >= 2 && late[0] == '-') {
        complain(errors, cat("option ", late, " comes after the datfiles; options must come before them"));
        break;
      }
    }
  } else if (command.datfiles.size() == 1 && (!command.fixdat_path.empty() || !command.report_path.empty())) {
    ++command.usage_errors;
    complain(errors, "-m and -j need two datfiles to compare");
  }
  return command;
}

// Looks at the first argument alone. It has to be asked apart from parse_command_line, which would
// count --help and --version as unknown long options.
Request first_argument_request(const std::vector<std::string>& args) {
  if (args.empty()) return Request::run;
  if (args[0] == "--help") return Request::help;
  if (args[0] == "--version") return Request::version;
  return Request::run;
}

void print_banner(Console& out) {
  std::string rule(79, '=');
  out.print(cat(rule, "\n", k_version,
                "Converts and compares arcade ROM datfiles - by the Quern developers\n", rule, "\n"));
}

void print_version(Console& out) { out.print(k_version); }

void print_usage(Console& out) {
  out.print(
      "Usage 1: quern [-g<game> [-c]] [-o|a<outfile> [-f<format>]] [-s] <datfile>\n\n"
      "Converts datfile to a different format (the output format can be specified by\n"
      "using -f). To specify the output filename use the -o option (or -a for append).\n"
      "Individual games can be converted using the -g option (using -c will also\n"
      "convert it's clones). If required, the -s option can be used to sort the games.\n\n"
      "Usage 2: quern [-g<game> [-c]] [-o|a<logfile>] <datfile1> <datfile2>\n\n"
      "Compares two datfiles and reports any differences. To specify the name for the\n"
      "logfile use the -o option (or -a for append). Individual games can be compared\n"
      "using the -g option (using -c will also also compare it's clones).\n\n");
}

// Adds what print_usage leaves out: -m, -j and the names that -f accepts.
void print_help_more(Console& out) {
  out.print(
      "Options for comparisons (Usage 2):\n"
      "  -m<fixdat>  also write a fixdat: a Logiqx XML datfile of the games, ROMs and\n"
      "              disks that datfile1 lacks against datfile2\n"
      "  -j<report>  also write a JSON report of the differences, with renames and a\n"
      "              summary by kind\n"
      "With either, the console ends with a summary line.\n\n"
      "Output formats for -f: LISTINFO, ROMCENTER, XML\n");
}

// Whether two output names are one file: the same path once "." and ".."
// are taken out, or the same file on the disk.
bool same_output(const std::string& a, const std::string& b) {
  std::error_code error;
  // This works on the names alone, so "x.log" and "./x.log" match even before either file exists.
  const std::filesystem::path a_path = std::filesystem::absolute(a, error).lexically_normal();
  const std::filesystem::path b_path = std::filesystem::absolute(b, error).lexically_normal();
  if (a == b || (!error && a_path == b_path)) return true;
  struct stat a_info;
  struct stat b_info;
  // Device and inode together identify a file, and stat follows symbolic links, so two linked
  // names match. If either file does not exist, the answer is false.
  return stat(a.c_str(), &a_info) == 0 && stat(b.c_str(), &b_info) == 0 && a_info.st_dev == b_info.st_dev &&
         a_info.st_ino == b_info.st_ino;
}

// Two outputs given the same file would overwrite each other.
bool outputs_collide(const CommandLine& command) {
  const std::string* outputs[] = {&command.output_path, &command.fixdat_path, &command.report_path};
  for (size_t a = 0; a < std::size(outputs); ++a) {
    // Starting at a + 1 tests each pair once and never an output against itself. An empty path
    // means that output was not asked for.
    for (size_t b = a + 1; b < std::size(outputs); ++b) {
      if (!outputs[a]->empty() && !outputs[b]->empty() && same_output(*outputs[a], *outputs[b])) return true;
    }
  }
  return false;
}

int run_command(CommandLine command, Console& out) {
  if (command.usage_errors == 0 && command.datfiles.size() == 2) {
    // The default has to be in place before the collision test, or -mquern.log without -o would go
    // unnoticed.
    if (command.output_path.empty()) command.output_path = "quern.log";
    if (outputs_collide(command)) {
      out.reason("the log, -m and -j must name different files");
      // Counting the collision as a usage error sends it through the exit below, before an output
      // is opened.
      ++command.usage_errors;
    }
  }
  if (command.usage_errors != 0) {
    print_usage(out);
    return 1;
  }
  if (command.open_mode.empty()) {
    command.open_mode.assign(1, 'w');
  }
  // Filled by position, so this depends on the order of the members in LoadOptions; the members
  // after these two keep their defaults.
  LoadOptions options{command.game_filter, command.clones};
  if (command.datfiles.size() == 1) {
    if (command.output_path.empty()) command.output_path = "quern.dat";
    return run_conversion(command.datfiles[0], options, command.output_path, command.open_mode,
                          command.format_name, command.sort, out, command.records_at_end);
  }
  if (command.output_path.empty()) command.output_path = "quern.log";
  return compare_datfiles(command.datfiles[0], command.datfiles[1], options, command.output_path,
                          command.open_mode, out, ComparisonOutputs{command.fixdat_path, command.report_path});
}

}  // namespace quern
