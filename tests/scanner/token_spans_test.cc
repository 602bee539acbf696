// Where the scan tells a page its tokens lie.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/scan_rig.h"
#include "scanner/scan_source.h"

namespace kelda {
namespace {

using test::ScanRig;

std::vector<std::string> spansOf(std::string_view source) {
  ScanRig rig(source);
  test::SpanRecorder recorder(rig.tokens);
  EXPECT_EQ(scanTokens(rig.reader, recorder), ScanOutcome::Finished);
  return recorder.spans;
}

TEST(TokenSpans, EveryIdentifierNumberStringAndCommentIsPlacedOnItsLine) {
  struct Case {
    const char* source;
    std::vector<std::string> spans;
  };
  const std::vector<Case> cases = {
      {"program P;\n", {"I1:0-7", "I1:8-9"}},
      {"x := 'It''s';\n", {"I1:0-1", "S1:5-9", "S1:9-12"}},
      {"n := 1.5e3 + #13#10\n", {"I1:0-1", "N1:5-10", "N1:13-19"}},
      {"{ a\n  b } c\n", {"C1:0-2:5", "I2:6-7"}},
      // Words in parentheses and asterisks are names to this scanner.
      {"(* word *)\n", {"I1:3-7"}},
      {"a:=b\n\n\tc\n", {"I1:0-1", "I1:3-4", "I3:1-2"}},
      // Still open at the end of the input: to the end of the last line.
      {"s := 'open\nstill\n", {"I1:0-1", "S1:5-2:end"}},
      {"x { never closed\n", {"I1:0-1", "C1:2-end"}},
      {"ab", {"I1:0-2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(spansOf(c.source), c.spans) << c.source;
}

TEST(TokenSpans, AnIdentifierAcrossThePiecesOfAVeryLongLineIsOneSpan) {
  const std::string name(70000, 'a');
  EXPECT_EQ(spansOf(name + " b\n" + name + "\n"),
            (std::vector<std::string>{"I1:0-70000", "I1:70001-70002", "I2:0-end"}));
}

TEST(TokenSpans, AnIdentifierEndsWithTheSlotItWasRecordedIn) {
  ScanRig rig("a b a\n");
  test::SpanRecorder recorder(rig.tokens);
  ASSERT_EQ(scanTokens(rig.reader, recorder), ScanOutcome::Finished);
  EXPECT_EQ(recorder.slots, (std::vector<int>{rig.slotOf("A"), rig.slotOf("B"), rig.slotOf("A")}));
  EXPECT_NE(recorder.slots[0], recorder.slots[1]);
}

// Every record of the stream, line ends included, as "kind part line:column
// +span" ("W", "O", "C" for the parts; a Closes gives its end column).
struct StreamRecorder {
  static constexpr bool hearsLineEnds = true;
  bool token(Token& token) {
    std::string told(1, "INSCDYE"[static_cast<int>(token.kind)]);
    told += "WOC"[static_cast<int>(token.part)];
    told += std::to_string(token.line) + ":";
    told += token.column == LineEnd ? std::string("end") : std::to_string(token.column);
    if (token.part == TokenPart::Whole) told += "+" + std::to_string(token.span);
    if (!token.text.empty()) told += " " + std::string(token.text);
    records.push_back(told);
    return true;
  }
  bool end() { return true; }
  std::vector<std::string> records;
};

TEST(TokenStream, BothLexersTellOneRecordWithOneBasedColumnsAndLineEnds) {
  struct Case {
    Dialect dialect;
    std::string source;
    std::vector<std::string> records;
  };
  const std::vector<Case> cases = {
      {Dialect::MS,
       "a:=b1 : 7\n{c}\n",
       {"IW1:1+1 a", "YW1:2+2 :=", "IW1:4+2 b1", "YW1:7+1 :", "NW1:9+1 7", "EW1:10+0", "CO2:1",
        "CC2:4 {", "EW2:4+0"}},
      // A string across a line end has no line end of its own.
      {Dialect::TP, "s 'x\ny' t", {"IW1:1+1 s", "SO1:3", "SC2:3 '", "IW2:4+1 t", "EW2:5+0"}},
      {Dialect::FPC,
       "x:=1; {$H+} // c\n",
       {"IW1:1+1 x", "YW1:2+1 :", "NO1:4", "NC1:5 1", "DO1:7", "DC1:12 {", "CO1:13", "CC1:end //",
        "EW1:17+0"}},
      // A name across the pieces of a very long line opens and closes (here
      // with its line); its text is its first bytes.
      {Dialect::MS,
       std::string(70000, 'q') + "\n",
       {"IO1:1", "IC1:end " + std::string(KeyWidth, 'q'), "EW1:70001+0"}},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.dialect = c.dialect;
    test::ScanRig rig(c.source, options);
    StreamRecorder recorder;
    EXPECT_EQ(scanSource(rig.reader, recorder, c.dialect), ScanOutcome::Finished);
    EXPECT_EQ(recorder.records, c.records) << c.source.substr(0, 40);
  }
}

}  // namespace
}  // namespace kelda
