#pragma once
// Tags files for editors: the one Universal Ctags writes (vi, vim, readtags)
// and Emacs's TAGS. A tag stands for each of a file's own names (its
// variables list and its routines), at the name's first occurrence; with
// names resolved, for each declaration, with its kind and scope.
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
  std::string scope{};    // "class:T", "unit:U" or "routine:R" when known; may be empty
};

// The tag rows of one file, in the order of its names.
std::vector<TagRow> tagRowsOf(const FileDigest& digest, const SourceText& text,
                              const std::string& pathShown);

// Tags as the lines of a tags file, sorted as the file is: with letter case
// folded (as Pascal names are matched), then by name, path and line. Each
// file's are made on its worker's thread, so that the run only merges them.
class CtagsLines {
 public:
  CtagsLines() = default;
  explicit CtagsLines(const std::vector<TagRow>& rows);
  // The same of rows held elsewhere, which need outlive only this call.
  explicit CtagsLines(const std::vector<const TagRow*>& rows);
  // The lines of a file's tags as tagRowsOf makes its rows, the path as shown.
  CtagsLines(const FileDigest& digest, const SourceText& text, std::string_view path);

  std::size_t size() const { return entries_.size(); }
  // The tag's line with its line end.
  std::string_view line(std::size_t tag) const {
    return std::string_view(text_).substr(entries_[tag].at, entries_[tag].size);
  }
  // The first eight bytes of the tag's name in capitals, the first highest:
  // tags whose prefixes differ sort as their prefixes do.
  std::uint64_t prefix(std::size_t tag) const { return entries_[tag].prefix; }
  // Whether every tag names the same path, as a file's own tags do.
  bool onePath() const { return onePath_; }
  std::string_view pathOf(std::size_t tag) const { return path(entries_[tag]); }
  std::string_view nameOf(std::size_t tag) const { return name(entries_[tag]); }
  LineNumber lineOf(std::size_t tag) const { return entries_[tag].line; }
  // Whether two different lines share a name, path and line number, so
  // that their order is the one their sort happened to give rather than the
  // only one.
  bool ties() const { return ties_; }
  // For before(): the paths are compared as text.
  static constexpr int PathsCompared = 2;
  // Whether this one's tag sorts before the other's. `pathOrder`, unless
  // PathsCompared, is how this one's path compares with the other's (-1, 0
  // or 1): known beforehand for files of one path each.
  bool before(std::size_t tag, const CtagsLines& other, std::size_t otherTag,
              int pathOrder = PathsCompared) const;
  // The first of this one's tags that does not sort before the other's.
  std::size_t lowerBound(const CtagsLines& other, std::size_t otherTag) const;

 private:
  struct Entry {
    std::uint32_t at = 0;    // of the line in text_; its name begins it
    std::uint32_t size = 0;  // of the line
    std::uint32_t key = 0;   // of the name's capitals in keys_
    std::uint32_t nameSize = 0;
    std::uint32_t pathSize = 0;  // of the path after the name and a tab
    LineNumber line = 0;
    std::uint64_t prefix = 0;  // the key's first eight bytes, the first highest
  };
  void reserve(std::size_t tags, std::size_t bytes);
  void findTies();
  void add(std::string_view name, std::string_view path, std::string_view line, LineNumber number,
           char kind, std::string_view scope, std::string_view signature);
  std::string_view key(const Entry& entry) const {
    return std::string_view(keys_).substr(entry.key, entry.nameSize);
  }
  std::string_view name(const Entry& entry) const {
    return std::string_view(text_).substr(entry.at, entry.nameSize);
  }
  std::string_view path(const Entry& entry) const {
    return std::string_view(text_).substr(entry.at + entry.nameSize + 1, entry.pathSize);
  }

  std::string text_;
  std::string keys_;
  std::vector<Entry> entries_;
  bool onePath_ = true;
  bool ties_ = false;
};

// The tags file in the format of Universal Ctags: its !_TAG_ header lines
// (the kinds of resolved names' tags when `resolved`), then one line a tag,
// the files' tags merged in their order on up to `threads` threads, each
// with a search pattern and the extension fields kind:, line:, a scope and
// signature:.
void writeCtags(ListingSink& sink, const std::vector<CtagsLines>& files, std::string_view version,
                std::size_t threads = 1, bool resolved = false);
// The same for rows of any files.
void writeCtags(ListingSink& sink, std::vector<TagRow> rows, std::string_view version);

// One file's section of an Emacs TAGS file: a form feed line, "path,size",
// then each tag as the start of its line up to the name, DEL, the name, SOH,
// "line,offset".
void writeEtagsSection(ListingSink& sink, const std::vector<TagRow>& rows, const SourceText& text);

// The tags file of vi, one for the run, and Emacs's TAGS, a section a file.
std::unique_ptr<WholeRunForm> makeCtagsForm(const WholeRunSetting& setting);
std::unique_ptr<WholeRunForm> makeEtagsForm(const WholeRunSetting& setting);

}  // namespace kelda
