#pragma once
// One scan of a source with the page attached, as a run in the page's form
// wires it, and the three forms of the report made from its tables.
#include <memory>
#include <string>
#include <string_view>

#include "console/memory_console.h"
#include "report/cross_reference.h"
#include "report/report_facts.h"
#include "report/report_form.h"
#include "scanner/scan_rig.h"
#include "symbols/word_lists.h"

namespace kelda::test {

// The shipped word lists of a dialect.
inline WordLists shippedWordLists(Dialect dialect) {
  WordLists words;
  const WordListLoad load = loadWordLists(words, dialect, KELDA_DATA_DIR "/");
  EXPECT_TRUE(load.missing.empty() && !load.error);
  return words;
}

struct FormsRig {
  FormsRig(std::string_view source, RunOptions runOptions, std::string inputName = "PROG.PAS")
      : words(shippedWordLists(runOptions.dialect)), scan(source, runOptions, words.classifier()) {
    scan.options.format = OutputFormat::Html;
    facts.inputFileName = std::move(inputName);
    facts.dialect = runOptions.dialect;
    facts.generated = "1989-07-04T13:05:00Z";
  }

  // Scans with the page's form, as a run of that form does; then the text
  // and the JSON forms from the same tables.
  void run() {
    const std::unique_ptr<ReportForm> page =
        makeReportForm({scan.sink, scan.table, scan.options, facts, stamp, site});
    page->begin();
    SourceReader reader(scan.input, *page, scan.control);
    EXPECT_EQ(page->scan({reader, scan.tokens, scan.control, scan.options}, nullptr),
              ScanOutcome::Finished);
    facts.lineCount = reader.lineNumber();
    facts.unrecorded = scan.tokens.unrecordedOccurrences();
    const CrossReference entries(scan.table);
    page->finish({entries, facts, resolved});
    html = scan.listed();
    text = formFromTables(OutputFormat::Text, entries);
    json = formFromTables(OutputFormat::Json, entries);
  }

  // The form of the format from the scanned tables alone.
  std::string formFromTables(OutputFormat format, const CrossReference& entries) {
    RunOptions options = scan.options;
    options.format = format;
    StringOutput out;
    ListingSink sink(out);
    const std::unique_ptr<ReportForm> form =
        makeReportForm({sink, scan.table, options, facts, stamp});
    form->begin();
    form->finish({entries, facts, resolved});
    sink.finish();
    return out.bytes;
  }

  const StartStamp stamp{"07-04-1989", "13:05"};
  const ResolvedNames resolved;
  WordLists words;
  ScanRig scan;
  ReportFacts facts;
  const SiteLinks* site = nullptr;  // the page's links when it is one of a site's
  std::string html;
  std::string text;
  std::string json;
};

}  // namespace kelda::test
