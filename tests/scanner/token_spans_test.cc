// Where the scan tells a page its tokens lie.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/scan_rig.h"
#include "scanner/scanner.h"

namespace kelda {
namespace {

using test::ScanRig;

// Writes each span as kind, line and columns: "I1:0-7", "C1:0-2:4" for a
// comment that ends on line 2, "end" for the end of the line.
struct SpanRecorder {
  explicit SpanRecorder(const SourceReader& sourceReader) : reader(sourceReader) {}

  void tokenBegins(TokenKind kind, std::int32_t line, std::size_t column) {
    open.assign(1, "INSC"[static_cast<int>(kind)]);
    open += std::to_string(line);
    open += ':';
    open += std::to_string(column);
    openLine = line;
  }
  void tokenEnds(std::size_t column, int) {
    std::string span = open;
    span += '-';
    if (reader.lineNumber() != openLine) {
      span += std::to_string(reader.lineNumber());
      span += ':';
    }
    span += column == LineEnd ? std::string("end") : std::to_string(column);
    spans.push_back(span);
  }
  void wholeToken(TokenKind kind, std::int32_t line, std::size_t begin, std::size_t end, int slot) {
    tokenBegins(kind, line, begin);
    tokenEnds(end, slot);
  }

  const SourceReader& reader;
  std::string open;
  std::int32_t openLine = 0;
  std::vector<std::string> spans;
};

std::vector<std::string> spansOf(std::string_view source) {
  ScanRig rig(source);
  SpanRecorder recorder(rig.reader);
  EXPECT_EQ(scanTokens(rig.reader, rig.tokens, recorder), ScanOutcome::Finished);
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
  struct SlotRecorder {
    void tokenBegins(TokenKind, std::int32_t, std::size_t) {}
    void tokenEnds(std::size_t, int slot) { slots.push_back(slot); }
    void wholeToken(TokenKind, std::int32_t, std::size_t, std::size_t, int slot) {
      slots.push_back(slot);
    }
    std::vector<int> slots;
  } recorder;
  ASSERT_EQ(scanTokens(rig.reader, rig.tokens, recorder), ScanOutcome::Finished);
  EXPECT_EQ(recorder.slots, (std::vector<int>{rig.slotOf("A"), rig.slotOf("B"), rig.slotOf("A")}));
  EXPECT_NE(recorder.slots[0], recorder.slots[1]);
}

}  // namespace
}  // namespace kelda
