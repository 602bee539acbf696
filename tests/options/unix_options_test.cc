#include "options/unix_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelda {
namespace {

// A value each kind of option takes: the low limit of a number.
std::string valueFor(const UnixOption& row) {
  if (row.argument == OptionArgument::Number) return std::to_string(row.low);
  if (row.name == "dialect") return "tp";
  if (row.name == "format") return "json";
  if (row.name == "mode") return "delphi";
  if (row.name == "role") return "call";
  if (row.name == "encoding") return "latin-1";
  return "x";
}

bool parses(std::vector<std::string> words, std::string& error) {
  std::vector<const char*> argv = {"kelda"};
  for (const std::string& word : words) argv.push_back(word.c_str());
  UnixCommandLine line;
  return parseUnixCommandLine(static_cast<int>(argv.size()), argv.data(), line, error);
}

// The usage text and the parser come from the same rows: every option the
// help names is taken in each of its spellings, with its limits as said.
TEST(UnixOptions, EveryRowIsParsedAndHelpedAsItSays) {
  const std::string help = unixOptionHelp();
  for (const UnixOption& row : unixOptions()) {
    const std::string name = "--" + std::string(row.name);
    const bool value = row.argument != OptionArgument::None;
    std::string spelled = name + (value ? "=" + std::string(row.valueName) : "");
    EXPECT_NE(help.find(spelled), std::string::npos) << spelled;
    // The server's option is taken alone, before any parse; with a FILE it
    // is refused (see the refusals).
    if (row.name == "lsp") continue;

    std::vector<std::vector<std::string>> forms = {{name}};
    if (value) forms = {{name + "=" + valueFor(row)}, {name, valueFor(row)}};
    if (row.letter != 0) {
      const std::string letter = std::string("-") + row.letter;
      forms.push_back(value ? std::vector<std::string>{letter, valueFor(row)}
                            : std::vector<std::string>{letter});
      EXPECT_NE(help.find(letter + ", " + name), std::string::npos) << letter;
    }
    for (std::vector<std::string> words : forms) {
      words.push_back("a.pas");
      std::string error;
      EXPECT_TRUE(parses(words, error)) << words[0] << ": " << error;
    }
    if (row.argument == OptionArgument::Number) {
      const std::string limits = std::to_string(row.low) + " to " + std::to_string(row.high);
      EXPECT_NE(help.find(limits), std::string::npos) << name;
      std::string error;
      EXPECT_FALSE(parses({name + "=" + std::to_string(row.high + 1), "a.pas"}, error));
      EXPECT_NE(error.find(limits), std::string::npos) << error;
      EXPECT_TRUE(parses({name + "=" + std::to_string(row.high), "a.pas"}, error)) << error;
    }
  }
}

TEST(UnixOptions, HelpLinesLineUpAndLongHeadsGetALineOfTheirOwn) {
  const std::string help = unixOptionHelp();
  EXPECT_EQ(help.rfind("  -l, --list             write the numbered program listing first\n", 0),
            0u);
  std::size_t start = 0;
  while (start < help.size()) {
    const std::size_t end = help.find('\n', start);
    const std::string line = help.substr(start, end - start);
    EXPECT_LE(line.size(), 80u) << line;
    if (line.size() <= 25) {  // a head too long for the column: its help is on the next line
      EXPECT_EQ(line.rfind("  -", 0), 0u) << line;
      EXPECT_EQ(help.substr(end + 1, 26).find_first_not_of(' '), 25u) << line;
      start = end + 1;
      continue;
    }
    EXPECT_NE(line[25], ' ') << line;
    EXPECT_EQ(line[24], ' ') << line;
    start = end + 1;
  }
}

}  // namespace
}  // namespace kelda
