#pragma once
// One scan of a source with the page attached, as a run in the page's form
// wires it, and the three forms of the report made from its tables.
#include <string>
#include <string_view>

#include "console/memory_console.h"
#include "report/cross_reference.h"
#include "report/html_page.h"
#include "report/json_report.h"
#include "report/report_facts.h"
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

  // Scans with the page attached; the page, then the text lists and the JSON
  // document from the same tables.
  void run() {
    HtmlPage page(scan.sink, scan.table, scan.options, facts);
    page.writeOpening();
    scan.listing.listOnPage(&page);
    ScanConsumer consumer(scan.tokens, scan.control, scan.reader, page);
    EXPECT_EQ(scanSource(scan.reader, consumer, scan.options.dialect), ScanOutcome::Finished);
    facts.lineCount = scan.reader.lineNumber();
    facts.unrecorded = scan.tokens.unrecordedOccurrences();
    CrossReference walk(scan.table);
    page.writeClosing(walk, facts);
    html = scan.listed();

    RunOptions textOptions = scan.options;
    textOptions.format = OutputFormat::Text;
    StringOutput textOut;
    {
      ListingSink sink(textOut);
      PageState pages(sink, textOptions, facts.inputFileName, StartStamp{"07-04-1989", "13:05"});
      CrossReferenceWriter writer(scan.table, sink, pages, textOptions);
      writer.writeList(VariableClass);
      writer.writeList(RoutineClass);
      if (textOptions.includeBuiltins) writer.writeList(BuiltinClass);
      if (textOptions.includeReserved) writer.writeList(ReservedClass);
      sink.finish();
    }
    text = textOut.bytes;

    StringOutput jsonOut;
    {
      ListingSink sink(jsonOut);
      writeJsonReport(sink, walk, facts);
      sink.finish();
    }
    json = jsonOut.bytes;
  }

  WordLists words;
  ScanRig scan;
  ReportFacts facts;
  std::string html;
  std::string text;
  std::string json;
};

}  // namespace kelda::test
