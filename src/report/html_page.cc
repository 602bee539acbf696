#include "report/html_page.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <unordered_set>

#include "report/resolved_lists.h"
#include "symbols/symbol_key.h"

#include "report/display_text.h"
#include "report/file_lines.h"
#include "report/json_report.h"
#include "report/page_layout.h"
#include "system/ascii_text.h"

namespace kelda {

namespace {

// Every look is here, so that the page needs nothing from outside. What a
// link lands on keeps the sticky bar's height above it; in print the body
// stays a column, so the counts follow the title and the first section
// starts on the first page. The program comes in blocks of lines and the
// lists in runs of entries that the browser lays out only near the view, so
// a unit of 100,000 lines opens at once. A full block's height is known
// before it is laid out (its lines times the line height) and the last,
// shorter one is always laid out, so a jump far down lands where the line
// will be; each block is as wide as its longest line, which the program's
// box scrolls to.
constexpr std::string_view Style =
    R"(:root{color-scheme:light dark;--bg:#fff;--fg:#1f2328;--dim:#59636e;--box:#f6f8fa;--rule:#d1d9e0;--k:#8250df;--r:#0550ae;--b:#953800;--s:#0a3069;--c:#57606a;--m:#116329;--mark:#fff3b0}
@media (prefers-color-scheme:dark){:root{--bg:#0d1117;--fg:#e6edf3;--dim:#9198a1;--box:#151b23;--rule:#3d444d;--k:#d2a8ff;--r:#79c0ff;--b:#ffa657;--s:#a5d6ff;--c:#8b949e;--m:#7ee787;--mark:#4d3b00}}
*{box-sizing:border-box}
html{background:var(--bg)}
body{margin:0 auto;max-width:76rem;padding:0 1rem 2rem;color:var(--fg);background:var(--bg);font:15px/1.45 system-ui,-apple-system,"Segoe UI",sans-serif;display:flex;flex-direction:column}
header{order:0;padding-top:1rem}
.counts{order:1;margin:0 0 .5rem;color:var(--dim)}
nav{order:2;position:sticky;top:0;z-index:1;display:flex;flex-wrap:wrap;gap:.2rem 1.2rem;padding:.45rem 0;background:var(--bg);border-bottom:1px solid var(--rule)}
section{order:3}
h1{font-size:1.35rem;margin:0;overflow-wrap:anywhere}
h2{font-size:1.1rem;margin:1.4rem 0 .5rem}
header p{margin:.2rem 0;color:var(--dim)}
a{color:inherit}
nav a{color:var(--r)}
.src{padding:.5rem .75rem;overflow-x:auto;background:var(--box);border:1px solid var(--rule);border-radius:6px;font:13px/1.45 ui-monospace,"DejaVu Sans Mono",monospace;tab-size:8}
pre{margin:0;font:inherit;width:max-content;min-width:100%;content-visibility:auto;contain-intrinsic-height:auto 200lh}
pre:last-child{content-visibility:visible}
pre a{text-decoration:none}
pre a:hover{text-decoration:underline}
.ln{color:var(--dim)}
.l:target,.x li:target{background:var(--mark)}
section,.l,.x li{scroll-margin-top:3rem}
.k{color:var(--k);font-weight:600}
.r{color:var(--r)}
.b{color:var(--b)}
.s{color:var(--s)}
.c{color:var(--c);font-style:italic}
.m{color:var(--m)}
.x{list-style:none;margin:0;padding:0;font:13px/1.5 ui-monospace,"DejaVu Sans Mono",monospace;content-visibility:auto;contain-intrinsic-height:auto 97em}
.x li{padding:.15rem 0 .15rem 2ch;text-indent:-2ch;border-bottom:1px solid var(--rule);overflow-wrap:anywhere}
.x .name{display:inline-block;min-width:14ch;text-indent:0}
.x .kind{font:italic 12px system-ui,sans-serif;color:var(--dim);margin-right:.6ch}
.x li a{display:inline-block;min-width:5ch;text-align:right;text-indent:0;color:var(--r)}
.none{color:var(--dim);font-style:italic}
@media (max-width:40rem){body{padding:0 .5rem 1rem}.src{font-size:12px}.x .name{min-width:0;margin-right:1ch}}
@media print{html,body{background:#fff;color:#000}body{max-width:none;padding:0;font:9pt/1.25 monospace}nav,.kind{display:none}header p,.counts{color:#000}section{break-before:page}section:first-of-type{break-before:auto}.src{overflow:visible;border:0;border-radius:0;padding:0;background:none;font:inherit}pre{white-space:pre-wrap;width:auto;content-visibility:visible}.x{content-visibility:visible}a,.x li a{color:#000;text-decoration:none}.k,.r,.b,.s,.c,.m{color:#000;font-weight:normal;font-style:normal}.x{font:inherit}.x li{border:0;padding:0 0 0 14ch;text-indent:-14ch}.x .name{min-width:14ch}.l:target,.x li:target{background:none}}
)";

// With resolved names a declaration in the program is a link's target too: it
// clears the bar and is marked as a line is.
constexpr std::string_view ResolvedStyle =
    "pre a[id]{scroll-margin-top:3rem}\npre a[id]:target{background:var(--mark)}\n";

// In a site an entry's name leads to the name in the site's index, and looks
// as the name it is, not as a line number.
constexpr std::string_view SiteStyle = ".x li a.name{text-align:left;color:inherit}\n";

// Links to entries that a filter left out lead nowhere: they become plain
// names. Reading and following links needs none of this.
constexpr std::string_view Script =
    "<script>for(const a of document.querySelectorAll('pre a[href^=\"#n-\"]'))"
    "if(!document.getElementById(a.hash.slice(1))){const s=document.createElement('span');"
    "s.className=a.className;s.textContent=a.textContent;a.replaceWith(s);}</script>\n";

constexpr std::array<std::string_view, 5> SectionTitles = {
    "Program", "Variables", "Procedures and functions", "Builtin procedures", "Reserved words"};
constexpr std::array<std::string_view, 5> ClassWords = {"", "variable", "routine", "builtin",
                                                        "reserved"};
// The colour class of a name of each list.
constexpr std::array<std::string_view, 5> NameClasses = {"", "v", "r", "b", "k"};
// The opening tag of each token kind but identifiers, by its colour class.
constexpr std::array<std::string_view, 4> TokenTags = {"", "<span class=\"m\">",
                                                       "<span class=\"s\">", "<span class=\"c\">"};

// The sections only resolved names have, by list number from the units on:
// their ids and the titles the page's bar gives them.
struct ResolvedSectionRow {
  int list;
  std::string_view id;
  std::string_view title;
};
constexpr std::array<ResolvedSectionRow, 7> ResolvedSections = {{
    {UnitsList, "units", "Units"},
    {TypesList, "types", "Types"},
    {ConstantsList, "constants", "Constants"},
    {FieldsList, "fields", "Fields and properties"},
    {ParametersList, "parameters", "Parameters"},
    {LabelsList, "labels", "Labels"},
    {UnresolvedList, "unresolved", "Unresolved and external"},
}};
constexpr bool resolvedSectionsInOrder() {
  for (std::size_t i = 0; i < ResolvedSections.size(); ++i) {
    if (ResolvedSections[i].list != UnitsList + static_cast<int>(i)) return false;
  }
  return true;
}
static_assert(resolvedSectionsInOrder());
static_assert(UnitsList + ResolvedSections.size() == listTitles.size());

std::string_view sectionId(int list) {
  return list >= UnitsList ? ResolvedSections[static_cast<std::size_t>(list - UnitsList)].id
                           : listName(list);
}
std::string_view sectionTitle(int list) {
  return list >= UnitsList ? ResolvedSections[static_cast<std::size_t>(list - UnitsList)].title
                           : SectionTitles[static_cast<std::size_t>(list)];
}

// The lines of one block of the program and the entries of one run of a
// list; the style sheet's heights above are these counts times a line's
// height and an entry's usual one (about 1.95em).
constexpr int LinesPerBlock = 200;
constexpr int EntriesPerRun = 50;
static_assert(Style.find("contain-intrinsic-height:auto 200lh") != std::string_view::npos &&
              LinesPerBlock == 200);
static_assert(Style.find("contain-intrinsic-height:auto 97em") != std::string_view::npos &&
              EntriesPerRun * 195 / 100 == 97);

constexpr std::size_t FlushSize = 16 * 1024;
// The most of an identifier kept across the pieces of a very long line.
constexpr std::size_t MaxHeldIdentifier = 16 * 1024;

// A number's decimal digits, made on the stack, so that the text around it
// goes into the page in one piece.
class Digits {
 public:
  explicit Digits(long number) {
    do {
      digits_[--start_] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number != 0);
  }
  std::string_view text() const {
    return {digits_ + start_, sizeof digits_ - static_cast<std::size_t>(start_)};
  }

 private:
  char digits_[24];
  int start_ = sizeof digits_;
};

void appendNumber(std::string& out, long number) {
  out += Digits(number).text();
}

// Joins short texts on the stack and appends them with one call.
class Joined {
 public:
  // A literal's length is known here, so its copy needs no call.
  template <std::size_t N>
  Joined& operator<<(const char (&text)[N]) {
    std::memcpy(text_ + size_, text, N - 1);
    size_ += N - 1;
    return *this;
  }
  Joined& operator<<(std::string_view text) {
    std::memcpy(text_ + size_, text.data(), text.size());
    size_ += text.size();
    return *this;
  }
  std::string_view text() const { return {text_, size_}; }
  void appendTo(std::string& out) const { out.append(text_, size_); }

 private:
  // A line's opening at its longest: two ids of a file's and a line's
  // numbers of 20 digits each, the left-out look and the tags.
  char text_[256];
  std::size_t size_ = 0;
};

// A line number's link from an entry: " <a href="#Ln">n</a>".
void appendLineLink(std::string& out, LineNumber line, char mark = ' ') {
  const Digits digits(static_cast<long>(line));
  Joined link;
  link << " <a href=\"#L" << digits.text() << "\">" << digits.text();
  if (mark != ' ') link << std::string_view(&mark, 1);
  link << "</a>";
  link.appendTo(out);
}

// The id of a line on the page: "L12" in the source, "F2L5" for line 5 of
// the scan's file 2, an include file.
void appendLineId(std::string& out, FileNumber file, LineNumber line) {
  if (file != 0) {
    out += 'F';
    appendNumber(out, file);
  }
  out += 'L';
  appendNumber(out, line);
}

// How an assembler word, number or string looks, and a line the
// conditionals leave out: set on the element itself, so that pages without
// either keep their style sheet as it is; the colours follow the scheme.
constexpr std::string_view AssemblerLook = " class=\"asm\" style=\"color:var(--b)\"";
constexpr std::string_view LeftOutLook = " style=\"opacity:.55\"";

}  // namespace

void appendEntryAnchor(std::string& out, std::string_view key) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  out += "n-";
  for (char c : key) {
    const auto code = static_cast<unsigned char>(c);
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9') || code == '_') {
      out += c;
    } else {
      out += '-';
      out += Hex[code >> 4];
      out += Hex[code & 0xF];
    }
  }
}

std::string entryAnchor(std::string_view key) {
  std::string anchor;
  appendEntryAnchor(anchor, key);
  return anchor;
}

// The entries of one list on the page.
class HtmlPage::Entries : public EntryRenderer {
 public:
  explicit Entries(HtmlPage& page) : page_(page) {}

  void writeEntry(const SymbolEntry& entry, SymbolClass symbolClass) override {
    std::string& out = page_.out_;
    const auto index = static_cast<std::size_t>(symbolClass);
    if (count_ % EntriesPerRun == 0)
      out += count_ == 0 ? "<ul class=\"x\">\n" : "</ul>\n<ul class=\"x\">\n";
    ++count_;
    out += "<li id=\"";
    const SymbolTable& table = page_.table_;
    appendEntryAnchor(out, table.keyText(entry));
    const SiteLinks* site = page_.site_;
    out += site != nullptr ? "\"><a class=\"name " : "\"><span class=\"name ";
    out += NameClasses[index];
    if (site != nullptr) {
      out += "\" href=\"";
      out += site->index;
      out += '#';
      appendEntryAnchor(out, table.keyText(entry));
    }
    out += "\">";
    appendPageText(out, table.nameText(entry), page_.options_.encoding);
    out += site != nullptr ? "</a> <span class=\"kind\">" : "</span> <span class=\"kind\">";
    out += ClassWords[index];
    out += "</span>";
    const SourceMap* map = page_.facts_.sourceMap;
    if (map == nullptr || map->sourceOnly()) {
      appendLinks(out, table.lines(entry));
    } else {
      // An include file's lines are told by its name, each linked to the
      // line where the program shows it.
      for (const FileLines& file : groups_.group(table.lines(entry), map)) {
        if (file.file == 0) {
          appendLinks(out, file.lines);
          continue;
        }
        out += " <span class=\"kind\">";
        appendPageText(out, map->fileName(file.file), page_.options_.encoding);
        out += ":</span>";
        appendLinks(out, file.lines, file.file);
      }
    }
    out += "</li>\n";
    page_.flush();
  }

  int count() const { return count_; }

 private:
  static void appendLinks(std::string& out, std::span<const LineNumber> lines,
                          FileNumber file = 0) {
    for (const LineNumber line : lines) {
      if (file == 0) {
        appendLineLink(out, line);
        continue;
      }
      out += " <a href=\"#";
      appendLineId(out, file, line);
      out += "\">";
      appendNumber(out, line);
      out += "</a>";
    }
  }

  HtmlPage& page_;
  FileLineGroups groups_;
  int count_ = 0;
};

HtmlPage::HtmlPage(const FormSetting& setting)
    : ReportForm(setting.sink),
      table_(setting.table),
      options_(setting.options),
      facts_(setting.facts),
      site_(setting.site),
      holding_(setting.options.resolveNames && setting.options.dialect == Dialect::FPC) {
  out_.reserve(FlushSize * 2);
}

ScanOutcome HtmlPage::scan(const ScanParts& parts, resolve::LexemeTap* lexemes) {
  return scanWithForm(parts, *this, lexemes);
}

void HtmlPage::flush() {
  if (!holding_ && out_.size() >= FlushSize) {
    sink_.writeText(out_);
    out_.clear();
  }
}

void HtmlPage::begin() {
  out_ += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out_ += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out_ += "<meta name=\"color-scheme\" content=\"light dark\">\n";
  out_ += "<meta name=\"generator\" content=\"KELDA\">\n<title>KELDA: ";
  appendPageText(out_, facts_.inputFileName, options_.encoding);
  out_ += "</title>\n<style>\n";
  out_ += Style;
  if (holding_) out_ += ResolvedStyle;
  if (site_ != nullptr) out_ += SiteStyle;
  out_ += "</style>\n</head>\n<body>\n<header>\n<h1>";
  appendPageText(out_, facts_.inputFileName, options_.encoding);
  out_ += "</h1>\n<p>KELDA cross reference, ";
  out_ += dialectName(facts_.dialect);
  out_ += " dialect, <time datetime=\"";
  appendPageText(out_, facts_.generated);
  out_ += "\">";
  // 2026-12-24T13:05:00+01:00 reads as 2026-12-24 13:05.
  std::string shown = facts_.generated.substr(0, 16);
  if (shown.size() == 16 && shown[10] == 'T') shown[10] = ' ';
  appendPageText(out_, shown);
  out_ += "</time></p>\n</header>\n<nav>";
  // Which lists resolved names fill is known only at the end.
  navAt_ = out_.size();
  if (!holding_) writeNav(out_);
  out_ += "</nav>\n<section id=\"program\">\n<h2>";
  out_ += listTitles[0];
  out_ += "</h2>\n<div class=\"src\"><pre>";
}

void HtmlPage::writeNav(std::string& out, const std::vector<int>* lists) const {
  if (site_ != nullptr) {
    out += "<a href=\"";
    appendPageText(out, site_->index);
    out += "\">Index</a> ";
  }
  out += "<a href=\"#program\">";
  out += SectionTitles[0];
  out += "</a>";
  const auto link = [&](int list) {
    out += " <a href=\"#";
    out += sectionId(list);
    out += "\">";
    out += sectionTitle(list);
    out += "</a>";
  };
  if (lists != nullptr) {
    for (const int list : *lists) link(list);
    return;
  }
  for (int list = VariableClass; list <= ReservedClass; ++list) {
    if (listShown(options_, list)) link(list);
  }
}

void HtmlPage::sourcePiece(std::string_view piece, const SourceLine& line, bool startsLine,
                           bool endsLine) {
  endPiece();
  const LineNumber lineNumber = line.number;
  piece_ = piece;
  havePiece_ = true;
  pieceEndsLine_ = endsLine;
  if (!startsLine && lineBroken_) {
    // The rest of a line an include file interrupted, without its number.
    lineBroken_ = false;
    startBlockLine();
    out_ += line.compiled ? "<span class=\"l\">" : "<span class=\"l\"";
    if (!line.compiled) {
      out_ += LeftOutLook;
      out_ += '>';
    }
    out_ += "       ";
  }
  if (startsLine) {
    lineBroken_ = false;
    startBlockLine();
    lineNumber_ = lineNumber;
    file_ = line.file;
    pieceStart_ = 0;
    written_ = 0;
    shownColumn_ = 0;
    // The line's opening is made on the stack, its number's digits once,
    // and goes into the page in one piece.
    const Digits digits(static_cast<long>(lineNumber));
    const std::string_view number = digits.text();
    Joined id;
    if (line.file != 0) id << "F" << Digits(static_cast<long>(line.file)).text();
    id << "L" << number;
    Joined opening;
    opening << "<span class=\"l\"";
    // A file included again shows its lines again, but its ids only once.
    if (!repeated_) opening << " id=\"" << id.text() << "\"";
    if (!line.compiled) opening << LeftOutLook;
    opening << "><a class=\"ln\" href=\"#" << id.text() << "\">";
    // The number in five columns and two blanks, as on paper.
    constexpr std::string_view Blanks = "    ";
    opening << Blanks.substr(0, number.size() < 5 ? 5 - number.size() : 0) << number << "</a>  ";
    opening.appendTo(out_);
  }
}

void HtmlPage::breakLine() {
  endPiece();
  if (!lineOpen_) return;
  closeTokenTag();
  out_ += "</span>\n";
  lineOpen_ = false;
  lineBroken_ = true;
}

void HtmlPage::startBlockLine() {
  // No tag is open between lines, so a block ends there; every line shown
  // counts, so that a block's estimated height stays exact.
  if (linesInBlock_ == LinesPerBlock) {
    out_ += "</pre><pre>";
    linesInBlock_ = 0;
  }
  ++linesInBlock_;
}

void HtmlPage::writeHeading(std::string_view name) {
  startBlockLine();
  out_ += "<span class=\"ln\">       ---- ";
  appendPageText(out_, name);
  out_ += "</span>\n";
}

void HtmlPage::fileBegins(FileNumber file, std::string_view name) {
  breakLine();
  if (shownFiles_.size() <= file) shownFiles_.resize(file + 1, false);
  including_.push_back({file_, repeated_, lineBroken_, std::string(name)});
  repeated_ = shownFiles_[file];
  shownFiles_[file] = true;
  lineBroken_ = false;
  file_ = file;
  writeHeading(name);
}

void HtmlPage::fileEnds(FileNumber, FileNumber, std::string_view resumedName) {
  breakLine();
  if (including_.empty()) return;
  const Including back = std::move(including_.back());
  including_.pop_back();
  out_ += "<span class=\"ln\">       ---- end of ";
  appendPageText(out_, back.name);
  out_ += ", back in ";
  appendPageText(out_, resumedName);
  out_ += "</span>\n";
  file_ = back.file;
  repeated_ = back.repeated;
  lineBroken_ = back.lineBroken;
}

void HtmlPage::endPiece() {
  if (!havePiece_) return;
  if (openKind_ == static_cast<std::uint8_t>(TokenKind::Identifier) && !identifierTagged_) {
    // The identifier goes on in the next piece of a very long line. Its link
    // is known only at its end: its start is kept till then, unless it is
    // absurdly long, when it is shown as a name without its link.
    const std::size_t from = std::max(openBegin_, pieceStart_);
    const std::string_view part = piece_.substr(from - pieceStart_);
    if (!pieceEndsLine_ && heldIdentifier_.size() + part.size() <= MaxHeldIdentifier) {
      heldIdentifier_ += part;
      written_ = pieceStart_ + piece_.size();
    } else {
      out_ += "<span>";
      appendPageText(out_, heldIdentifier_, shownColumn_, options_.encoding);
      heldIdentifier_.clear();
      tagOpen_ = true;
      identifierTagged_ = true;
    }
  }
  writeUpTo(LineEnd);
  pieceStart_ += piece_.size();
  havePiece_ = false;
  if (pieceEndsLine_) {
    closeTokenTag();
    out_ += std::string_view("</span>\n");
  }
  lineOpen_ = !pieceEndsLine_;
  flush();
}

void HtmlPage::openTokenTag() {
  if (openAssembler_) {
    out_ += "<span";
    out_ += AssemblerLook;
    out_ += '>';
  } else {
    out_ += TokenTags[openKind_];
  }
  tagOpen_ = true;
}

void HtmlPage::closeTokenTag() {
  if (!tagOpen_) return;
  out_ += std::string_view("</span>");
  tagOpen_ = false;
}

void HtmlPage::writeUpTo(std::size_t column) {
  if (!havePiece_) return;
  const std::size_t end = pieceStart_ + piece_.size();
  if (column > end) column = end;
  if (column <= written_) return;
  if (openKind_ != NoToken && !tagOpen_) openTokenTag();
  appendPageText(out_, piece_.substr(written_ - pieceStart_, column - written_), shownColumn_,
                 options_.encoding);
  written_ = column;
}

void HtmlPage::writeIdentifier(std::string_view text, int slot) {
  // A word of the assembler's own is no name of the program, resolved or not.
  if (holding_ && !(slot == 0 && openAssembler_)) {
    HeldName name;
    name.begin = out_.size();
    appendPageText(out_, text, shownColumn_, options_.encoding);
    name.end = out_.size();
    name.line = lineNumber_;
    name.file = file_;
    name.column = static_cast<std::uint32_t>(openBegin_ + 1);
    name.slot = slot;
    name.compiled = compiledToken_;
    heldNames_.push_back(name);
    return;
  }
  writeLexicalLink(text, slot);
}

void HtmlPage::writeLexicalLink(std::string_view text, int slot) {
  if (slot == 0 && openAssembler_) {
    // A word of the assembler's own, no name of the program.
    out_ += "<span";
    out_ += AssemblerLook;
    out_ += '>';
    appendPageText(out_, text, shownColumn_);
    out_ += "</span>";
    return;
  }
  const std::string_view close = openLexicalTag(out_, slot);
  appendPageText(out_, text, shownColumn_, options_.encoding);
  out_ += close;
}

std::string_view HtmlPage::openLexicalTag(std::string& out, int slot) {
  if (slot == 0) {
    // Not recorded (the tables were full): in no list, so no link.
    out += "<span>";
    return "</span>";
  }
  // A symbol's class and its declaration are fixed when it is filed, so
  // its tag is made once.
  const auto index = static_cast<std::size_t>(slot);
  if (index >= lexicalTags_.size()) lexicalTags_.resize(index + 1);
  std::string& tag = lexicalTags_[index];
  if (tag.empty()) {
    const SymbolClass symbolClass = table_.symbol(slot).symbolClass;
    const std::string_view colour = NameClasses[static_cast<std::size_t>(symbolClass)];
    if (const std::string_view declared = siteDeclaration(slot); !declared.empty()) {
      tag += "<a class=\"";
      tag += colour;
      tag += "\" href=\"";
      tag += declared;
    } else if (listShown(options_, symbolClass)) {
      tag += "<a class=\"";
      tag += colour;
      tag += "\" href=\"#";
      appendEntryAnchor(tag, table_.keyText(table_.symbol(slot)));
    } else {
      tag += "<span class=\"";
      tag += colour;
    }
    tag += "\">";
  }
  out += tag;
  return tag[1] == 'a' ? "</a>" : "</span>";
}

std::string_view HtmlPage::siteDeclaration(int slot) const {
  if (site_ == nullptr || !site_->declaration || slot <= 0) return {};
  const auto at = static_cast<std::size_t>(slot);
  if (at >= siteAsked_.size()) {
    siteAsked_.resize(at + 1 + at / 2);
    siteAddresses_.resize(siteAsked_.size());
  }
  if (!siteAsked_[at]) {
    siteAsked_[at] = true;
    siteAddresses_[at] = site_->declaration(table_.keyText(table_.symbol(slot)));
  }
  return siteAddresses_[at];
}

void HtmlPage::token(const Token& token) {
  // A directive looks like the comment it is; symbols and line ends are
  // plain text.
  const TokenKind kind = token.kind == TokenKind::Directive ? TokenKind::Comment : token.kind;
  if (kind == TokenKind::Symbol || kind == TokenKind::EndOfLine) return;
  // A token of the rest of a line an include file interrupted comes after
  // that file's lines; it is shown plain.
  if (token.file != file_) return;
  compiledToken_ = token.compiled;
  // A token told in parts knows it is the assembler's only at its end,
  // before its tag is written.
  if (token.part == TokenPart::Whole) nextAssembler_ = token.assembler;
  switch (token.part) {
    case TokenPart::Whole:
      wholeToken(kind, token.line, token.column - 1, token.endColumn(), token.slot);
      break;
    case TokenPart::Opens:
      tokenBegins(kind, token.line, token.column - 1);
      break;
    case TokenPart::Closes:
      if (token.assembler && !tagOpen_) openAssembler_ = true;
      tokenEnds(token.endColumn(), token.slot);
      break;
  }
}

void HtmlPage::tokenBegins(TokenKind kind, LineNumber lineNumber, std::size_t column) {
  if (!havePiece_ || lineNumber != lineNumber_) return;
  closeTokenTag();
  writeUpTo(column);
  openAssembler_ = nextAssembler_;
  nextAssembler_ = false;
  openKind_ = static_cast<std::uint8_t>(kind);
  openBegin_ = column;
  identifierTagged_ = false;
  heldIdentifier_.clear();
}

void HtmlPage::tokenEnds(std::size_t column, int slot) {
  if (openKind_ == NoToken) return;
  if (openKind_ == static_cast<std::uint8_t>(TokenKind::Identifier) && !identifierTagged_) {
    std::string_view rest;
    if (havePiece_) {
      const std::size_t from = std::max(openBegin_, pieceStart_);
      const std::size_t end = std::max(from, std::min(column, pieceStart_ + piece_.size()));
      rest = piece_.substr(from - pieceStart_, end - from);
      written_ = end;
    }
    if (heldIdentifier_.empty()) {
      if (!rest.empty()) writeIdentifier(rest, slot);
    } else {
      heldIdentifier_ += rest;
      writeIdentifier(heldIdentifier_, slot);
      heldIdentifier_.clear();
    }
  } else {
    writeUpTo(column);
    closeTokenTag();
  }
  openKind_ = NoToken;
}

void HtmlPage::finish(const RunReport& report) {
  endPiece();
  closeTokenTag();
  openKind_ = NoToken;
  out_ += "</pre></div>\n</section>\n";
  if (holding_) {
    if (report.resolved.resolution != nullptr && report.resolved.lexemes != nullptr) {
      finishResolved(report);
      return;
    }
    releaseLexical();
  }
  for (int list = VariableClass; list <= ReservedClass; ++list) {
    if (!listShown(options_, list)) continue;
    out_ += "<section id=\"";
    out_ += listName(list);
    out_ += "\">\n<h2>";
    out_ += listTitles[static_cast<std::size_t>(list)];
    out_ += "</h2>\n";
    Entries listEntries(*this);
    report.entries.walkList(list, options_.unreferencedOnly, listEntries);
    out_ += listEntries.count() == 0 ? "<p class=\"none\">No entries.</p>\n" : "</ul>\n";
    out_ += "</section>\n";
  }
  if (options_.unreferencedOnly) {
    writeEnd(report.facts, Script);
  } else {
    writeEnd(report.facts, {});
  }
}

void HtmlPage::writeEnd(const ReportFacts& facts, std::string_view script) {
  out_ += "<p class=\"counts\">";
  appendNumber(out_, table_.symbolCount());
  out_ += " symbols, ";
  appendNumber(out_, table_.referenceCount());
  out_ += " references, ";
  appendNumber(out_, facts.lineCount);
  out_ += facts.lineCount == 1 ? " line" : " lines";
  if (facts.unrecorded > 0) {
    out_ += "; <strong>";
    out_ += tablesFullText(facts.unrecorded);
    out_ += "</strong>";
  }
  out_ += ".</p>\n";
  if (options_.warningsInListing && !facts.warnings.empty()) {
    out_ += "<ul class=\"warnings\">\n";
    for (const DirectiveWarning& warning : facts.warnings) {
      out_ += "<li>Warning: ";
      appendPageText(out_, warning.file, options_.encoding);
      out_ += ':';
      appendNumber(out_, static_cast<long>(warning.line));
      out_ += ": ";
      appendPageText(out_, warning.text, options_.encoding);
      out_ += "</li>\n";
    }
    out_ += "</ul>\n";
  }
  out_ += script;
  out_ += "</body>\n</html>\n";
  sink_.writeText(out_);
  out_.clear();
}

void HtmlPage::releaseLexical() {
  std::string page;
  page.reserve(out_.size() + heldNames_.size() * 32);
  page.append(out_, 0, navAt_);
  writeNav(page);
  std::size_t at = navAt_;
  for (const HeldName& name : heldNames_) {
    page.append(out_, at, name.begin - at);
    const std::string_view close = openLexicalTag(page, name.slot);
    page.append(out_, name.begin, name.end - name.begin);
    page += close;
    at = name.end;
  }
  page.append(out_, at);
  out_.swap(page);
  heldNames_ = {};
  holding_ = false;
}

// The resolved page: the held program with each name's link, then the lists
// by kind, each entry of an entity under its id.
class HtmlPage::ResolvedPage {
 public:
  ResolvedPage(const HtmlPage& page, const resolve::Resolution& resolution,
               const resolve::LexemeList& lexemes, std::vector<ResolvedList> lists)
      : page_(page),
        resolution_(resolution),
        lists_(std::move(lists)),
        listed_(resolution.entities.size(), false),
        declaredAt_(resolution.entities.size(), nullptr),
        titles_(resolution.entities.size()) {
    for (const ResolvedList& list : lists_) {
      for (const ResolvedEntry& entry : list.entries) {
        if (entry.entity >= 0) {
          listed_[static_cast<std::size_t>(entry.entity)] = true;
        } else {
          anchors_.insert(spellingAnchor(entry.name));
        }
      }
    }
    byPlace_.reserve(resolution.occurrences.size());
    for (const resolve::Occurrence& o : resolution.occurrences) {
      byPlace_.push_back({lexemes.sourceOnly() ? FileNumber{0} : lexemes.fileOf(o.lexeme), &o});
    }
    std::sort(byPlace_.begin(), byPlace_.end(), [](const Placed& a, const Placed& b) {
      return earlier(a.file, a.o->line, a.o->column, b) ||
             (!earlier(b.file, b.o->line, b.o->column, a) && a.o->lexeme < b.o->lexeme);
    });
  }

  const std::vector<ResolvedList>& lists() const { return lists_; }

  // Finds each name's occurrence among those the resolver found at its
  // place. A file included more than once shows a place once for each time
  // it is read: the compiled showings take the occurrences there in the
  // order read, when they are as many; otherwise none is guessed.
  void match(const std::vector<HeldName>& names) {
    std::vector<std::uint32_t> shown(byPlace_.size(), 0);
    std::vector<std::size_t> first(names.size(), NoPlace);
    for (std::size_t i = 0; i < names.size(); ++i) {
      const HeldName& name = names[i];
      if (!name.compiled) continue;
      const auto found = std::lower_bound(
          byPlace_.begin(), byPlace_.end(), name, [](const Placed& p, const HeldName& n) {
            return earlier(p.file, p.o->line, p.o->column, n.file, n.line, n.column);
          });
      if (found == byPlace_.end() || found->file != name.file || found->o->line != name.line ||
          found->o->column != name.column) {
        continue;
      }
      first[i] = static_cast<std::size_t>(found - byPlace_.begin());
      ++shown[first[i]];
    }
    std::vector<std::uint32_t> taken(byPlace_.size(), 0);
    occurrenceOf_.assign(names.size(), nullptr);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (first[i] == NoPlace) continue;
      const std::size_t at = first[i];
      std::size_t there = 1;
      while (at + there < byPlace_.size() && byPlace_[at + there].file == byPlace_[at].file &&
             byPlace_[at + there].o->line == byPlace_[at].o->line &&
             byPlace_[at + there].o->column == byPlace_[at].o->column) {
        ++there;
      }
      if (there != shown[at]) continue;
      occurrenceOf_[i] = byPlace_[at + taken[at]++].o;
    }
  }

  const resolve::Entity& entity(int index) const {
    return resolution_.entities[static_cast<std::size_t>(index)];
  }
  // The first name of the program that declares the entity is where its
  // occurrences lead.
  void noteName(std::size_t name) {
    const resolve::Occurrence* o = occurrenceOf_[name];
    if (o == nullptr || o->entity < 0 || o->role != resolve::Role::Declaration) return;
    const auto slot = static_cast<std::size_t>(o->entity);
    if (declaredAt_[slot] != nullptr) return;
    declaredAt_[slot] = o;
  }

  // A name of the program: linked to the declaration it denotes, a
  // declaration to its entry, a name not resolved to its lexical entry.
  void writeName(std::string& out, std::size_t nameIndex, const HeldName& name,
                 std::string_view text) {
    const resolve::Occurrence* o = occurrenceOf_[nameIndex];
    if (o == nullptr || o->entity < 0) {
      writeLexical(out, name, text);
      return;
    }
    const int index = o->entity;
    const auto slot = static_cast<std::size_t>(index);
    const bool declaration = declaredAt_[slot] == o;
    const std::string_view away = declaration ? std::string_view() : elsewhere(index);
    const bool linked =
        !away.empty() ||
        (declaration ? listed_[slot] : declaredAt_[slot] != nullptr || listed_[slot]);
    out += linked ? "<a class=\"" : "<span class=\"";
    out += colourOf(entity(index).kind);
    out += '"';
    if (declaration) {
      out += " id=\"d-";
      appendNumber(out, index);
      out += '"';
    }
    if (!away.empty()) {
      out += " href=\"";
      out += away;
      out += '"';
    } else if (linked) {
      out += declaration || declaredAt_[slot] == nullptr ? " href=\"#e-" : " href=\"#d-";
      appendNumber(out, index);
      out += '"';
    }
    out += " title=\"";
    appendPageText(out, title(index), page_.options_.encoding);
    out += "\">";
    out += text;
    out += linked ? "</a>" : "</span>";
  }

  // One list as a section of the page.
  void writeList(std::string& out, const ResolvedList& list) const {
    out += "<section id=\"";
    out += sectionId(list.number);
    out += "\">\n<h2>";
    out += listTitles[static_cast<std::size_t>(list.number)];
    out += "</h2>\n";
    if (list.entries.empty()) {
      out += "<p class=\"none\">No entries.</p>\n</section>\n";
      return;
    }
    out += "<ul class=\"x\">\n";
    int count = 0;
    for (const ResolvedEntry& entry : list.entries) {
      if (count++ == EntriesPerRun) {
        out += "</ul>\n<ul class=\"x\">\n";
        count = 1;
      }
      writeEntry(out, entry, list.number);
    }
    out += "</ul>\n</section>\n";
  }

 private:
  struct Placed {
    FileNumber file;
    const resolve::Occurrence* o;
  };
  static constexpr std::size_t NoPlace = ~std::size_t{0};
  static bool earlier(FileNumber fa, LineNumber la, std::uint32_t ca, FileNumber fb, LineNumber lb,
                      std::uint32_t cb) {
    if (fa != fb) return fa < fb;
    return la != lb ? la < lb : ca < cb;
  }
  static bool earlier(FileNumber file, LineNumber line, std::uint32_t column, const Placed& b) {
    return earlier(file, line, column, b.file, b.o->line, b.o->column);
  }
  static std::string spellingAnchor(std::string_view spelling) {
    // Resolved names are of the FPC dialect, which counts this much of them.
    std::string key(spelling.substr(0, CompilerNameLength));
    capitalise(key);
    return entryAnchor(key);
  }
  static std::string_view colourOf(resolve::EntityKind kind) {
    return resolve::isRoutine(kind) ? "r" : "v";
  }

  // In a site: the address of the declaration in another file's page.
  std::string_view elsewhere(int index) {
    const SiteLinks* site = page_.site_;
    const resolve::Entity& declared = entity(index);
    if (site == nullptr || !site->line || declared.source < 0) return {};
    const auto slot = static_cast<std::size_t>(index);
    if (elsewhere_.empty()) elsewhere_.resize(resolution_.entities.size());
    if (!elsewhere_[slot]) {
      elsewhere_[slot] =
          site->line(resolution_.sources[static_cast<std::size_t>(declared.source)], declared.line);
    }
    return *elsewhere_[slot];
  }

  const std::string& title(int index) {
    std::string& shown = titles_[static_cast<std::size_t>(index)];
    if (shown.empty()) {
      shown = resolve::kindName(entity(index).kind);
      shown += ' ';
      shown += resolution_.qualifiedName(index);
      const std::string elsewhere = resolution_.declaredElsewhere(index);
      if (!elsewhere.empty()) shown += ", " + elsewhere;
    }
    return shown;
  }

  void writeLexical(std::string& out, const HeldName& name, std::string_view text) const {
    if (name.slot == 0) {
      out += "<span>";
      out += text;
      out += "</span>";
      return;
    }
    const SymbolEntry& symbol = page_.table_.symbol(name.slot);
    const std::string_view colour = NameClasses[static_cast<std::size_t>(symbol.symbolClass)];
    const std::string_view declared = page_.siteDeclaration(name.slot);
    std::string anchor =
        declared.empty() ? "#" + entryAnchor(page_.table_.keyText(symbol)) : std::string(declared);
    const bool linked = !declared.empty() || anchors_.count(anchor.substr(1)) != 0;
    out += linked ? "<a class=\"" : "<span class=\"";
    out += colour;
    if (linked) {
      out += "\" href=\"";
      out += anchor;
    }
    out += "\">";
    out += text;
    out += linked ? "</a>" : "</span>";
  }

  void writeEntry(std::string& out, const ResolvedEntry& entry, int list) const {
    out += "<li id=\"";
    std::string_view colour = "v";
    std::string_view kind = "name";
    if (entry.entity >= 0) {
      out += "e-";
      appendNumber(out, entry.entity);
      colour = colourOf(entity(entry.entity).kind);
      kind = resolve::kindName(entity(entry.entity).kind);
    } else {
      out += spellingAnchor(entry.name);
      if (list == BuiltinClass || list == ReservedClass) {
        colour = NameClasses[static_cast<std::size_t>(list)];
        kind = ClassWords[static_cast<std::size_t>(list)];
      }
    }
    out += "\"><span class=\"name ";
    out += colour;
    out += "\">";
    // The kind has its own place here, so the name goes without it.
    appendPageText(out, entry.entity >= 0 ? resolution_.qualifiedName(entry.entity) : entry.name,
                   page_.options_.encoding);
    out += "</span> <span class=\"kind\">";
    out += kind;
    if (entry.entity >= 0) {
      const std::string elsewhere = resolution_.declaredElsewhere(entry.entity);
      if (!elsewhere.empty()) appendPageText(out, " in " + elsewhere);
    }
    out += "</span>";
    FileNumber file = 0;
    for (const MarkedLine& line : entry.lines) {
      // An include file's lines follow its name and lead to its lines on
      // the page, as in the lexical entries.
      if (line.file != file && page_.facts_.sourceMap != nullptr) {
        file = line.file;
        out += " <span class=\"kind\">";
        appendPageText(out, page_.facts_.sourceMap->fileName(file), page_.options_.encoding);
        out += ":</span>";
      }
      if (line.file == 0) {
        appendLineLink(out, line.line, line.mark);
        continue;
      }
      out += " <a href=\"#";
      appendLineId(out, line.file, line.line);
      out += "\">";
      appendNumber(out, line.line);
      if (line.mark != ' ') out += line.mark;
      out += "</a>";
    }
    out += "</li>\n";
  }

  const HtmlPage& page_;
  const resolve::Resolution& resolution_;
  std::vector<ResolvedList> lists_;
  std::vector<bool> listed_;                            // the entity has an entry on the page
  std::vector<const resolve::Occurrence*> declaredAt_;  // the declaration shown, if any
  std::vector<std::string> titles_;                     // each entity's hover text, once asked
  std::vector<std::optional<std::string>> elsewhere_;   // each one's address in a site, once asked
  std::vector<Placed> byPlace_;                         // by file, line and column
  std::vector<const resolve::Occurrence*> occurrenceOf_;  // each held name's, if any
  std::unordered_set<std::string> anchors_;               // the entries of names by spelling
};

void HtmlPage::finishResolved(const RunReport& report) {
  ResolvedPage resolved(
      *this, *report.resolved.resolution, *report.resolved.lexemes,
      resolvedLists(*report.resolved.resolution, *report.resolved.lexemes, table_, options_));
  resolved.match(heldNames_);
  for (std::size_t i = 0; i < heldNames_.size(); ++i) resolved.noteName(i);
  std::vector<int> numbers;
  for (const ResolvedList& list : resolved.lists()) numbers.push_back(list.number);

  std::string page;
  page.reserve(out_.size() + heldNames_.size() * 64);
  page.append(out_, 0, navAt_);
  writeNav(page, &numbers);
  std::size_t at = navAt_;
  for (std::size_t i = 0; i < heldNames_.size(); ++i) {
    const HeldName& name = heldNames_[i];
    page.append(out_, at, name.begin - at);
    resolved.writeName(page, i, name,
                       std::string_view(out_).substr(name.begin, name.end - name.begin));
    at = name.end;
    if (page.size() >= FlushSize) {
      sink_.writeText(page);
      page.clear();
    }
  }
  page.append(out_, at);
  out_ = {};
  heldNames_ = {};
  holding_ = false;
  for (const ResolvedList& list : resolved.lists()) {
    resolved.writeList(page, list);
    if (page.size() >= FlushSize) {
      sink_.writeText(page);
      page.clear();
    }
  }
  out_.swap(page);
  writeEnd(report.facts, {});
}

std::unique_ptr<ReportForm> makePageForm(const FormSetting& setting) {
  return std::make_unique<HtmlPage>(setting);
}

}  // namespace kelda
