#pragma once
// Tags files for editors: the one Universal Ctags writes (vi, vim, readtags)
// and Emacs's TAGS. A tag stands for each of a file's own names (its
// variables list and its routines), at the name's first occurrence.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "report/file_digest.h"
#include "report/whole_run_form.h"
#include "system/listing_sink.h"
#include "system/source_text.h"

namespace kelda {

struct TagRow {
  std::string name;
  std::string path;  // as the tags file names it
  std::string text;  // the line the tag stands on
  LineNumber line = 0;
  std::uint32_t column = 0;
  char kind = 'n';
  std::string signature;  // of a routine, "(...)" as written on its line; may be empty
};

// The tag rows of one file, in the order of its names.
std::vector<TagRow> tagRowsOf(const FileDigest& digest, const SourceText& text,
                              const std::string& pathShown);

// The tags file in the format of Universal Ctags: its !_TAG_ header lines,
// then one line a tag, sorted with letter case folded (as Pascal names are
// matched), each with a search pattern and the extension fields kind:,
// line: and signature:. Sorts the rows.
void writeCtags(ListingSink& sink, std::vector<TagRow>& rows, std::string_view version);

// One file's section of an Emacs TAGS file: a form feed line, "path,size",
// then each tag as the start of its line up to the name, DEL, the name, SOH,
// "line,offset".
void writeEtagsSection(ListingSink& sink, const std::vector<TagRow>& rows, const SourceText& text);

// The tags file of vi, one for the run, and Emacs's TAGS, a section a file.
std::unique_ptr<WholeRunForm> makeCtagsForm(const WholeRunSetting& setting);
std::unique_ptr<WholeRunForm> makeEtagsForm(const WholeRunSetting& setting);

}  // namespace kelda
