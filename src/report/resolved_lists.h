#pragma once
// The text listing's lists when names were resolved: one list per kind of
// declared thing under its qualified name, then the names the source left
// unresolved or declared elsewhere, then the builtins and reserved words
// where they are used as such. A declaring line is marked "*", a writing
// line "=".
#include <string>
#include <vector>

#include "options/run_options.h"
#include "report/page_layout.h"
#include "resolve/lexeme.h"
#include "resolve/resolution.h"
#include "symbols/line_number.h"
#include "symbols/source_map.h"
#include "symbols/symbol_table.h"
#include "system/listing_sink.h"

namespace kelda {

// One line of an entry with its mark: '*' declared (or a body's heading)
// there, '=' written there, ' ' otherwise.
struct MarkedLine {
  LineNumber line = 0;
  char mark = ' ';
  FileNumber file = 0;  // the line's file: 0 the source, otherwise an include file
};

// One entry of a resolved list: the name as shown, its lines (the source's
// first, then each include file's in the order the files were first read,
// each ascending), and the entity it lists (-1 for a name listed by its
// spelling).
struct ResolvedEntry {
  std::string name;
  std::vector<MarkedLine> lines;
  int entity = -1;
};

// One list of the resolved report: its number (its heading) and entries.
struct ResolvedList {
  int number = 0;
  std::vector<ResolvedEntry> entries;
};

// The lists the options show, in the order they are written. The table gives
// each name's lexical list (arranged or not), which tells builtins and
// reserved words from other names; every list is in the order of its names'
// capitals.
std::vector<ResolvedList> resolvedLists(const resolve::Resolution& resolution,
                                        const resolve::LexemeList& lexemes,
                                        const SymbolTable& table, const RunOptions& options);

// Writes resolved lists in the layout of the lexical ones: numbers from
// column 15 or after the name, continuation lines at 15, a name too long to
// leave room for its numbers on a line of its own.
class ResolvedListWriter {
 public:
  ResolvedListWriter(ListingSink& sink, PageState& pages, const RunOptions& options);

  // The number of the source's last line, which sets the number fields' width.
  void setLastLineNumber(LineNumber last);
  // The map that names the include files (none: the source alone).
  void setSourceMap(const SourceMap* map) { map_ = map; }
  // The list's heading and entries.
  void writeList(const ResolvedList& list);

 private:
  void writeEntry(const ResolvedEntry& entry);

  ListingSink& sink_;
  PageState& pages_;
  const RunOptions& options_;
  int numberWidth_ = 5;
  const SourceMap* map_ = nullptr;
  std::string heading_;  // an include file's name before its lines, its room kept
};

}  // namespace kelda
