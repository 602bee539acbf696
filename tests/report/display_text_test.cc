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

TEST(DisplayText, KeepsUtf8ShowsOtherBytesByCodePage437AndEscapes) {
  const std::vector<TextCase> cases = {
      {"plain", "plain", "plain"},
      {"a<b>&\"c\"", "a&lt;b&gt;&amp;&quot;c&quot;", "a<b>&\\\"c\\\""},
      {"back\\slash", "back\\slash", "back\\\\slash"},
      {"caf\xc3\xa9 \xe2\x80\x94", "caf\xc3\xa9 \xe2\x80\x94", "caf\xc3\xa9 \xe2\x80\x94"},
      // Not UTF-8: each byte is its code page 437 character.
      {"\x82t\x82", "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      {"\xc3", "\xe2\x94\x9c", "\xe2\x94\x9c"},                      // a lead byte alone
      {"\xc0\xaf", "\xe2\x94\x94\xc2\xbb", "\xe2\x94\x94\xc2\xbb"},  // an overlong form
      {"\xed\xa0\x80", "\xcf\x86\xc3\xa1\xc3\x87", "\xcf\x86\xc3\xa1\xc3\x87"},  // a surrogate
      // Control codes: glyphs on the page, escapes in JSON.
      {"x\x01y", "x\xe2\x98\xbay", "x\\u0001y"},
      {std::string("\0", 1), " ", "\\u0000"},
  };
  for (const TextCase& c : cases) {
    std::string page;
    appendPageText(page, c.bytes);
    EXPECT_EQ(page, c.page) << c.bytes;
    std::string json;
    appendJsonText(json, c.bytes);
    EXPECT_EQ(json, c.json) << c.bytes;
  }
}

TEST(DisplayText, TabsRunToTheNextMultipleOfEightCountingEveryCharacterOnce) {
  std::size_t column = 0;
  std::string page;
  appendPageText(page, "\ta\xc3\xa9\x82\tb", column);
  EXPECT_EQ(page, "        a\xc3\xa9\xc3\xa9     b");
  EXPECT_EQ(column, 17u);
  // The count goes on across pieces of one line.
  page.clear();
  appendPageText(page, "\t", column);
  EXPECT_EQ(page, "       ");
  EXPECT_EQ(column, 24u);
}

}  // namespace
}  // namespace kelda
