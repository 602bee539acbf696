// The tags files' lines: patterns escaped as vi reads them, the fold-case
// order readers search by, signatures, and Emacs's offsets from the source.
#include "report/tags_form.h"

#include <gtest/gtest.h>

#include "report/report_fixture.h"
#include "system/source_text.h"

namespace kelda {
namespace {

// Line numbers start at 1, and a number past the last line reads as empty instead of failing.
TEST(SourceText, LinesWithoutTheirEnds) {
  const SourceText text(std::string("a\r\nbc\n\nlast"));
  ASSERT_EQ(text.lineCount(), 4);
  EXPECT_EQ(text.line(1), "a");
  EXPECT_EQ(text.line(2), "bc");
  EXPECT_EQ(text.line(3), "");
  EXPECT_EQ(text.line(4), "last");
  EXPECT_EQ(text.line(5), "");
  EXPECT_EQ(text.offset(4), 7u);
  EXPECT_EQ(SourceText(std::string("x\n")).lineCount(), 1);
}

TEST(Ctags, SortedWithCaseFoldedAndPatternsEscaped) {
  std::vector<TagRow> rows = {
      {"b_x", "p.pas", "b_x := 1", 3, 1, 'n', ""},
      {"Bz", "p.pas", "Bz := 2", 4, 1, 'n', ""},
      {"a", "q/r.pas", "a := '/\\'", 2, 1, 'n', ""},
      {"B", "p.pas", "procedure B(x:\tinteger);", 1, 11, 'p', "(x:\tinteger)"},
  };
  test::MemoryOutput out;
  ListingSink sink(out, LineEnds::Lf);
  writeCtags(sink, rows, "9.9");
  ASSERT_TRUE(sink.finish());
  const std::string& bytes = out.bytes;
  EXPECT_NE(bytes.find("!_TAG_PROGRAM_VERSION\t9.9\t//\n"), std::string::npos);
  // The header lines come first, so the tags are cut from the first row on. Without such a row,
  // npos + 1 wraps to 0 and the whole output is compared, which fails. A tab stays raw in the
  // pattern but is escaped in the signature.
  const std::string tags = bytes.substr(bytes.find("\na\t") + 1);
  // Folded to capitals, "_" sorts after the letters.
  EXPECT_EQ(tags,
            "a\tq/r.pas\t/^a := '\\/\\\\'$/;\"\tkind:n\tline:2\n"
            "B\tp.pas\t/^procedure B(x:\tinteger);$/;\"\tkind:p\tline:1\tsignature:(x:\\tinteger)\n"
            "Bz\tp.pas\t/^Bz := 2$/;\"\tkind:n\tline:4\n"
            "b_x\tp.pas\t/^b_x := 1$/;\"\tkind:n\tline:3\n");
}

TEST(Ctags, RoutinesKindAndSignatureFromTheirLine) {
  FileDigest digest;
  digest.path = "u.pas";
  DigestName function{"F", "F", RoutineClass, RoutineWord::Function, {2, 10}, {2}, {}};
  DigestName forward{"G", "G", RoutineClass, RoutineWord::Procedure, {3, 11}, {3}, {}};
  DigestName builtin{"WRITELN", "writeln", BuiltinClass, RoutineWord::None, {4, 1}, {4}, {}};
  digest.names = {function, forward, builtin};
  const SourceText text(
      std::string("unit u;\nfunction F (a: t; b: (x, y)): t;\nprocedure G;\nwriteln\n"));
  const std::vector<TagRow> rows = tagRowsOf(digest, text, "shown/u.pas");
  ASSERT_EQ(rows.size(), 2u);  // a builtin is no name of the program's
  EXPECT_EQ(rows[0].kind, 'f');
  // The signature ends at the bracket matching its first one, so the inner "(x, y)" does not cut
  // it short.
  EXPECT_EQ(rows[0].signature, "(a: t; b: (x, y))");
  EXPECT_EQ(rows[0].path, "shown/u.pas");
  EXPECT_EQ(rows[1].kind, 'p');
  EXPECT_EQ(rows[1].signature, "");

  test::MemoryOutput out;
  ListingSink sink(out, LineEnds::Lf);
  writeEtagsSection(sink, rows, text);
  ASSERT_TRUE(sink.finish());
  const std::string body =
      "function F\x7f"
      "F\x01"
      "2,8\n"
      "procedure G\x7fG\x01"
      "3,41\n";
  EXPECT_EQ(out.bytes, "\f\nshown/u.pas," + std::to_string(body.size()) + "\n" + body);
}

TEST(Ctags, FilesMergedOnThreadsAsOneSortOfEveryRow) {
  // Names that differ in case, past their first eight bytes, by "_" and by
  // length (eight bytes against more: "abcdefg1", "ABCDEFG12"), spread over
  // many files, enough that the merge cuts ranges.
  const std::vector<std::string> stems = {
      "a",  "A", "TStringList", "TStringListEx", "tstringlisted", "b_x",
      "Bz", "Z", "zz_",         "Counter",       "abcdefg",       "ABCDEFG"};
  std::vector<std::vector<TagRow>> files(40);
  std::vector<TagRow> every;
  // The file is i % 40 and the line i / 40 + 1, so no two rows share both. Names do repeat, at i
  // and i + 11964, in different files, so equal names meet in the merge.
  for (std::size_t i = 0; i < 24000; ++i) {
    TagRow row;
    row.name = stems[i % stems.size()] + std::to_string(i % 997);
    row.path = "dir/f" + std::to_string(i % files.size()) + ".pas";
    row.text = "var " + row.name + ": integer;";
    row.line = static_cast<LineNumber>(i / files.size() + 1);
    row.column = 5;
    files[i % files.size()].push_back(row);
    every.push_back(row);
  }
  test::MemoryOutput one;
  ListingSink oneSink(one, LineEnds::Lf);
  writeCtags(oneSink, every, "1");
  ASSERT_TRUE(oneSink.finish());
  std::vector<CtagsLines> lines;
  for (std::vector<TagRow>& file : files) lines.emplace_back(std::move(file));
  // The same lines serve all three thread counts, so a merge that used them up or changed them
  // would fail at the next count.
  for (const std::size_t threads : {1u, 3u, 8u}) {
    test::MemoryOutput merged;
    ListingSink sink(merged, LineEnds::Lf);
    writeCtags(sink, lines, "1", threads);
    ASSERT_TRUE(sink.finish());
    EXPECT_TRUE(merged.bytes == one.bytes) << threads << " threads";
  }
}

}  // namespace
}  // namespace kelda
