#pragma once
// The settings of a run.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "system/code_page.h"

namespace kelda {

enum class Dialect { MS, TP, FPC };

// The form of the listing: the paged text, a linked web page, or JSON
// (options/output_formats.h holds a row for each).
enum class OutputFormat { Text, Html, Json };

struct RunOptions {
  bool includeBuiltins = false;
  bool includeReserved = false;
  bool listSource = false;
  bool unreferencedOnly = false;
  bool printerMode = false;
  // Each name tied to its declaration (the FPC dialect only).
  bool resolveNames = false;
  std::int16_t lineWidth = 80;
  std::int16_t pageLength = 58;
  Dialect dialect = Dialect::MS;
  OutputFormat format = OutputFormat::Text;
  // The FPC dialect follows include directives, searching these directories
  // after the including file's own and the working directory.
  bool followIncludes = true;
  std::vector<std::string> includePaths{};
  // Resolving names: the directories searched for a used unit that is not
  // one of the run's files ("DIR/*": with its subdirectories).
  std::vector<std::string> unitPaths{};
  // FPC: the row of compilerModes a source starts in, and the symbols
  // defined ("NAME" or "NAME:=VALUE") and undefined before it is read.
  std::size_t compilerMode = 0;
  std::vector<std::string> defines{}, undefines{};
  // How the page and the JSON document read bytes above ASCII; the text
  // listing and the console keep code page 437.
  TextEncoding encoding = TextEncoding::Detect;
  // The text listing ends with the scan's warnings: the PC face's, which has
  // no standard error to write them on.
  bool warningsInListing = false;

  bool operator==(const RunOptions&) const = default;
};

// The narrowest listing width that is accepted: the headings need room for
// their page, time and date fields.
constexpr int MinLineWidth = 20;

}  // namespace kelda
