/*
 * Checks how an argument list becomes a CommandLine, and the fixed usage and banner texts. Most
 * tests go through one helper, which runs the parser with a temporary file as its error stream and
 * returns the parsed command together with the text written there. Usage errors are counted in the
 * command instead of ending the parse, so a test can look at the count and the message separately,
 * and run_command later turns a bad command into the usage text and status 1.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace quern {
namespace {

struct Parsed {
  CommandLine command;
  std::string errors;
};

// The parser writes its messages to a C stream, so they are caught in a temporary file and read
// back as a string.
Parsed parse(const std::vector<std::string>& args) {
  std::FILE* errors = std::tmpfile();
  Parsed parsed{parse_command_line(args, errors), {}};
  // Besides going back to the start, this is the positioning call that C requires between writing
  // to a stream and reading from it.
  std::rewind(errors);
  char block[512];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, errors)) > 0) parsed.errors.append(block, got);
  // Closing a stream from tmpfile also deletes its file.
  std::fclose(errors);
  return parsed;
}

// A value may be attached to its letter or follow as the next argument. -c is counted, so giving
// it twice yields 2, and the format name is stored in capitals whatever case was typed.
TEST(CommandLine, OptionsAndDatfiles) {
  Parsed p = parse({"-gpacman", "-c", "-c", "-o", "out.dat", "-f", "listInfo", "-s", "in.dat"});
  EXPECT_EQ(p.command.usage_errors, 0);
  EXPECT_EQ(p.command.game_filter, "pacman");
  EXPECT_EQ(p.command.clones, 2);
  EXPECT_EQ(p.command.output_path, "out.dat");
  EXPECT_EQ(p.command.open_mode, "w");
  EXPECT_EQ(p.command.format_name, "LISTINFO");
  EXPECT_EQ(p.command.sort, 1);
  EXPECT_EQ(p.command.datfiles, std::vector<std::string>{"in.dat"});
  EXPECT_EQ(p.errors, "");

  // Letters can share one dash until one takes a value, which then swallows the rest: -csgmslug is
  // -c, -s and -g with mslug. -a differs from -o in the open mode, a instead of w.
  Parsed grouped = parse({"-csgmslug", "-aold.log", "a.dat", "b.dat"});
  EXPECT_EQ(grouped.command.usage_errors, 0);
  EXPECT_EQ(grouped.command.clones, 1);
  EXPECT_EQ(grouped.command.sort, 1);
  EXPECT_EQ(grouped.command.game_filter, "mslug");
  EXPECT_EQ(grouped.command.output_path, "old.log");
  EXPECT_EQ(grouped.command.open_mode, "a");
  EXPECT_EQ(grouped.command.datfiles.size(), 2u);
}

TEST(CommandLine, ParsingStopsAtTheFirstDatfile) {
  Parsed p = parse({"x.dat", "-s"});
  EXPECT_EQ(p.command.usage_errors, 0);
  EXPECT_EQ(p.command.sort, 0);
  // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
  // inside the braces.
  EXPECT_EQ(p.command.datfiles, (std::vector<std::string>{"x.dat", "-s"}));

  // The double dash ends the options and is dropped itself, so -s becomes a datfile. A single
  // dash, below, is kept as a datfile name.
  Parsed dashes = parse({"-c", "--", "-s"});
  EXPECT_EQ(dashes.command.datfiles, std::vector<std::string>{"-s"});
  EXPECT_EQ(dashes.command.sort, 0);

  Parsed lone_dash = parse({"-"});
  EXPECT_EQ(lone_dash.command.datfiles, std::vector<std::string>{"-"});
}

// Repeating -g or -f is allowed, unlike -o and -a. The last argument reads as -f with the value
// romcenter, which replaces the x before it.
TEST(CommandLine, LastGameAndFormatWin) {
  Parsed p = parse({"-g", "a", "-g", "b", "-fx", "-fromcenter", "in.dat"});
  EXPECT_EQ(p.command.game_filter, "b");
  EXPECT_EQ(p.command.format_name, "ROMCENTER");
}

TEST(CommandLine, UsageErrors) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string errors;
  };
  const Case cases[] = {
      {"no datfile", {}, ""},
      {"three datfiles", {"a", "b", "c"}, ""},
      {"-o then -a", {"-o", "a.dat", "-a", "b.dat", "x.dat"}, ""},
      {"-o twice", {"-o", "a.dat", "-o", "b.dat", "x.dat"}, ""},
      {"unknown letter", {"-x", "in.dat"}, "quern: invalid option -- 'x'\n"},
      {"missing argument", {"-g"}, "quern: option requires an argument -- 'g'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Parsed p = parse(c.args);
    // The exact count is left open, since one command line can be wrong twice: a lone -g lacks
    // both its argument and a datfile.
    EXPECT_GT(p.command.usage_errors, 0);
    EXPECT_EQ(p.errors, c.errors);
  }
}

TEST(CommandLine, LongValuesAreKeptWhole) {
  std::string name(500, 'g');
  Parsed p = parse({"-g", name, "-o", name, "x.dat"});
  EXPECT_EQ(p.command.game_filter, name);
  EXPECT_EQ(p.command.output_path, name);
}

// An empty argument list is a usage error, so run_command prints this text and returns 1. The
// banner is not part of it.
TEST(CommandLine, UsageText) {
  Console out;
  EXPECT_EQ(run_command(parse({}).command, out), 1);
  EXPECT_EQ(out.text(),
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

TEST(CommandLine, Banner) {
  Console out;
  print_banner(out);
  const std::string rule(79, '=');
  ASSERT_TRUE(out.text().starts_with(rule + "\nQuern v1.0 beta (30 March 2000)\n"));
  ASSERT_TRUE(out.text().ends_with("\n" + rule + "\n"));
  // Two rules and the title account for three line ends, so the fourth allows exactly one more
  // line between the title and the closing rule.
  EXPECT_EQ(std::count(out.text().begin(), out.text().end(), '\n'), 4);
}

}  // namespace
}  // namespace quern
