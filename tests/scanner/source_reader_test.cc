/*
 * Checks the reader that turns source lines into a stream of characters while reporting each line
 * to a listener and the progress to a console. The first tests pull characters with nextChar and
 * compare the values, line numbers, listing and screen. The last one lets the FPC scan pull them,
 * with include files and conditional directives in play, and compares what the listener heard with
 * the runs of inactive lines the reader kept.
 */
#include "scanner/source_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/fpc_lexer.h"
#include "scanner/scan_rig.h"

namespace kelda {
namespace {

using test::ScanRig;

// Kept as int, like the values of nextChar, so that neither marker is confused with a source byte:
// 0xff arrives as 255 and is not the end.
constexpr int Sep = LineSeparator;
constexpr int End = EndOfInput;

// Every value the reader delivers up to the end and twice beyond.
std::vector<int> drain(SourceReader& reader) {
  std::vector<int> values;
  int ends = 0;
  // Three ends show that the end repeats once reached. The cap of 10000 values keeps a reader that
  // never ends from hanging the test.
  while (ends < 3 && values.size() < 10000) {
    values.push_back(reader.nextChar());
    if (values.back() == End) ++ends;
  }
  return values;
}

TEST(SourceReader, DeliversLinesWithSeparatorsThenTheEndForEver) {
  struct Case {
    const char* source;
    std::vector<int> values;
  };
  // A separator follows a line that has text, whether or not the source closes it with a line
  // feed, so "ab" still gets one. Empty lines deliver nothing: "a\n\nb\n" has one separator
  // between the letters, and the blank lines after x leave no trace. A carriage return before the
  // line feed is dropped.
  const std::vector<Case> cases = {
      {"", {End, End, End}},
      {"a\n\nb\n", {'a', Sep, 'b', Sep, End, End, End}},
      {"ab", {'a', 'b', Sep, End, End, End}},
      {"ab\r\n}\n", {'a', 'b', Sep, '}', Sep, End, End, End}},
      {"x\n\n\n", {'x', Sep, End, End, End}},
      {"\xff\t\n", {0xff, '\t', Sep, End, End, End}},
  };
  for (const Case& c : cases) {
    ScanRig rig(c.source);
    EXPECT_EQ(drain(rig.reader), c.values) << "source: " << c.source;
    EXPECT_FALSE(rig.reader.failed());
  }
}

TEST(SourceReader, LineNumberIsThatOfTheLineBeingDelivered) {
  ScanRig rig("ab\n\nc\n");
  EXPECT_EQ(rig.reader.lineNumber(), 0);
  std::vector<std::pair<int, std::int32_t>> seen;
  for (int i = 0; i < 6; ++i) {
    const int c = rig.reader.nextChar();
    seen.emplace_back(c, rig.reader.lineNumber());
  }
  EXPECT_EQ(seen, (std::vector<std::pair<int, std::int32_t>>{
                      {'a', 1}, {'b', 1}, {Sep, 1}, {'c', 3}, {Sep, 3}, {End, 3}}));
}

TEST(SourceReader, ListsEveryLineAndShowsProgress) {
  ScanRig rig("a\n\nb\n", test::listingOn());
  drain(rig.reader);
  EXPECT_EQ(rig.listed(), "    1  a\r\n    2  \r\n    3  b\r\n");
  EXPECT_EQ(rig.console.rowText(12), "         Processing line  3");
  EXPECT_EQ(rig.console.cursorRow(), 13);
  EXPECT_EQ(rig.console.cursorColumn(), 1);
}

TEST(SourceReader, AnEmptySourceListsAndShowsNothing) {
  ScanRig rig("", test::listingOn());
  drain(rig.reader);
  EXPECT_EQ(rig.listed(), "");
  EXPECT_EQ(rig.console.rowText(12), "");
}

// Differs from the in-memory console in one answer, that it shows no progress, so whatever appears
// on its rows was written in spite of that.
class QuietConsole : public MemoryConsole {
 public:
  bool showsProgress() const override { return false; }
};

TEST(SourceReader, ShowsNoProgressWhereTheConsoleHasNone) {
  test::TempDir dir;
  LineReader input(test::openSource(dir, "a\nb\n"));
  RunOptions options;
  test::StringOutput output;
  ListingSink sink(output);
  PageState pages(sink, options, "PROG.PAS", StartStamp{"01-02-2024", "10:30"});
  ProgramListing listing(sink, pages, options);
  QuietConsole console;
  ConsoleScanControl control(console);
  SourceReader reader(input, listing, control);
  drain(reader);
  for (int row = 1; row <= Console::Rows; ++row) EXPECT_EQ(console.rowText(row), "") << row;
  // Both lines were read, so the blank screen is not the result of a scan that did nothing.
  EXPECT_EQ(reader.lineNumber(), 2);
}

// Tells each line as "file:line" with "-" when it is not compiled, and the
// include files' beginnings and ends.
class LineRecorder final : public SourceListener {
 public:
  void sourcePiece(std::string_view piece, const SourceLine& line, bool startsLine, bool) override {
    // A line may arrive in several pieces. Recording just the one that starts it gives one entry a
    // line.
    if (!startsLine) return;
    heard.push_back(std::to_string(line.file) + ":" + std::to_string(line.number) +
                    (line.compiled ? " " : "-") + std::string(piece));
  }
  void endPiece() override {}
  void fileBegins(FileNumber file, std::string_view name) override {
    heard.push_back("begins " + std::to_string(file) + " " + std::string(name));
  }
  void fileEnds(FileNumber file, FileNumber resumed, std::string_view name) override {
    heard.push_back("ends " + std::to_string(file) + ", back in " + std::to_string(resumed) + " " +
                    std::string(name));
  }
  bool failed() const override { return false; }
  std::vector<std::string> heard;
};

// The FPC scan of PROG.PAS with include files followed, as the listener hears it.
std::vector<std::string> heardOf(SourceReader& reader, LineRecorder& recorder, SourceMap& map) {
  IncludeFinder finder;
  // Set before the scan starts, so that the first include directive already finds its file. The
  // tokens are collected and dropped; the scan is run for what the listener hears on the way.
  reader.followIncludes(finder, map, "PROG.PAS");
  test::TokenRecorder tokens;
  scanFpcTokens(reader, tokens);
  return recorder.heard;
}

TEST(SourceReader, TellsTheListenerEachLinesFileAndWhetherItIsCompiled) {
  test::TempDir dir;
  dir.write("a.inc", "{$IFDEF NEVER}\nleft out\n{$ELSE} x\nkept\n{$ENDIF}\n");
  dir.write("b.inc", "{$I a.inc}\n");
  // Files are numbered as they open: PROG.PAS is 0, b.inc 1 and a.inc 2. With FPC defined the
  // first branch is taken, so the ELSEIF and ELSE branches are left out whatever UNIX is.
  LineReader input(test::openSource(dir,
                                    "program p;\n"
                                    "{$I b.inc} begin\n"
                                    "{$IF defined(FPC)}\n"
                                    "kept\n"
                                    "{$ELSEIF defined(UNIX)}\n"
                                    "  {$IFDEF FPC}\n"
                                    "  x\n"
                                    "  {$ENDIF}\n"
                                    "{$ELSE}\n"
                                    "  y\n"
                                    "{$ENDIF}\n"
                                    "end.\n"));
  LineRecorder recorder;
  QuietConsole console;
  ConsoleScanControl control(console);
  SourceReader reader(input, recorder, control);
  SourceMap map("PROG.PAS");
  EXPECT_EQ(heardOf(reader, recorder, map),
            (std::vector<std::string>{
                "0:1 program p;",
                "0:2 {$I b.inc} begin",
                "begins 1 b.inc",
                "1:1 {$I a.inc}",
                "begins 2 a.inc",
                "2:1 {$IFDEF NEVER}",
                "2:2-left out",
                "2:3 {$ELSE} x",
                "2:4 kept",
                "2:5 {$ENDIF}",
                "ends 2, back in 1 b.inc",
                "ends 1, back in 0 PROG.PAS",
                "0:3 {$IF defined(FPC)}",
                "0:4 kept",
                "0:5 {$ELSEIF defined(UNIX)}",
                "0:6-  {$IFDEF FPC}",
                // A nested branch's end is no end of the branch left out.
                "0:7-  x",
                "0:8-  {$ENDIF}",
                // Read where code is compiled, though it compiles nothing.
                "0:9 {$ELSE}",
                "0:10-  y",
                "0:11 {$ENDIF}",
                "0:12 end.",
            }));
  // Asserted, since the elements are indexed below. The runs stand in the order they were read, so
  // a.inc's comes before those of the program that includes it.
  ASSERT_EQ(reader.inactiveLines().size(), 3u);
  const auto run = [](const InactiveLines& lines) {
    return std::to_string(lines.file) + ":" + std::to_string(lines.first) + "-" +
           std::to_string(lines.last);
  };
  EXPECT_EQ(run(reader.inactiveLines()[0]), "2:2-2");
  EXPECT_EQ(run(reader.inactiveLines()[1]), "0:6-8");
  EXPECT_EQ(run(reader.inactiveLines()[2]), "0:10-10");
}

}  // namespace
}  // namespace kelda
