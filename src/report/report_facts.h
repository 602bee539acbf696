#pragma once
// What the page and the JSON document say about the run besides the lists.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "options/run_options.h"
#include "scanner/directive_state.h"
#include "scanner/source_listener.h"
#include "symbols/line_number.h"
#include "symbols/source_map.h"

namespace kelda {

// The dialect as the option words name it: "MS", "TP", "FPC".
std::string_view dialectName(Dialect dialect);

// "tables full: N identifier occurrences could not be recorded": the words of
// every form and face for occurrences lost to full tables.
std::string tablesFullText(long unrecorded);

// The moment of the run in ISO 8601: SOURCE_DATE_EPOCH when it holds a number
// of seconds (then in UTC, "Z"), else the local clock with its offset.
std::string generatedStamp();

struct ReportFacts {
  std::string inputFileName;  // as the driver holds it
  Dialect dialect = Dialect::MS;
  std::string generated;        // ISO 8601
  LineNumber lineCount = 0;     // lines of the source
  std::int64_t unrecorded = 0;  // identifier occurrences lost to full tables
  // Where the scan's lines come from; none when it read the source alone.
  const SourceMap* sourceMap = nullptr;
  LineNumber longestIncludedFile = 0;  // the most lines of any include file read
  // What the scan warned of, each with its file and line, in the order given.
  std::vector<DirectiveWarning> warnings;
  // The lines the conditionals left out, in runs in the order read.
  std::vector<InactiveLines> inactive;
};

}  // namespace kelda
