#include "report/display_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelda {
namespace {

struct TextCase {
  std::string bytes;
  std::string page;
  std::string json;
};

void expectCases(const std::vector<TextCase>& cases, TextEncoding encoding) {
  for (const TextCase& c : cases) {
    std::string page;
    appendPageText(page, c.bytes, encoding);
    EXPECT_EQ(page, c.page) << c.bytes;
    std::string json;
    appendJsonText(json, c.bytes, encoding);
    EXPECT_EQ(json, c.json) << c.bytes;
  }
}

TEST(DisplayText, KeepsUtf8ShowsOtherBytesAsWindows1252AndEscapes) {
  expectCases(
      {
          {"plain", "plain", "plain"},
          {"a<b>&\"c\"", "a&lt;b&gt;&amp;&quot;c&quot;", "a<b>&\\\"c\\\""},
          {"back\\slash", "back\\slash", "back\\\\slash"},
          {"caf\xc3\xa9 \xe2\x80\x94", "caf\xc3\xa9 \xe2\x80\x94", "caf\xc3\xa9 \xe2\x80\x94"},
          // Not UTF-8: each byte is its Windows-1252 character.
          {"caf\xe9", "caf\xc3\xa9", "caf\xc3\xa9"},
          {"\x80 \x9f", "\xe2\x82\xac \xc5\xb8", "\xe2\x82\xac \xc5\xb8"},
          {"\xc3", "\xc3\x83", "\xc3\x83"},                      // a lead byte alone
          {"\xc0\xaf", "\xc3\x80\xc2\xaf", "\xc3\x80\xc2\xaf"},  // an overlong form
          {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xe2\x82\xac", "\xc3\xad\xc2\xa0\xe2\x82\xac"},
          // A hole of Windows-1252 has no character.
          {"\x81", "\xef\xbf\xbd", "\xef\xbf\xbd"},
          // Control codes: glyphs on the page, escapes in JSON, C1 ones too.
          {"x\x01y", "x\xe2\x98\xbay", "x\\u0001y"},
          {std::string("\0", 1), " ", "\\u0000"},
          {"\xc2\x85", "\xef\xbf\xbd", "\\u0085"},
      },
      TextEncoding::Detect);
}

TEST(DisplayText, EachChosenEncodingReadsEveryByteAboveAscii) {
  // é in UTF-8, then the bytes E9, 82 and 81, none of them UTF-8.
  const std::string mixed = "\xc3\xa9 \xe9-\x82\x81";
  struct EncodingCase {
    TextEncoding encoding;
    std::string page;
    std::string json;
  };
  const std::string none = "\xef\xbf\xbd";
  const std::vector<EncodingCase> cases = {
      {TextEncoding::Utf8, "\xc3\xa9 " + none + "-" + none + none,
       "\xc3\xa9 " + none + "-" + none + none},
      {TextEncoding::Latin1, "\xc3\x83\xc2\xa9 \xc3\xa9-" + none + none,
       "\xc3\x83\xc2\xa9 \xc3\xa9-\\u0082\\u0081"},
      {TextEncoding::Windows1252, "\xc3\x83\xc2\xa9 \xc3\xa9-\xe2\x80\x9a" + none,
       "\xc3\x83\xc2\xa9 \xc3\xa9-\xe2\x80\x9a" + none},
      {TextEncoding::CodePage437, "\xe2\x94\x9c\xe2\x8c\x90 \xce\x98-\xc3\xa9\xc3\xbc",
       "\xe2\x94\x9c\xe2\x8c\x90 \xce\x98-\xc3\xa9\xc3\xbc"},
  };
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.encoding));
    expectCases({{mixed, c.page, c.json}, {"x\x01<", "x\xe2\x98\xba&lt;", "x\\u0001<"}},
                c.encoding);
  }
}

TEST(DisplayText, TabsRunToTheNextMultipleOfEightCountingEveryCharacterOnce) {
  std::size_t column = 0;
  std::string page;
  appendPageText(page, "\ta\xc3\xa9\xe9\tb", column);
  EXPECT_EQ(page, "        a\xc3\xa9\xc3\xa9     b");
  EXPECT_EQ(column, 17u);
  // The count goes on across pieces of one line.
  page.clear();
  appendPageText(page, "\t", column);
  EXPECT_EQ(page, "       ");
  EXPECT_EQ(column, 24u);
}

TEST(DisplayText, FileNamesThatAreNotUtf8KeepTheirBytes) {
  struct NameCase {
    std::string name;
    std::string json;
  };
  const std::vector<NameCase> cases = {
      {"na\xc3\xafve.pas", "\"file\": \"na\xc3\xafve.pas\""},
      // Latin-1, and base64 of each length's padding.
      {"na\xefve \"q\".pas",
       "\"file\": \"na\xc3\xafve \\\"q\\\".pas\", \"file_bytes\": "
       "\"bmHvdmUgInEiLnBhcw==\""},
      {"\xe9.p", "\"file\": \"\xc3\xa9.p\", \"file_bytes\": \"6S5w\""},
      {"\xe9.pp", "\"file\": \"\xc3\xa9.pp\", \"file_bytes\": \"6S5wcA==\""},
      {"\x81.pas", "\"file\": \"\\u0081.pas\", \"file_bytes\": \"gS5wYXM=\""},
  };
  for (const NameCase& c : cases) {
    std::string json;
    appendJsonFileName(json, "file", c.name);
    EXPECT_EQ(json, c.json) << c.name;
  }
}

TEST(DisplayText, NamesTakeTheColumnsATerminalShowsThemIn) {
  const struct {
    std::string name;
    int columns;
  } cases[] = {
      {"Counter", 7},
      {"Größe", 5},
      {"日本語", 6},              // wide
      {"e\xcc\x81t\xc3\xa9", 3},  // the combining mark takes none
      {"ﾊﾝ", 2},                  // halfwidth katakana are narrow
      {"a\xc3", 2},               // a byte of no sequence counts as one
  };
  for (const auto& c : cases) EXPECT_EQ(nameColumns(c.name), c.columns) << c.name;
}

}  // namespace
}  // namespace kelda
