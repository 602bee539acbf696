#pragma once
// The four cross-reference lists: variables, procedures and functions,
// builtin procedures, reserved words.
#include <string>
#include <vector>

#include "options/run_options.h"
#include "report/file_lines.h"
#include "report/page_layout.h"
#include "scanner/directive_state.h"
#include "symbols/line_number.h"
#include "symbols/source_map.h"
#include "symbols/symbol_table.h"
#include "system/listing_sink.h"

namespace kelda {

// "Tables full: N identifier occurrences could not be recorded."
std::string tablesFullMessage(long unrecorded);

// Whether a listing shows the list: variables and routines always, the
// builtins and reserved words when asked for. Every form that shows lists
// asks this.
bool listShown(const RunOptions& options, int listNumber);

// Receives the entries of one list, in key order, from the walk; each form of
// the report (text, page, JSON) is one of these.
class EntryRenderer {
 public:
  virtual ~EntryRenderer() = default;
  virtual void writeEntry(const SymbolEntry& entry, SymbolClass symbolClass) = 0;
};

// The names in key order, each with the list it was filed under when first
// met: the one walk that decides what each form of the report shows, so that
// the forms cannot disagree.
class CrossReference {
 public:
  // Arranges the table (the scan must have ended); the table must not change
  // while the walk is in use.
  explicit CrossReference(SymbolTable& table);

  // Gives the symbols of the list (with at most one line when
  // unreferencedOnly) to the renderer, in key order.
  void walkList(int listNumber, bool unreferencedOnly, EntryRenderer& renderer) const;

  const SymbolTable& table() const { return table_; }

 private:
  const SymbolTable& table_;
};

// The paged text listing's entries.
class CrossReferenceWriter : public EntryRenderer {
 public:
  // Arranges the table, as the walk does.
  CrossReferenceWriter(SymbolTable& table, ListingSink& sink, PageState& pages,
                       const RunOptions& options);

  // Sets the list number, writes its heading and the entries of that list.
  void writeList(int listNumber);
  // The number of the source's last line. From five digits on, every number
  // field is one column wider than its digits, so that numbers never touch.
  void setLastLineNumber(LineNumber last);
  // Where the lines of the scan come from, when it followed include files:
  // a name's lines in each include file then follow its source lines, after
  // the file's name.
  void setSourceMap(const SourceMap* map) { map_ = map; }
  // After the last list of a run whose tables filled up: the line that tells
  // a reader of the listing that it is incomplete.
  void writeTablesFull(long unrecorded);
  // After the lists (and that line): "Warning: FILE:LINE: text", one line each.
  void writeWarnings(const std::vector<DirectiveWarning>& warnings);

  // Writes the entry's name and line numbers.
  void writeEntry(const SymbolEntry& entry, SymbolClass symbolClass) override;

 private:
  CrossReference walk_;
  const SymbolTable& table_;
  ListingSink& sink_;
  PageState& pages_;
  const RunOptions& options_;
  const SourceMap* map_ = nullptr;
  FileLineGroups groups_;
  std::string heading_;  // an include file's name before its lines
  int numberWidth_ = 5;  // of every line-number field
};

}  // namespace kelda
