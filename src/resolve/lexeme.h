#pragma once
// The tokens the name resolver reads: the names, numbers, strings and
// symbols of an FPC source in order, comments and directives left out.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "symbols/line_number.h"
#include "symbols/source_map.h"

namespace kelda::resolve {

enum class LexKind : std::uint8_t { Name, Number, String, Symbol };

// A source holds millions of tokens: the fields are ordered so that none
// pads another.
struct Lexeme {
  std::uint32_t offset = 0;  // of its text in the list's text
  std::uint32_t length = 0;
  std::uint32_t column = 0;  // 1-based, in bytes
  LexKind kind = LexKind::Symbol;
  bool escaped = false;    // a name written with "&": never a reserved word
  bool assembler = false;  // a word of an asm block: a name only where the code declares it
  LineNumber line = 0;
};
static_assert(sizeof(Lexeme) <= 24, "a token costs three words");

// The tokens of one source. A symbol's text is the whole operator (":=",
// "..", "<>", "<=", ">=", "+=", "**", ...), never a part of one.
class LexemeList {
 public:
  void add(LexKind kind, std::string_view text, LineNumber line, std::size_t column,
           bool escaped = false, bool assembler = false) {
    Lexeme lexeme;
    lexeme.kind = kind;
    lexeme.escaped = escaped;
    lexeme.assembler = assembler;
    lexeme.offset = static_cast<std::uint32_t>(text_.size());
    lexeme.length = static_cast<std::uint32_t>(text.size());
    lexeme.line = line;
    lexeme.column = static_cast<std::uint32_t>(column);
    text_.append(text);
    items_.push_back(lexeme);
  }
  // From the next token on, the tokens are of the file (0: the source);
  // a token's line is its own file's.
  void setFile(FileNumber file) {
    if (file == currentFile_) return;
    currentFile_ = file;
    files_.push_back({static_cast<std::uint32_t>(items_.size()), file});
  }
  // The file the token at index is in.
  FileNumber fileOf(std::size_t index) const {
    FileNumber file = 0;
    // Few files and many tokens: the runs of a file are searched, not kept per token.
    auto it = std::upper_bound(files_.begin(), files_.end(), index,
                               [](std::size_t at, const FileRun& run) { return at < run.first; });
    if (it != files_.begin()) file = std::prev(it)->file;
    return file;
  }
  // Whether every token is of the source.
  bool sourceOnly() const { return files_.empty(); }
  // The last token was a name written with "&" before it.
  void markLastEscaped() {
    if (!items_.empty()) items_.back().escaped = true;
  }
  std::size_t size() const { return items_.size(); }
  const Lexeme& operator[](std::size_t index) const { return items_[index]; }
  std::string_view text(const Lexeme& lexeme) const {
    return std::string_view(text_).substr(lexeme.offset, lexeme.length);
  }
  std::string_view text(std::size_t index) const { return text(items_[index]); }
  void clear() {
    items_.clear();
    text_.clear();
    files_.clear();
    currentFile_ = 0;
  }

 private:
  struct FileRun {
    std::uint32_t first;  // the index of its first token
    FileNumber file;
  };
  std::vector<Lexeme> items_;
  std::string text_;
  std::vector<FileRun> files_;  // where the file changes; none while it is the source
  FileNumber currentFile_ = 0;
};

}  // namespace kelda::resolve
