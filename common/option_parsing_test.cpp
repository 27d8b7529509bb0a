/*
 * Feeds command lines to ParseOptions and checks its verdict, the options it hands to the callback
 * and the reason it gives. Seen::Take is that callback: it logs each option as its index in the
 * table and its value, so one string shows what was delivered and in which order. The first test
 * uses a table without help and version and also checks the first operand; the second lists the
 * two, which are then delivered to the callback besides deciding the verdict.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/command_line.h"

namespace {

// An entry's position is the number the callback gets: directory 0, list 1, strict 2, image 3.
// Inserting an entry changes the expected strings below.
const OptionSpec kTable[] = {
    {"directory", 'd', true},
    {"list", 't', false},
    {"strict", 0, false},
    {"image", 'i', true},
};

// What the taker saw, as "entry=value" items; a value "bad" is refused.
struct Seen {
  std::string taken;
  // Returning false stops the parse with kUsage, and the text put in reason is what the caller
  // sees. The option is logged before it is refused, so "-i bad" still leaves "3=bad ".
  static bool Take(int entry, const char* value, void* context, char* reason, int size) {
    Seen* seen = static_cast<Seen*>(context);
    // An option without a value arrives as nullptr and is logged as "-", so -t gives "1=- ".
    seen->taken += std::to_string(entry) + "=" + (value != nullptr ? value : "-") + " ";
    if (value != nullptr && std::string(value) == "bad") {
      std::snprintf(reason, size, "bad value");
      return false;
    }
    return true;
  }
};

TEST(OptionParsingTest, Table) {
  // In "-ti 3 -- -x" the letters are split into -t and -i, -i takes the next argument, and --
  // makes -x an operand. Help wins over version in either order, but a bad option after --help
  // still gives kUsage. After the refused "-i bad" the -t is not delivered.
  const struct {
    std::vector<const char*> arguments;
    Parsed parsed;
    const char* taken;
    const char* reason;
    const char* firstOperand;  // argv[*firstOperand], nullptr for none
  } kCases[] = {
      {{"c.d88"}, Parsed::kRun, "", "", "c.d88"},
      {{"-d", "out", "c.d88"}, Parsed::kRun, "0=out ", "", "c.d88"},
      {{"-dout", "-t", "c.d88"}, Parsed::kRun, "0=out 1=- ", "", "c.d88"},
      {{"c.d88", "--directory=out", "--strict"}, Parsed::kRun, "0=out 2=- ", "", "c.d88"},
      {{"--dir", "out", "c.d88"}, Parsed::kRun, "0=out ", "", "c.d88"},
      {{"-ti", "3", "--", "-x"}, Parsed::kRun, "1=- 3=3 ", "", "-x"},
      {{"--help", "--version"}, Parsed::kHelp, "", "", nullptr},
      {{"--version", "--help"}, Parsed::kHelp, "", "", nullptr},
      {{"--version", "c.d88"}, Parsed::kVersion, "", "", "c.d88"},
      {{"--help", "-x"}, Parsed::kUsage, "", "invalid option -- 'x'", nullptr},
      {{"--verbose"}, Parsed::kUsage, "", "unrecognized option '--verbose'", nullptr},
      {{"-d"}, Parsed::kUsage, "", "option requires an argument -- 'd'", nullptr},
      {{"--image"}, Parsed::kUsage, "", "option '--image' requires an argument", nullptr},
      {{"--strict=yes"}, Parsed::kUsage, "", "option '--strict' doesn't allow an argument",
       nullptr},
      {{"--help=x"}, Parsed::kUsage, "", "option '--help' doesn't allow an argument", nullptr},
      {{"-i", "bad", "-t"}, Parsed::kUsage, "3=bad ", "bad value", nullptr},
  };
  for (const auto& t : kCases) {
    std::vector<std::string> storage = {"program"};
    for (const char* argument : t.arguments) storage.push_back(argument);
    std::vector<char*> argv;
    // ParseOptions takes writable char pointers, hence the copies. The pointers are collected only
    // when storage is complete, since its growth could move the strings.
    for (std::string& argument : storage) argv.push_back(&argument[0]);
    // Ends argv as main's does and is left out of the count. With no operand, first is the count
    // itself, so argv[first] is this nullptr and matches the table's.
    argv.push_back(nullptr);
    SCOPED_TRACE(storage.size() > 1 ? storage[1] : "");
    Seen seen;
    char reason[128] = "";
    int first = -1;
    Parsed parsed = ParseOptions(static_cast<int>(argv.size() - 1), argv.data(), kTable, 4,
                                 Seen::Take, &seen, reason, sizeof reason, &first);
    EXPECT_EQ(t.parsed, parsed);
    EXPECT_EQ(t.taken, seen.taken);
    EXPECT_STREQ(t.reason, reason);
    if (parsed != Parsed::kUsage) {
      // first starts as -1 and index 0 is the program's name, so a value below 1 means that no
      // operand position was set.
      ASSERT_GE(first, 1);
      EXPECT_STREQ(t.firstOperand, argv[static_cast<size_t>(first)]);
    }
  }
}

// What ParseOptions gives for "program" and arguments with table.
struct Parsing {
  Parsed parsed;
  std::string taken;
  std::string reason;
};
// Builds argv as the test above does, but with the table as a parameter; the operand's position is
// not passed on.
Parsing Parse(const OptionSpec* table, int count, const std::vector<const char*>& arguments) {
  std::vector<std::string> storage = {"program"};
  for (const char* argument : arguments) storage.push_back(argument);
  std::vector<char*> argv;
  for (std::string& argument : storage) argv.push_back(&argument[0]);
  argv.push_back(nullptr);
  Seen seen;
  char reason[128] = "";
  int first = -1;
  Parsed parsed = ParseOptions(static_cast<int>(argv.size() - 1), argv.data(), table, count,
                               Seen::Take, &seen, reason, sizeof reason, &first);
  return {parsed, seen.taken, reason};
}

// A program that lists --help and --version is given them in their turn
// among its options, and they still ask for the help and the version.
TEST(OptionParsingTest, ListedHelpAndVersion) {
  // The indexes are now help 0, list 1 and version 2, so "2=- 1=- 0=- " is the order of the
  // command line, not of the table. In "--help -x" help has been delivered before -x is refused,
  // hence "0=- " beside kUsage.
  const OptionSpec kListing[] = {{"help", 0, false}, {"list", 't', false}, {"version", 0, false}};
  const struct {
    std::vector<const char*> arguments;
    Parsed parsed;
    const char* taken;
    const char* reason;
  } kCases[] = {
      {{"--version", "-t", "--help", "c.d88"}, Parsed::kHelp, "2=- 1=- 0=- ", ""},
      {{"--version", "c.d88"}, Parsed::kVersion, "2=- ", ""},
      // Listed once: a shortened name is no more ambiguous than before.
      {{"--he", "--vers"}, Parsed::kHelp, "0=- 2=- ", ""},
      {{"-t", "c.d88"}, Parsed::kRun, "1=- ", ""},
      {{"--help=x"}, Parsed::kUsage, "", "option '--help' doesn't allow an argument"},
      {{"--help", "-x"}, Parsed::kUsage, "0=- ", "invalid option -- 'x'"},
  };
  for (const auto& t : kCases) {
    SCOPED_TRACE(t.arguments[0]);
    Parsing run = Parse(kListing, 3, t.arguments);
    EXPECT_EQ(t.parsed, run.parsed);
    EXPECT_EQ(t.taken, run.taken);
    EXPECT_EQ(t.reason, run.reason);
  }
  // --version first: listed once too.
  const OptionSpec kVersionFirst[] = {{"version", 0, false}, {"help", 0, false}};
  // version is entry 0 in this table, so the shortened name must be logged as 0.
  Parsing run = Parse(kVersionFirst, 2, {"--vers"});
  EXPECT_EQ(Parsed::kVersion, run.parsed);
  EXPECT_EQ("0=- ", run.taken);
}

}  // namespace
