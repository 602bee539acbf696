#include "options/option_words.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "options/dialects.h"
#include "options/text_encodings.h"
#include "system/ascii_text.h"

namespace kelda {

namespace {

enum class OptionField {
  IncludeBuiltins,
  IncludeReserved,
  ListSource,
  UnreferencedOnly,
  PrinterMode,
  LineWidth,
  PageLength,
  Dialect,
  Format,
  ResolveNames,
  UnitPath,  // the text up to the next blank, each time the word is written
  Encoding,
};

struct OptionRow {
  std::string_view word;
  OptionField field;
  int value;                  // unused by the rows that read a number
  bool readsNumber;           // the value is the number written after the "="
  std::string_view passOver;  // a longer word whose places this row leaves alone
};

constexpr int On = 1;
constexpr int Off = 0;
constexpr int Text = static_cast<int>(OutputFormat::Text);
constexpr int Html = static_cast<int>(OutputFormat::Html);

// The order decides which word wins when several set one field: the later row.
// Long words come before the short words that begin them. The dialects' words
// come from their rows, between the width's words and the numbers'.
constexpr std::array<OptionRow, 24> WordsBeforeDialects = {{
    {"/RESOLVE", OptionField::ResolveNames, On, false, ""},
    {"/NORESOLVE", OptionField::ResolveNames, Off, false, ""},
    {"/BUILTIN", OptionField::IncludeBuiltins, On, false, ""},
    {"/B", OptionField::IncludeBuiltins, On, false, ""},
    {"/NOBUILTIN", OptionField::IncludeBuiltins, Off, false, ""},
    {"/NB", OptionField::IncludeBuiltins, Off, false, ""},
    {"/RESERVED", OptionField::IncludeReserved, On, false, ""},
    {"/R", OptionField::IncludeReserved, On, false, ""},
    {"/NORESERVED", OptionField::IncludeReserved, Off, false, ""},
    {"/NR", OptionField::IncludeReserved, Off, false, ""},
    {"/LIST", OptionField::ListSource, On, false, ""},
    {"/L", OptionField::ListSource, On, false, "/LL="},
    {"/NOLIST", OptionField::ListSource, Off, false, ""},
    {"/NL", OptionField::ListSource, Off, false, ""},
    {"/UNREF", OptionField::UnreferencedOnly, On, false, ""},
    {"/NOUNREF", OptionField::UnreferencedOnly, Off, false, ""},
    {"/PRINT", OptionField::PrinterMode, On, false, ""},
    {"/P", OptionField::PrinterMode, On, false, "/PL="},
    {"/NOPRINT", OptionField::PrinterMode, Off, false, ""},
    {"/NP", OptionField::PrinterMode, Off, false, ""},
    {"/WIDE", OptionField::LineWidth, 132, false, ""},
    {"/W", OptionField::LineWidth, 132, false, ""},
    {"/NOWIDE", OptionField::LineWidth, 80, false, ""},
    {"/NW", OptionField::LineWidth, 80, false, ""},
}};
constexpr std::array<OptionRow, 5> WordsAfterDialects = {{
    {"/LL=", OptionField::LineWidth, 0, true, ""},
    {"/PL=", OptionField::PageLength, 0, true, ""},
    {"/HTML", OptionField::Format, Html, false, ""},
    {"/NOHTML", OptionField::Format, Text, false, ""},
    {"/UNITPATH=", OptionField::UnitPath, 0, false, ""},
}};

constexpr auto OptionTable = [] {
  std::array<OptionRow, WordsBeforeDialects.size() + DialectTable.size() +
                            WordsAfterDialects.size() + TextEncodingTable.size()>
      table{};
  std::size_t next = 0;
  for (const OptionRow& row : WordsBeforeDialects) table[next++] = row;
  for (const DialectRow& row : DialectTable) {
    table[next++] = {row.optionWord, OptionField::Dialect, static_cast<int>(row.dialect), false,
                     ""};
  }
  for (const OptionRow& row : WordsAfterDialects) table[next++] = row;
  for (const TextEncodingRow& row : TextEncodingTable) {
    table[next++] = {row.optionWord, OptionField::Encoding, static_cast<int>(row.encoding), false,
                     ""};
  }
  return table;
}();
static_assert(OptionTable[24].word == "/MS" && OptionTable.back().word == "/ENC=CP437");

std::size_t findWord(const std::string& text, const OptionRow& row) {
  std::size_t place = text.find(row.word);
  while (place != std::string::npos && !row.passOver.empty() &&
         text.compare(place, row.passOver.size(), row.passOver) == 0) {
    place = text.find(row.word, place + 1);
  }
  return place;
}

struct WrittenNumber {
  bool fits = true;  // within 16 bits
  std::int16_t value = 0;
  std::size_t end = 0;  // just after the last digit
};

// Blanks, an optional sign, then digits up to the first non-digit; no digit
// gives 0. The magnitude stops growing past the 16-bit range, so any number of
// digits is read safely.
WrittenNumber readNumber(const std::string& text, std::size_t from) {
  constexpr long Limit = 32768;
  std::size_t i = from;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  long magnitude = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    if (magnitude <= Limit) magnitude = magnitude * 10 + (text[i] - '0');
    ++i;
  }
  WrittenNumber number;
  number.end = i;
  number.fits = magnitude <= (negative ? Limit : Limit - 1);
  if (number.fits) number.value = static_cast<std::int16_t>(negative ? -magnitude : magnitude);
  return number;
}

// 1 for every value below 10, zero and negative values included.
int digitCount(int value) {
  if (value >= 10000) return 5;
  if (value >= 1000) return 4;
  if (value >= 100) return 3;
  if (value >= 10) return 2;
  return 1;
}

void setField(RunOptions& options, OptionField field, int value) {
  switch (field) {
    case OptionField::IncludeBuiltins:
      options.includeBuiltins = value != Off;
      break;
    case OptionField::IncludeReserved:
      options.includeReserved = value != Off;
      break;
    case OptionField::ListSource:
      options.listSource = value != Off;
      break;
    case OptionField::UnreferencedOnly:
      options.unreferencedOnly = value != Off;
      break;
    case OptionField::PrinterMode:
      options.printerMode = value != Off;
      break;
    case OptionField::LineWidth:
      options.lineWidth = static_cast<std::int16_t>(value);
      break;
    case OptionField::PageLength:
      options.pageLength = static_cast<std::int16_t>(value);
      break;
    case OptionField::Dialect:
      options.dialect = static_cast<Dialect>(value);
      break;
    case OptionField::Format:
      options.format = static_cast<OutputFormat>(value);
      break;
    case OptionField::ResolveNames:
      options.resolveNames = value != Off;
      break;
    case OptionField::UnitPath:
      break;
    case OptionField::Encoding:
      options.encoding = static_cast<TextEncoding>(value);
      break;
  }
}

constexpr std::size_t NoOrigin = std::string::npos;

// Replaces the stretch by one blank; a stretch running past the end of the
// text ends with it. `origin` follows the text: where each of its characters
// stood in the text as given.
void replaceByBlank(std::string& text, std::vector<std::size_t>& origin, std::size_t place,
                    std::size_t length) {
  length = std::min(length, text.size() - place);
  text.replace(place, length, 1, ' ');
  const auto at = origin.begin() + static_cast<std::ptrdiff_t>(place);
  origin.insert(origin.erase(at, at + static_cast<std::ptrdiff_t>(length)), NoOrigin);
}

bool isSeparator(char c) {
  return c == ' ' || c == '\t';
}

// The blank-separated words of the text as given of which some character was
// taken by no option word.
std::vector<std::string> wordsLeft(std::string_view given, const std::string& text,
                                   const std::vector<std::size_t>& origin) {
  std::vector<bool> left(given.size(), false);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!isSeparator(text[i]) && origin[i] != NoOrigin) left[origin[i]] = true;
  }
  std::vector<std::string> words;
  for (std::size_t start = 0; start < given.size();) {
    if (isSeparator(given[start])) {
      ++start;
      continue;
    }
    std::size_t end = start;
    bool unknown = false;
    for (; end < given.size() && !isSeparator(given[end]); ++end) {
      if (left[end]) unknown = true;
    }
    if (unknown) words.emplace_back(given.substr(start, end - start));
    start = end;
  }
  return words;
}

}  // namespace

bool applyOptionWords(RunOptions& options, std::string& text,
                      std::vector<std::string>* unknownWords) {
  const std::string given = text;
  std::vector<std::size_t> origin(text.size());
  for (std::size_t i = 0; i < origin.size(); ++i) origin[i] = i;
  capitalise(text);
  // The directories first, as written: a path may hold what reads as
  // another word ("/L" in "/src/Lib").
  for (const OptionRow& row : OptionTable) {
    if (row.field != OptionField::UnitPath) continue;
    for (std::size_t place; (place = text.find(row.word)) != std::string::npos;) {
      std::size_t end = place + row.word.size();
      while (end < text.size() && !isSeparator(text[end])) ++end;
      const std::size_t from = place + row.word.size();
      if (end > from) options.unitPaths.push_back(given.substr(origin[from], end - from));
      replaceByBlank(text, origin, place, end - place);
    }
  }
  bool accepted = true;
  for (const OptionRow& row : OptionTable) {
    if (row.field == OptionField::UnitPath) continue;
    std::size_t place = findWord(text, row);
    if (place == std::string::npos) continue;
    if (!row.readsNumber) {
      replaceByBlank(text, origin, place, row.word.size());
      setField(options, row.field, row.value);
      continue;
    }
    WrittenNumber number = readNumber(text, place + row.word.size());
    std::size_t stretch;
    if (number.fits) {
      // The word, as many characters as the value has digits, and the
      // separator after them.
      stretch = 5 + static_cast<std::size_t>(digitCount(number.value));
      if (row.field == OptionField::LineWidth && number.value < MinLineWidth) {
        accepted = false;
      } else {
        setField(options, row.field, number.value);
      }
    } else {
      // No digit count fits such a number: take all that was written of it
      // and the separator after it.
      stretch = number.end - place + 1;
      accepted = false;
    }
    replaceByBlank(text, origin, place, stretch);
  }
  if (unknownWords != nullptr) *unknownWords = wordsLeft(given, text, origin);
  return accepted;
}

}  // namespace kelda
