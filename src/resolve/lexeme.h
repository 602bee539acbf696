#pragma once
// The tokens the name resolver reads: the names, numbers, strings and
// symbols of an FPC source in order, comments and directives left out.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "symbols/line_number.h"
#include "symbols/source_map.h"

namespace kelda::resolve {

enum class LexKind : std::uint8_t { Name, Number, String, Symbol };

// A source holds millions of tokens, most of them spelt as others before
// them: a token keeps the number of its spelling, and its line is kept only
// where the line changes.
struct Lexeme {
  std::uint32_t spelling = 0;  // its text, by number among the list's spellings
  std::uint32_t column = 0;    // 1-based, in bytes
  LexKind kind = LexKind::Symbol;
  bool escaped = false;    // a name written with "&": never a reserved word
  bool assembler = false;  // a word of an asm block: a name only where the code declares it
};
static_assert(sizeof(Lexeme) <= 12, "a token costs three 32-bit words");

// The tokens of one source. A symbol's text is the whole operator (":=",
// "..", "<>", "<=", ">=", "+=", "**", ...), never a part of one.
class LexemeList {
  struct LineRun {
    std::size_t first;  // the index of its first token
    LineNumber line;
  };

 public:
  // slot: the symbol table's slot of a name (0: none), which finds its
  // spelling again without hashing it.
  void add(LexKind kind, std::string_view text, LineNumber line, std::size_t column,
           bool escaped = false, bool assembler = false, int slot = 0) {
    if (lines_.empty() || lines_.back().line != line) lines_.push_back({size_, line});
    Lexeme lexeme;
    lexeme.kind = kind;
    lexeme.escaped = escaped;
    lexeme.assembler = assembler;
    lexeme.spelling = spellingOf(text, slot);
    lexeme.column = static_cast<std::uint32_t>(column);
    // Blocks, not one array: the list grows without copying itself.
    if ((size_ & BlockMask) == 0) blocks_.push_back(std::make_unique<Lexeme[]>(BlockSize));
    blocks_.back()[size_ & BlockMask] = lexeme;
    ++size_;
  }
  // The last token was a name written with "&" before it.
  void markLastEscaped() {
    if (size_ > 0) blocks_.back()[(size_ - 1) & BlockMask].escaped = true;
  }
  // From the next token on, the tokens are of the file (0: the source);
  // a token's line is its own file's.
  void setFile(FileNumber file) {
    if (file == currentFile_) return;
    currentFile_ = file;
    files_.push_back({size_, file});
  }

  std::size_t size() const { return size_; }
  const Lexeme& operator[](std::size_t index) const {
    return blocks_[index >> BlockBits][index & BlockMask];
  }
  std::string_view text(const Lexeme& lexeme) const { return spelling(lexeme.spelling); }
  std::string_view text(std::size_t index) const { return text((*this)[index]); }
  // The line of the token at index, in its file.
  LineNumber line(std::size_t index) const {
    const auto it =
        std::upper_bound(lines_.begin(), lines_.end(), index,
                         [](std::size_t at, const LineRun& run) { return at < run.first; });
    return it == lines_.begin() ? 0 : std::prev(it)->line;
  }
  // The file the token at index is in.
  FileNumber fileOf(std::size_t index) const {
    const auto it =
        std::upper_bound(files_.begin(), files_.end(), index,
                         [](std::size_t at, const FileRun& run) { return at < run.first; });
    return it == files_.begin() ? 0 : std::prev(it)->file;
  }
  // Lines of tokens asked for in ascending order, each at once.
  class LineCursor {
   public:
    explicit LineCursor(const LexemeList& list) : runs_(list.lines_) {}
    LineNumber line(std::size_t index) {
      if (at_ >= runs_.size() || runs_[at_].first > index) at_ = 0;
      while (at_ + 1 < runs_.size() && runs_[at_ + 1].first <= index) ++at_;
      return at_ < runs_.size() ? runs_[at_].line : 0;
    }

   private:
    const std::vector<LineRun>& runs_;
    std::size_t at_ = 0;
  };
  // Whether every token is of the source.
  bool sourceOnly() const { return files_.empty(); }

  // The distinct texts of the tokens, numbered from 0 as first met.
  std::size_t spellingCount() const { return spellings_.size(); }
  std::string_view spelling(std::uint32_t number) const { return *spellings_[number]; }

  void clear() {
    blocks_.clear();
    size_ = 0;
    lines_.clear();
    files_.clear();
    currentFile_ = 0;
    spellings_.clear();
    numbers_.clear();
    short_.fill(0);
    bySlot_.clear();
  }

 private:
  static constexpr std::size_t BlockBits = 12;
  static constexpr std::size_t BlockSize = std::size_t{1} << BlockBits;
  static constexpr std::size_t BlockMask = BlockSize - 1;

  struct FileRun {
    std::size_t first;
    FileNumber file;
  };
  // Looked up by a view of the token's text, with no string made for it.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };

  // Most tokens are one character, none (a number) or a name met before:
  // those are found without a hash.
  std::uint32_t spellingOf(std::string_view text, int slot) {
    if (text.size() <= 1) {
      std::uint32_t& known = short_[text.empty() ? 0 : static_cast<unsigned char>(text[0]) + 1];
      if (known == 0) known = intern(text) + 1;
      return known - 1;
    }
    if (slot <= 0) return intern(text);
    const auto at = static_cast<std::size_t>(slot);
    if (at >= bySlot_.size()) bySlot_.resize(at * 2 + 1, NoSpelling);
    std::uint32_t& known = bySlot_[at];
    if (known == NoSpelling || *spellings_[known] != text) known = intern(text);
    return known;
  }
  std::uint32_t intern(std::string_view text) {
    const auto found = numbers_.find(text);
    if (found != numbers_.end()) return found->second;
    const auto number = static_cast<std::uint32_t>(spellings_.size());
    const auto added = numbers_.emplace(std::string(text), number).first;
    spellings_.push_back(&added->first);  // a node's key stays where it is
    return number;
  }

  std::vector<std::unique_ptr<Lexeme[]>> blocks_;
  std::size_t size_ = 0;
  std::vector<LineRun> lines_;  // where the line changes
  std::vector<FileRun> files_;  // where the file changes; none while it is the source
  FileNumber currentFile_ = 0;
  static constexpr std::uint32_t NoSpelling = 0xffffffffU;
  std::vector<const std::string*> spellings_;
  // Of the empty text (at 0) and each one-character text (at its byte + 1):
  // its spelling + 1, 0 until met.
  std::array<std::uint32_t, 257> short_{};
  std::vector<std::uint32_t> bySlot_;  // the last spelling of each slot's name
  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> numbers_;
};

}  // namespace kelda::resolve
