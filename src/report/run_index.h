#pragma once
// One cross-reference of every file of a run: each name once, and under it
// each file that holds it with its lines (the text) or every occurrence with
// its file, line and column (the JSON document).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "options/run_options.h"
#include "report/file_digest.h"
#include "report/report_facts.h"
#include "report/whole_run_form.h"
#include "system/listing_sink.h"

namespace kelda {

// The text index: the lists' layout with a file's path where a listing has a
// name. Variables and routines always, builtins and reserved words when the
// options ask for them, and with unreferencedOnly only the names that occur
// on at most one line of the whole run. A name's list is runList's over the
// files that hold it. `paths[i]` is how files[i] is shown; the heading counts
// `sources` files (the digests' when 0), as include files are not counted.
// The names are written by ranges on up to `threads` threads, each range's
// text with `lineEnds` (the sink's own).
void writeTextIndex(ListingSink& sink, const std::vector<FileDigest>& files,
                    const std::vector<std::string>& paths, const RunOptions& options,
                    std::size_t sources = 0, std::size_t threads = 1,
                    LineEnds lineEnds = LineEnds::Lf);

// The JSON index: the run's facts, its files with their lines (an include
// file with the source that first read it, `scanSources[scan]` as shown),
// every name of the four lists with its occurrences in file order, `members`
// as they are written (",\n  \"entities\": [...]"), and the files' warnings
// when there are any. The digests must keep every site.
void writeJsonIndex(ListingSink& sink, const std::vector<FileDigest>& files,
                    const std::vector<std::string>& paths,
                    const std::vector<std::string>& scanSources, const ReportFacts& facts,
                    std::string_view members = {}, std::size_t threads = 1,
                    LineEnds lineEnds = LineEnds::Lf);

// Under --resolve, the entries of a scan's resolved lists in the place of
// the names of its digests (one a file it read, as digestsByFile gives
// them): each entity once a file with its qualified name, its kind and its
// lines there, keyed by both so that two entities of one name stay apart.
void resolvedDigests(std::vector<FileDigest>& files, const ResolvedNames& resolved,
                     const SymbolTable& table, const RunOptions& options);

// The index as text and as JSON, its paths relative to the working directory.
// Under --resolve the text lists each entity once with its kind and
// qualified name, each file's lines marked "*" where it is declared and "="
// where written; the JSON adds every entity's occurrences with their roles.
std::unique_ptr<WholeRunForm> makeTextIndexForm(const WholeRunSetting& setting);
std::unique_ptr<WholeRunForm> makeJsonIndexForm(const WholeRunSetting& setting);

}  // namespace kelda
