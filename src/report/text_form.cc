/*
 * Writes the paged text report around the base class's scan. begin() puts out the heading if the
 * source is listed, scan() first settles how the table treats dropped names, and finish() adds the
 * lists and closing notes. Listing and lists work on one PageState and sink, so the calls must
 * keep that order.
 */
#include "report/text_form.h"

#include <algorithm>

#include "report/resolved_lists.h"

namespace kelda {

// listing_ is handed pages_, so pages_ must stay declared before it in the class.
TextForm::TextForm(const FormSetting& setting)
    : ReportForm(setting.sink),
      table_(setting.table),
      options_(setting.options),
      pages_(setting.sink, setting.options, setting.facts.inputFileName, setting.stamp),
      listing_(setting.sink, pages_, setting.options) {}

void TextForm::begin() {
  if (options_.listSource) pages_.writeListHeader();
}

ScanOutcome TextForm::scan(const ScanParts& parts, resolve::LexemeTap* lexemes) {
  // The lists need only the recorded lines: a name met once the table is
  // full is then not even looked up.
  if (lexemes == nullptr) table_.lookUpDroppedNames(false);
  return ReportForm::scan(parts, lexemes);
}

void TextForm::finish(const RunReport& report) {
  const ResolvedNames& resolved = report.resolved;
  // Both pointers are dereferenced below; with either one null, the lists come from the table by
  // class instead.
  if (resolved.resolution != nullptr && resolved.lexemes != nullptr) {
    ResolvedListWriter writer(sink_, pages_, options_);
    // Line numbers may point into include files too: 90 source lines and a longest include of 1200
    // give 1200.
    writer.setLastLineNumber(std::max(report.facts.lineCount, report.facts.longestIncludedFile));
    writer.setSourceMap(report.facts.sourceMap);
    for (const ResolvedList& list :
         resolvedLists(*resolved.resolution, *resolved.lexemes, table_, options_)) {
      writer.writeList(list);
    }
    // Used here for the closing notes only, so it gets no last line number or source map.
    CrossReferenceWriter ending(table_, sink_, pages_, options_);
    if (report.facts.unrecorded > 0) ending.writeTablesFull(report.facts.unrecorded);
    if (options_.warningsInListing) ending.writeWarnings(report.facts.warnings);
    return;
  }
  CrossReferenceWriter writer(table_, sink_, pages_, options_);
  writer.setLastLineNumber(std::max(report.facts.lineCount, report.facts.longestIncludedFile));
  writer.setSourceMap(report.facts.sourceMap);
  for (const int list : {VariableClass, RoutineClass, BuiltinClass, ReservedClass}) {
    if (listShown(options_, list)) writer.writeList(list);
  }
  if (report.facts.unrecorded > 0) writer.writeTablesFull(report.facts.unrecorded);
  if (options_.warningsInListing) writer.writeWarnings(report.facts.warnings);
}

std::unique_ptr<ReportForm> makeTextForm(const FormSetting& setting) {
  return std::make_unique<TextForm>(setting);
}

}  // namespace kelda
