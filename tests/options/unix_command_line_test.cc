/*
 * Feeds word lists to parseUnixCommandLine and checks the settings, files, action or refusal text
 * that come back. The tests go through parse, which builds an argv, runs the parser and lays the
 * result over default RunOptions. A test can then look at the raw line, where an unnamed setting
 * stays unset, or at the finished options. Two tables hold many of the rules: one of accepted
 * spellings, one of refusals with their exact messages.
 */
#include "options/unix_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options/compiler_modes.h"
#include "options/output_formats.h"
#include "options/run_options_printer.h"

namespace kelda {
namespace {

// What one parse left behind. The options are filled in after a refusal as well, so they mean
// something only once accepted has been checked.
struct Parsed {
  bool accepted = false;
  UnixCommandLine line;
  RunOptions options;  // the defaults with the command line applied
  std::string error;
};

// The argv pointers lead into words, taken by value and alive until the return, so they hold
// during the parser call. Unlike the argv of main, the array has no closing null pointer, so the
// parser must go by the count.
Parsed parse(std::vector<std::string> words) {
  std::vector<const char*> argv = {"kelda"};
  for (const std::string& word : words) argv.push_back(word.c_str());
  Parsed p;
  p.accepted = parseUnixCommandLine(static_cast<int>(argv.size()), argv.data(), p.line, p.error);
  p.line.applyTo(p.options);
  return p;
}

// Only lambdas without captures convert to this plain function pointer, so a change can't depend
// on local variables of the test.
RunOptions with(void (*change)(RunOptions&)) {
  RunOptions options;
  change(options);
  return options;
}

struct OptionCase {
  std::vector<std::string> words;
  RunOptions expected;
};

TEST(UnixCommandLine, EveryOptionSetsItsFieldInEveryForm) {
  const RunOptions list = with([](RunOptions& o) { o.listSource = true; });
  // -w and --wide carry no number and stand for 132, so --width=100 followed by -w ends at 132.
  const RunOptions wide = with([](RunOptions& o) { o.lineWidth = 132; });
  const RunOptions all = with([](RunOptions& o) {
    o.listSource = o.includeBuiltins = o.includeReserved = o.unreferencedOnly = true;
    o.printerMode = true;
  });
  // RunOptions{} as the expected value means the words end at the defaults: --dialect=tp sets TP,
  // then -d ms brings back MS.
  const std::vector<OptionCase> cases = {
      {{"-l", "a.pas"}, list},
      {{"--list", "a.pas"}, list},
      {{"--li", "a.pas"}, list},  // an unambiguous abbreviation
      {{"a.pas", "-l"}, list},    // options after the files
      {{"-b", "a"}, with([](RunOptions& o) { o.includeBuiltins = true; })},
      {{"--builtins", "a"}, with([](RunOptions& o) { o.includeBuiltins = true; })},
      {{"-r", "a"}, with([](RunOptions& o) { o.includeReserved = true; })},
      {{"--reserved", "a"}, with([](RunOptions& o) { o.includeReserved = true; })},
      {{"-u", "a"}, with([](RunOptions& o) { o.unreferencedOnly = true; })},
      {{"--unreferenced", "a"}, with([](RunOptions& o) { o.unreferencedOnly = true; })},
      {{"-p", "a"}, with([](RunOptions& o) { o.printerMode = true; })},
      {{"--paged", "a"}, with([](RunOptions& o) { o.printerMode = true; })},
      {{"-lbrup", "a"}, all},  // bundled
      {{"-w", "a"}, wide},
      {{"--wide", "a"}, wide},
      {{"--width=100", "a"}, with([](RunOptions& o) { o.lineWidth = 100; })},
      {{"--width", "20", "a"}, with([](RunOptions& o) { o.lineWidth = 20; })},
      {{"--width=32767", "a"}, with([](RunOptions& o) { o.lineWidth = 32767; })},
      {{"--width=100", "-w", "a"}, wide},  // the later one wins
      {{"--page-length=66", "a"}, with([](RunOptions& o) { o.pageLength = 66; })},
      {{"--page-l", "10", "a"}, with([](RunOptions& o) { o.pageLength = 10; })},
      {{"-d", "tp", "a"}, with([](RunOptions& o) { o.dialect = Dialect::TP; })},
      {{"-dtp", "a"}, with([](RunOptions& o) { o.dialect = Dialect::TP; })},
      {{"--dialect=fpc", "a"}, with([](RunOptions& o) { o.dialect = Dialect::FPC; })},
      {{"--dialect=tp", "-d", "ms", "a"}, RunOptions{}},
      {{"--format=html", "a"}, with([](RunOptions& o) { o.format = OutputFormat::Html; })},
      {{"--format", "json", "a"}, with([](RunOptions& o) { o.format = OutputFormat::Json; })},
      {{"--format=text", "a"}, RunOptions{}},
      {{"--encoding=latin-1", "a"}, with([](RunOptions& o) { o.encoding = TextEncoding::Latin1; })},
      {{"--enc", "cp437", "a"},
       with([](RunOptions& o) { o.encoding = TextEncoding::CodePage437; })},
      {{"--encoding=cp437", "--encoding=utf-8", "a"},
       with([](RunOptions& o) { o.encoding = TextEncoding::Utf8; })},
  };
  for (const OptionCase& c : cases) {
    const Parsed p = parse(c.words);
    ASSERT_TRUE(p.accepted) << c.words[0] << ": " << p.error;
    EXPECT_EQ(p.options, c.expected) << c.words[0];
  }
}

TEST(UnixCommandLine, UnnamedSettingsStayUnsetSoTheConfigurationFileKeepsThem) {
  const Parsed p = parse({"-l", "a.pas"});
  ASSERT_TRUE(p.accepted);
  // Stands for settings read from a configuration file. Width 100 and dialect TP differ from the
  // defaults 80 and MS, so applyTo writing a default for an unnamed setting would show.
  RunOptions configured;
  configured.includeBuiltins = true;
  configured.lineWidth = 100;
  configured.dialect = Dialect::TP;
  p.line.applyTo(configured);
  EXPECT_TRUE(configured.listSource);
  EXPECT_TRUE(configured.includeBuiltins);
  EXPECT_EQ(configured.lineWidth, 100);
  EXPECT_EQ(configured.dialect, Dialect::TP);
}

// Options and files may be mixed: the two files keep their order, and the blank in the second
// doesn't split it.
TEST(UnixCommandLine, FilesOutputsJobsAndTheUnixOnlySettings) {
  Parsed p = parse({"-q", "x/a.pas", "--crlf", "-O", "out", "b c.pp", "--no-config", "-j4"});
  ASSERT_TRUE(p.accepted) << p.error;
  EXPECT_EQ(p.line.files, (std::vector<std::string>{"x/a.pas", "b c.pp"}));
  EXPECT_EQ(p.line.outputDirectory, "out");
  EXPECT_FALSE(p.line.output);
  EXPECT_EQ(p.line.jobs, 4);
  EXPECT_TRUE(p.line.quiet);
  EXPECT_TRUE(p.line.crlf);
  EXPECT_TRUE(p.line.noConfig);

  // A lone dash after -o is its value, not an option. The same parse shows the defaults: one job
  // and the three switches off.
  p = parse({"-o", "-", "a.pas"});
  ASSERT_TRUE(p.accepted) << p.error;
  EXPECT_EQ(p.line.output, "-");
  EXPECT_EQ(p.line.jobs, 1);
  EXPECT_FALSE(p.line.quiet || p.line.crlf || p.line.noConfig);

  p = parse({"--output=listing.txt", "--jobs=0", "a.pas"});
  ASSERT_TRUE(p.accepted) << p.error;
  EXPECT_EQ(p.line.output, "listing.txt");
  // Zero is the low limit for jobs and must come through as 0, not as the default 1.
  EXPECT_EQ(p.line.jobs, 0);

  // "--" ends the options: what follows is a file, leading "-" and all.
  p = parse({"-l", "--", "-w", "--list", "-"});
  ASSERT_TRUE(p.accepted) << p.error;
  EXPECT_EQ(p.line.files, (std::vector<std::string>{"-w", "--list", "-"}));
  // Read as an option, the -w after the two dashes would have made this 132.
  EXPECT_EQ(p.options.lineWidth, 80);
}

// Walks OutputFormatRows and RunFormRows themselves, so a row added there is tested without a
// change here.
TEST(UnixCommandLine, EveryFormatRowIsNamedByFormatAndTheLastNameWins) {
  for (const OutputFormatRow& row : OutputFormatRows) {
    const Parsed p = parse({"--format=jsonl", "--format=" + std::string(row.unixName), "a"});
    ASSERT_TRUE(p.accepted) << p.error;
    EXPECT_EQ(p.line.format, row.format) << row.unixName;
    // The earlier jsonl must leave no stream form behind once a format row is named.
    EXPECT_FALSE(p.line.streamForm) << row.unixName;
    EXPECT_FALSE(p.line.wholeRun()) << row.unixName;
  }
  for (const RunFormRow& row : RunFormRows) {
    if (row.unixName.empty()) continue;
    const Parsed p = parse({"--format=html", "--format=" + std::string(row.unixName), "a"});
    ASSERT_TRUE(p.accepted) << p.error;
    EXPECT_EQ(p.line.streamForm, row.form) << row.unixName;
    EXPECT_TRUE(p.line.wholeRun()) << row.unixName;
    EXPECT_NE(formatNames().find(row.unixName), std::string::npos);
  }
}

TEST(UnixCommandLine, ModeAndSymbolsForTheConditionals) {
  const Parsed p = parse(
      {"--mode=DelphiUnicode", "-D", "DEBUG", "--define=LEVEL:=3", "-DX", "--undefine=unix", "a"});
  ASSERT_TRUE(p.accepted) << p.error;
  // compilerMode is an index into compilerModes. The name stands there in capitals, yet the
  // mixed-case DelphiUnicode finds it.
  EXPECT_EQ(compilerModes[p.options.compilerMode].name, "DELPHIUNICODE");
  // The long form is split at its first equals sign, so LEVEL:=3 keeps its own. Symbols stay in
  // the order given, whichever spelling named them.
  EXPECT_EQ(p.options.defines, (std::vector<std::string>{"DEBUG", "LEVEL:=3", "X"}));
  EXPECT_EQ(p.options.undefines, (std::vector<std::string>{"unix"}));
  EXPECT_EQ(parse({"a"}).options.compilerMode, 0u);
}

TEST(UnixCommandLine, HelpAndVersionNeedNoFile) {
  EXPECT_EQ(parse({"--help"}).line.action, UnixCommandLine::Action::Help);
  EXPECT_EQ(parse({"-h", "a.pas"}).line.action, UnixCommandLine::Action::Help);
  EXPECT_EQ(parse({"--he"}).line.action, UnixCommandLine::Action::Help);
  EXPECT_EQ(parse({"--version"}).line.action, UnixCommandLine::Action::Version);
  EXPECT_EQ(parse({"--version", "--help"}).line.action, UnixCommandLine::Action::Help);
  EXPECT_TRUE(parse({"--version"}).accepted);
}

struct RefusalCase {
  std::vector<std::string> words;
  std::string error;
};

// The expected text is matched as a whole, so rewording a message means changing its row here.
TEST(UnixCommandLine, RefusalsSayWhy) {
  // A bundle is read letter by letter: -lx gets past l and refuses only x. An abbreviation is
  // settled before its value is looked at, so --page=3 is ambiguous although --paged takes no
  // value. Limits are tried just outside: 19 and 32768 for a width of 20 to 32767. The word after
  // an option that needs a value is that value even with a leading dash, so -j -1 is a bad number,
  // not an unknown option. Dialects must match in case, unlike modes.
  const std::vector<RefusalCase> cases = {
      {{"-x", "a"}, "unknown option '-x'"},
      {{"-lx", "a"}, "unknown option '-x'"},
      {{"--list", "-xl", "a"}, "unknown option '-x'"},
      {{"--bogus", "a"}, "unknown option '--bogus'"},
      {{"--bogus=1", "a"}, "unknown option '--bogus'"},
      {{"--w", "a"}, "option '--w' is ambiguous (--wide, --width)"},
      {{"--page=3", "a"}, "option '--page' is ambiguous (--paged, --page-length)"},
      {{"--quiet=yes", "a"}, "option '--quiet' takes no value"},
      {{"--q=yes", "a"}, "option '--quiet' takes no value"},
      {{"a", "-o"}, "option '-o' needs a value"},
      {{"a", "-lo"}, "option '-o' needs a value"},
      {{"a", "--width"}, "option '--width' needs a value"},
      {{"a", "--wi"}, "option '--wi' is ambiguous (--wide, --width)"},
      {{"--width=19", "a"}, "invalid width '19': give a number from 20 to 32767"},
      {{"--width=32768", "a"}, "invalid width '32768': give a number from 20 to 32767"},
      {{"--width=1e3", "a"}, "invalid width '1e3': give a number from 20 to 32767"},
      {{"--width=", "a"}, "invalid width '': give a number from 20 to 32767"},
      {{"--page-length=0", "a"}, "invalid page length '0': give a number from 1 to 32767"},
      {{"-j", "-1", "a"}, "invalid number of jobs '-1': give a number from 0 to 1024"},
      {{"-jx", "a"}, "invalid number of jobs 'x': give a number from 0 to 1024"},
      {{"-d", "MS", "a"}, "invalid dialect 'MS': give ms, tp or fpc"},
      {{"--format=pdf", "a"}, "invalid format 'pdf': give text, html, json, jsonl, ctags or etags"},
      {{"--mode=turbo", "a"},
       "invalid mode 'turbo': give fpc, objfpc, delphi, delphiunicode, tp, macpas or iso"},
      {{"-D", "1X", "a"}, "invalid symbol '1X': give a name, or NAME:=VALUE"},
      {{"--encoding=UTF-8", "a"},
       "invalid encoding 'UTF-8': give utf-8, latin-1, windows-1252 or cp437"},
      {{"--undefine=", "a"}, "invalid symbol '': give a name, or NAME:=VALUE"},
      {{"-l"}, "no FILE to cross-reference"},
      {{"-o", "x.lst", "a", "b"}, "--output names the listing of one FILE, and 2 were given"},
      {{"-o", "x.lst", "-O", "d", "a"}, "--output and --output-dir cannot be given together"},
      {{"-o", "", "a"}, "option '--output' needs a file name ('-' for standard output)"},
      {{"--output=", "a"}, "option '--output' needs a file name ('-' for standard output)"},
      {{"-O", "", "a"}, "option '--output-dir' needs a directory name"},
      {{"--lsp", "a.pas"}, "option '--lsp' takes no other argument"},
  };
  for (const RefusalCase& c : cases) {
    const Parsed p = parse(c.words);
    EXPECT_FALSE(p.accepted) << c.words[0];
    EXPECT_EQ(p.error, c.error) << c.words[0];
  }
}

}  // namespace
}  // namespace kelda
