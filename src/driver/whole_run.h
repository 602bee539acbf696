#pragma once
// The Unix face's runs that make one output of all their files: --find's
// lines, the stream of JSON documents, the tags files and the index. The
// files are scanned on up to `jobs` threads; what each gives is written in
// the order of the files once all are done.
#include <functional>
#include <string>
#include <vector>

#include "driver/listing_plan.h"
#include "options/run_options.h"
#include "options/unix_command_line.h"
#include "scanner/directive_state.h"
#include "symbols/word_lists.h"

namespace kelda {

// The output a whole run writes when the command line names none: "-" is
// standard output. Under an output directory, the name is taken there.
std::string wholeRunOutputName(const UnixCommandLine& line);

// How the run speaks to its face.
struct WholeRunTelling {
  // A message as a whole line without the program's name.
  std::function<void(const std::string&)> tell;
  // A file's warnings, unless the command line drops them.
  std::function<void(const std::vector<DirectiveWarning>&)> warn;
};

// Runs the sources (the faults among them are told and count as failures)
// and returns the exit status: for --find 0 when a name was found, 1 when
// none was, 2 on any error, as grep; otherwise 0, or 1 when a file failed or
// filled the tables, or the output could not be written. "-" among the
// sources is standard input.
int runWholeRun(const UnixCommandLine& line, const std::vector<PlannedSource>& sources,
                const RunOptions& options, const WordLists& words, const WholeRunTelling& telling);

}  // namespace kelda
