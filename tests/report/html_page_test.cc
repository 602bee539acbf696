/*
 * Checks the HTML page and the JSON document of a report, and that the text form agrees with both.
 * Most tests scan a small source through FormsRig, then search the resulting strings for exact
 * pieces of markup, or compare them whole with golden files. The rig's strings are filled by
 * run(), so options and site links have to be in place before that call. The last tests parse the
 * three forms back into plain lines of one shape, "list name line line", so that the entries can
 * be compared directly.
 */
#include "report/html_page.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "report/forms_rig.h"
#include "report/json_report.h"
#include "report/report_fixture.h"

namespace kelda {
namespace {

using test::expectGolden;
using test::FormsRig;

// Resumes one character after each hit, so overlapping matches count too: "aa" is found twice in
// "aaa".
int countOf(const std::string& text, const std::string& what) {
  int count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// Turns on the two lists that a plain RunOptions leaves out of the page, so builtin and reserved
// names get entries and links as well.
RunOptions withLists(Dialect dialect = Dialect::MS) {
  RunOptions options;
  options.dialect = dialect;
  options.includeBuiltins = true;
  options.includeReserved = true;
  return options;
}

// Puts the characters that HTML or JSON must escape into a comment, a string and bare operators.
// The operators have no blanks around them, so a<b and a&b>a also test that names end where the
// markup characters begin.
const char* const TrickySource =
    "program Amp; { <&> \"quoted\" }\n"
    "var a, b: boolean;\n"
    "begin\n"
    "  if a<b then writeln('<&>\"''');\n"
    "  b := a&b>a\n"
    "end.\n";

// UTF-8 in a comment, code page 437 bytes in a string, a control code in a
// name's place, a tab, bytes that are no UTF-8 at all.
const char* const HighBytesSource =
    "{ caf\xc3\xa9 \xe2\x80\x94 UTF-8 }\n"
    "s := '\x82t\x82';\n"
    "\tx\x01y := 1; { \xff\xfe \xc3 }\n";

// Gives MaxSymbols + 5 distinct names, five more than MaxSymbols, ten to a line: v0 to v9, then
// v10 to v19, and so on.
std::string fullTableSource() {
  std::string source;
  for (int i = 0; i < MaxSymbols + 5; ++i) {
    source += 'v';
    source += std::to_string(i);
    source += i % 10 == 9 ? '\n' : ' ';
  }
  return source;
}

TEST(HtmlPage, GoldenPagesAndDocuments) {
  struct Case {
    const char* name;
    std::string source;
    RunOptions options;
    std::string inputName;
  };
  const std::vector<Case> cases = {
      {"payroll", test::readFile(KELDA_SOURCE_DIR "/examples/payroll.pas"), withLists(Dialect::TP),
       "PAYROLL.PAS"},
      {"tricky_names", TrickySource, withLists(), "A<&>\"B.PAS"},
      {"high_bytes", HighBytesSource, withLists(), "CAF\x82.PAS"},
      {"full_table", fullTableSource(), RunOptions{}, "FULL.PAS"},
      // Free Pascal's lexer: comments in (* *) and after //, nested braces.
      {"fpc_unit", test::readFile(KELDA_SOURCE_DIR "/tests/driver/fixtures/shapes.pp"),
       withLists(Dialect::FPC), "shapes.pp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty source ends the whole test here, before a golden comparison is made with nothing
    // scanned.
    ASSERT_FALSE(c.source.empty());
    FormsRig rig(c.source, c.options, c.inputName);
    rig.run();
    expectGolden(std::string(c.name) + ".html", rig.html);
    expectGolden(std::string(c.name) + ".json", rig.json);
  }
}

// Byte 82 is é in code page 437 but a C1 control code in Latin-1, so the same byte shows which
// encoding was used in each place.
TEST(HtmlPage, TheRunsEncodingReadsTheSourceAndTheDocumentKeepsTheNamesBytes) {
  RunOptions options = withLists();
  options.encoding = TextEncoding::CodePage437;
  FormsRig rig(HighBytesSource, options, "CAF\x82.PAS");
  rig.run();
  // The source's text and the page's title are read as the run says...
  EXPECT_NE(rig.html.find("<span class=\"s\">'\xc3\xa9t\xc3\xa9'</span>"), std::string::npos);
  EXPECT_NE(rig.html.find("<h1>CAF\xc3\xa9.PAS</h1>"), std::string::npos);
  // ...while the document's file name is always Latin-1, with its bytes.
  EXPECT_NE(rig.json.find("\"file\": \"CAF\\u0082.PAS\",\n  \"file_bytes\": \"Q0FGgi5QQVM=\""),
            std::string::npos)
      << rig.json;
}

TEST(HtmlPage, TheDocumentsCountsPassTwoToThe31Whole) {
  SymbolTable table;
  CrossReference walk(table);
  ReportFacts facts;
  // The shift is done in LineNumber's own type, since 1 << 31 does not fit a 32-bit int. No scan
  // could reasonably reach such counts, so the facts are filled by hand and written with an empty
  // table.
  facts.lineCount = (LineNumber{1} << 31) + 5;
  facts.unrecorded = std::int64_t{5} << 32;
  test::StringOutput out;
  ListingSink sink(out);
  writeJsonReport(sink, walk, facts);
  ASSERT_TRUE(sink.finish());
  // The comma here, and the line end in the next check, close the number, so a longer one that
  // merely begins with these digits would not pass.
  EXPECT_NE(out.bytes.find("\"lines\": 2147483653,"), std::string::npos) << out.bytes;
  EXPECT_NE(out.bytes.find("\"unrecorded\": 21474836480\n"), std::string::npos) << out.bytes;
}

TEST(HtmlPage, EveryLineIsATargetWithItsNumberLinkingToItself) {
  FormsRig rig("a\n\nb\n", RunOptions{});
  rig.run();
  // The number is set in five columns with two blanks after it. The four literal blanks below fit
  // one-digit line numbers only.
  for (int line = 1; line <= 3; ++line) {
    const std::string n = std::to_string(line);
    EXPECT_EQ(countOf(rig.html, "<span class=\"l\" id=\"L" + n + "\"><a class=\"ln\" href=\"#L" +
                                    n + "\">    " + n + "</a>  "),
              1);
  }
  EXPECT_EQ(countOf(rig.html, "id=\"L"), 3);
}

TEST(HtmlPage, NamesLinkToTheirEntriesOnlyWhenTheirListIsShown) {
  RunOptions options;  // no builtin or reserved list
  FormsRig rig("program P;\nbegin writeln(Count) end.\n", options);
  rig.run();
  // The anchor uses the key, COUNT, while the link's text keeps the source's spelling, Count.
  EXPECT_NE(rig.html.find("<a class=\"v\" href=\"#n-COUNT\">Count</a>"), std::string::npos);
  EXPECT_NE(rig.html.find("<li id=\"n-COUNT\">"), std::string::npos);
  // Styled by their class, but neither links nor entries.
  EXPECT_NE(rig.html.find("<span class=\"k\">begin</span>"), std::string::npos);
  EXPECT_NE(rig.html.find("<span class=\"b\">writeln</span>"), std::string::npos);
  EXPECT_EQ(rig.html.find("id=\"n-BEGIN\""), std::string::npos);
  EXPECT_EQ(rig.html.find("id=\"reserved\""), std::string::npos);
  EXPECT_EQ(rig.html.find("href=\"#builtins\""), std::string::npos);
}

TEST(HtmlPage, InASiteNamesDeclaredElsewhereLeadThereAndEntriesLeadToTheIndex) {
  SiteLinks site;
  site.index = "../index.html";
  // Asked by key, thus in capitals although the source says Area. For R it names no other place,
  // and the link is expected to fall back to the page's own entry.
  site.declaration = [](std::string_view key) {
    return key == "AREA" ? std::string("../geo/shapes.html#L7") : std::string();
  };
  FormsRig rig("program P;\nvar r: real;\nbegin r := Area(2) end.\n", RunOptions{});
  // The rig keeps a bare pointer that run() hands to the page, so it must be set before run(), and
  // site must live until run() is done.
  rig.site = &site;
  rig.run();
  EXPECT_NE(rig.html.find("<nav><a href=\"../index.html\">Index</a> <a href=\"#program\">"),
            std::string::npos);
  EXPECT_NE(rig.html.find("<a class=\"v\" href=\"../geo/shapes.html#L7\">Area</a>"),
            std::string::npos);
  // A name declared nowhere else keeps the link to its own entry.
  EXPECT_NE(rig.html.find("<a class=\"v\" href=\"#n-R\">r</a>"), std::string::npos);
  EXPECT_NE(rig.html.find("<li id=\"n-R\"><a class=\"name v\" href=\"../index.html#n-R\">r</a>"),
            std::string::npos);
}

TEST(HtmlPage, TokensAreStyledLineByLineAsTheScannerSawThem) {
  FormsRig rig("x := 'a\nb' + 12; { one\n\ntwo } (* y *)\n", RunOptions{});
  rig.run();
  const std::string& html = rig.html;
  EXPECT_NE(html.find("<span class=\"s\">'a</span></span>\n"), std::string::npos);
  EXPECT_NE(html.find("<span class=\"s\">b'</span> + <span class=\"m\">12</span>;"),
            std::string::npos);
  // A comment across lines is closed and reopened at every line; an empty
  // line of it has no empty tag.
  EXPECT_NE(html.find("<span class=\"c\">{ one</span></span>\n"), std::string::npos);
  EXPECT_NE(html.find("href=\"#L3\">    3</a>  </span>\n"), std::string::npos);
  // With these options (* does not open a comment, so y is an ordinary name with a link.
  EXPECT_NE(html.find("<span class=\"c\">two }</span> (* <a class=\"v\" href=\"#n-Y\">y</a> *)"),
            std::string::npos);
}

TEST(HtmlPage, TabsAreExpandedToEightColumns) {
  FormsRig rig("\tx\n  ab\tc\n", RunOptions{});
  rig.run();
  // Ten blanks: two that follow the line number and eight from the tab. The number's own columns
  // do not count towards tab stops.
  EXPECT_NE(rig.html.find("</a>          <a class=\"v\" href=\"#n-X\">x</a>"), std::string::npos);
  // The tab stands at column 4, after two blanks and "ab", so it fills four columns up to 8.
  EXPECT_NE(rig.html.find("\">ab</a>    <a class=\"v\" href=\"#n-C\">c</a>"), std::string::npos);
}

TEST(HtmlPage, UnreferencedOnlyShowsNamesOfOneLineAndUnlinksTheRest) {
  RunOptions options;
  options.unreferencedOnly = true;
  FormsRig rig("once twice\ntwice\n", options);
  rig.run();
  EXPECT_NE(rig.html.find("<li id=\"n-ONCE\">"), std::string::npos);
  EXPECT_EQ(rig.html.find("<li id=\"n-TWICE\">"), std::string::npos);
  // The page is written during the scan: a small script turns links without
  // an entry into plain names.
  EXPECT_NE(rig.html.find("<script>"), std::string::npos);
}

TEST(HtmlPage, AVeryLongLineKeepsItsTextAndItsTagsBalanced) {
  const std::string name(70000, 'q');
  FormsRig rig("a " + name + " b\n", RunOptions{});
  rig.run();
  const auto start = rig.html.find("id=\"L1\"");
  // If L1 is missing, start is npos and this search fails as well, so the assertion below covers
  // both.
  const auto end = rig.html.find("</span>\n", start);
  ASSERT_NE(end, std::string::npos);
  // The cut begins inside the line's opening tag and stops before its closing one. Both are left
  // out, and the tags between them must balance on their own.
  const std::string line = rig.html.substr(start, end - start);
  EXPECT_NE(line.find(name), std::string::npos);
  EXPECT_EQ(countOf(line, "<span"), countOf(line, "</span>"));
  EXPECT_NE(line.find("href=\"#n-B\">b</a>"), std::string::npos);
}

TEST(HtmlPage, ANameAcrossThePiecesOfAVeryLongLineIsStillALink) {
  // The reader hands such a line over in pieces of 64 KiB: this name begins
  // in the first and ends in the second.
  FormsRig rig(std::string(65530, ' ') + "StraddlingName x\n", RunOptions{});
  rig.run();
  // After 65530 blanks, six bytes of the first 65536 are left: "Stradd" falls in the first piece
  // and "lingName" in the second. One match of both links together shows the name was neither
  // split nor written twice.
  EXPECT_EQ(countOf(rig.html,
                    "<a class=\"v\" href=\"#n-STRADDLINGNAME\">StraddlingName</a> "
                    "<a class=\"v\" href=\"#n-X\">x</a>"),
            1);
}

TEST(HtmlPage, AnchorsHoldOnlyLettersDigitsUnderscoresAndEscapes) {
  EXPECT_EQ(entryAnchor("COUNT_2"), "n-COUNT_2");
  EXPECT_EQ(entryAnchor("@P"), "n--40P");
  // An escape is "-" and two hex digits: "#" is 23, so "-231" reads as the escape "-23" followed
  // by the plain digit 1.
  EXPECT_EQ(entryAnchor("A#1"), "n-A-231");
}

// The entries of each form: "list name line line ...".
std::vector<std::string> textEntries(const std::string& text) {
  std::vector<std::string> entries;
  // The index is the list's number as listName takes it. Slot 0 is only a filler, and the search
  // starts at 1 because an empty title would match the start of any line.
  const std::vector<std::string> titles = {
      "", "KELDA Variables List", "KELDA Procedures and Functions List",
      "KELDA Builtin Procedures List", "KELDA Reserved Words List"};
  std::string list;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    const std::string line = text.substr(at, end - at);
    at = end + 2;
    bool heading = false;
    for (std::size_t t = 1; t < titles.size(); ++t) {
      if (line.rfind(titles[t], 0) == 0) {
        list = std::string(listName(static_cast<int>(t)));
        heading = true;
      }
    }
    if (heading || line.empty() || line[0] == '=' || line.rfind("Source file:", 0) == 0) continue;
    // Numbers stand in fields of five from column 14. A line that begins with a blank continues
    // the entry before it, so its numbers are added to entries.back().
    std::string numbers = line.substr(14);
    if (line[0] != ' ') {
      const std::size_t blank = line.find(' ');
      entries.push_back(list);
      entries.back() += ' ';
      entries.back() += line.substr(0, blank);
      // Searching from the blank after the name keeps digits within the name, as in v12, from
      // being taken for a line number.
      const std::size_t column =
          line.find_first_of("0123456789", line.find_first_not_of(" -", blank));
      // Rounds back to the start of the field holding the first digit, as a long name can push the
      // numbers to a later field. A digit at column 18 gives 14; one at column 23 gives 19.
      numbers = line.substr(14 + (column - 14) / 5 * 5);
    }
    for (std::size_t i = 0; i + 5 <= numbers.size(); i += 5) {
      entries.back() += ' ';
      // stoi skips the blanks that pad a field and to_string adds none, so "   12" becomes "12".
      entries.back() += std::to_string(std::stoi(numbers.substr(i, 5)));
    }
  }
  return entries;
}

std::vector<std::string> pageEntries(const std::string& html) {
  std::vector<std::string> entries;
  // Matches names in a span, as on a page standing alone. A page of a site has a link there
  // instead, so its entries would not be found. The name is taken as written in the markup, with
  // entities left as they are.
  const std::regex entry(
      R"re(<li id="n-[^"]*"><span class="name [vrbk]">([^<]*)</span> )re"
      R"re(<span class="kind">(\w+)</span>((?: <a href="#L\d+">\d+</a>)*)</li>)re");
  // Takes the digits between tags, thus the link's text and not the number in its href.
  const std::regex number(R"re(>(\d+)<)re");
  const std::vector<std::string> kinds = {"", "variable", "routine", "builtin", "reserved"};
  for (auto m = std::sregex_iterator(html.begin(), html.end(), entry); m != std::sregex_iterator();
       ++m) {
    std::size_t list = 1;
    while (list < kinds.size() && kinds[list] != (*m)[2]) ++list;
    std::string text(listName(static_cast<int>(list)));
    text += ' ';
    text += (*m)[1].str();
    // A named copy is needed: the regex iterators below point into this string while the loop
    // runs.
    const std::string refs = (*m)[3];
    for (auto n = std::sregex_iterator(refs.begin(), refs.end(), number);
         n != std::sregex_iterator(); ++n) {
      text += ' ';
      text += (*n)[1].str();
    }
    entries.push_back(text);
  }
  return entries;
}

std::vector<std::string> jsonEntries(const std::string& json) {
  std::vector<std::string> entries;
  const std::regex entry(
      R"re(\{"name": "([^"]*)", "key": "[^"]*", "list": "(\w+)", "lines": \[([\d, ]*)\]\})re");
  for (auto m = std::sregex_iterator(json.begin(), json.end(), entry); m != std::sregex_iterator();
       ++m) {
    std::string lines = (*m)[3];
    std::string text = (*m)[2].str();
    text += ' ';
    text += (*m)[1].str();
    // "1, 2" becomes "1  2" with two blanks here; the loop below drops a blank that is followed by
    // another or ends the text, leaving "1 2".
    for (char& c : lines) {
      if (c == ',') c = ' ';
    }
    std::string compact;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] != ' ' || (i + 1 < lines.size() && lines[i + 1] != ' ')) compact += lines[i];
    }
    if (!compact.empty()) {
      text += ' ';
      text += compact;
    }
    entries.push_back(text);
  }
  return entries;
}

TEST(ReportForms, TextPageAndJsonShowTheSameEntriesFromOneScan) {
  FormsRig rig(test::readFile(KELDA_SOURCE_DIR "/examples/payroll.pas"), withLists(Dialect::TP));
  rig.run();
  const std::vector<std::string> text = textEntries(rig.text);
  // Guards against an empty agreement: if the parsers found nothing, the three lists would still
  // be equal. Comparing vectors also checks that the forms keep the same order.
  ASSERT_GT(text.size(), 100u);
  EXPECT_EQ(pageEntries(rig.html), text);
  EXPECT_EQ(jsonEntries(rig.json), text);
}

TEST(ReportForms, JsonHoldsEverySymbolWhateverTheListsShown) {
  RunOptions options;
  options.unreferencedOnly = true;
  FormsRig rig("program P;\nbegin writeln(x); x := 1 end.\n", options);
  rig.run();
  EXPECT_EQ(jsonEntries(rig.json),
            (std::vector<std::string>{"variables P 1", "variables x 2", "builtins writeln 2",
                                      "reserved begin 2", "reserved end 2", "reserved program 1"}));
}

}  // namespace
}  // namespace kelda
