#pragma once
// The tokens the name resolver reads: the names, numbers, strings and
// symbols of an FPC source in order, comments and directives left out.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "symbols/line_number.h"
#include "symbols/source_map.h"

namespace kelda::resolve {

enum class LexKind : std::uint8_t { Name, Number, String, Symbol };

// A source holds millions of tokens, most of them spelt as others before
// them: a token keeps the number of its spelling, and its line is kept only
// where the line changes. No field has a default: the list writes each one
// as the token comes, into room it has not cleared.
struct Lexeme {
  std::uint32_t spelling;  // its text, by number among the list's spellings
  std::uint32_t column;    // 1-based, in bytes
  LexKind kind;
  bool escaped;    // a name written with "&": never a reserved word
  bool assembler;  // a word of an asm block: a name only where the code declares it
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
    // Every token of a source passes here: the common cases stay in line,
    // a new line, a new block and a spelling not met before go out of it.
    if (line != lastLine_) newLine(line);
    if (next_ == end_) newBlock();
    Lexeme& lexeme = *next_++;
    lexeme.kind = kind;
    lexeme.escaped = escaped;
    lexeme.assembler = assembler;
    lexeme.spelling = spellingOf(text, slot);
    lexeme.column = static_cast<std::uint32_t>(column);
    ++size_;
  }
  // The last token was a name written with "&" before it.
  void markLastEscaped() {
    if (size_ > 0) next_[-1].escaped = true;
  }
  // From the next token on, the tokens are of the file (0: the source);
  // a token's line is its own file's.
  void setFile(FileNumber file) {
    if (file != currentFile_) newFile(file);
  }

  std::size_t size() const { return size_; }
  const Lexeme& operator[](std::size_t index) const {
    return blocks_[index >> BlockBits][index & BlockMask];
  }
  // The tokens in runs, one a block, for a walk over them all without the
  // index's arithmetic at each.
  std::size_t runCount() const { return blocks_.size(); }
  std::span<const Lexeme> run(std::size_t at) const {
    return {blocks_[at].get(), std::min(BlockSize, size_ - at * BlockSize)};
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
  std::string_view spelling(std::uint32_t number) const { return spellings_[number]; }

  void clear() {
    blocks_.clear();
    size_ = 0;
    lines_.clear();
    files_.clear();
    currentFile_ = 0;
    lastLine_ = NoLine;
    next_ = end_ = nullptr;
    spellings_.clear();
    sameSlot_.clear();
    hashes_.clear();
    table_.clear();
    pool_.clear();
    poolLeft_ = 0;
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

  // Most tokens are one character, none (a number) or a name met before:
  // those are found without a hash.
  std::uint32_t spellingOf(std::string_view text, int slot) {
    if (text.size() <= 1) {
      const std::uint32_t known =
          short_[text.empty() ? 0 : static_cast<unsigned char>(text[0]) + 1];
      return known != 0 ? known - 1 : internShort(text);
    }
    if (slot <= 0 || static_cast<std::size_t>(slot) >= bySlot_.size()) {
      return spellingOfSlow(text, slot);
    }
    const std::uint32_t known = bySlot_[static_cast<std::size_t>(slot)];
    if (known == NoSpelling || !sameText(spellings_[known], text)) {
      return spellingOfSlow(text, slot);
    }
    return known;
  }
  // A name's text against a spelling: most are a few bytes, compared in line.
  static bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
      if (a[k] != b[k]) return false;
    }
    return true;
  }
  [[gnu::noinline]] std::uint32_t internShort(std::string_view text) {
    std::uint32_t& known = short_[text.empty() ? 0 : static_cast<unsigned char>(text[0]) + 1];
    known = intern(text) + 1;
    return known - 1;
  }
  // A slot's names differ only in case ("Result", "result"): the spellings
  // of a slot are chained, the last one met first, and found without a hash.
  [[gnu::noinline]] std::uint32_t spellingOfSlow(std::string_view text, int slot) {
    if (slot <= 0) return intern(text);
    const auto at = static_cast<std::size_t>(slot);
    if (at >= bySlot_.size()) bySlot_.resize(at * 2 + 1, NoSpelling);
    std::uint32_t& head = bySlot_[at];
    for (std::uint32_t s = head, before = NoSpelling; s != NoSpelling;
         before = s, s = sameSlot_[s]) {
      if (!sameText(spellings_[s], text)) continue;
      if (before != NoSpelling) {
        sameSlot_[before] = sameSlot_[s];
        sameSlot_[s] = head;
        head = s;
      }
      return s;
    }
    const std::uint32_t number = intern(text);
    if (sameSlot_[number] == Unchained) {
      sameSlot_[number] = head;
      head = number;
    }
    return number;
  }
  [[gnu::noinline]] void newFile(FileNumber file) {
    currentFile_ = file;
    files_.push_back({size_, file});
  }
  [[gnu::noinline]] void newLine(LineNumber line) {
    lastLine_ = line;
    lines_.push_back({size_, line});
  }
  // Blocks, not one array: the list grows without copying itself.
  [[gnu::noinline]] void newBlock() {
    blocks_.push_back(std::make_unique_for_overwrite<Lexeme[]>(BlockSize));
    next_ = blocks_.back().get();
    end_ = next_ + BlockSize;
  }
  // The spellings are found by an open table of their numbers, their texts
  // kept in chunks of one pool: no node or string is made for each.
  static std::uint32_t hashOf(std::string_view text) {
    std::uint32_t h = 2166136261U;
    for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 16777619U;
    return h;
  }
  std::uint32_t intern(std::string_view text) {
    const std::uint32_t h = hashOf(text);
    if (!table_.empty()) {
      const std::size_t mask = table_.size() - 1;
      for (std::size_t at = h & mask;; at = (at + 1) & mask) {
        const std::uint32_t held = table_[at];
        if (held == 0) break;
        if (hashes_[held - 1] == h && spellings_[held - 1] == text) return held - 1;
      }
    }
    const auto number = static_cast<std::uint32_t>(spellings_.size());
    spellings_.push_back(keep(text));
    sameSlot_.push_back(Unchained);
    hashes_.push_back(h);
    if (spellings_.size() * 2 > table_.size()) {
      rehash(table_.empty() ? 1024 : table_.size() * 2);
    } else {
      place(number);
    }
    return number;
  }
  void place(std::uint32_t number) {
    const std::size_t mask = table_.size() - 1;
    std::size_t at = hashes_[number] & mask;
    while (table_[at] != 0) at = (at + 1) & mask;
    table_[at] = number + 1;
  }
  void rehash(std::size_t size) {
    table_.assign(size, 0);
    for (std::uint32_t n = 0; n < spellings_.size(); ++n) place(n);
  }
  // A copy of the text that stays where it is while the list lives.
  std::string_view keep(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > poolLeft_) {
      const std::size_t size = std::max(PoolChunk, text.size());
      pool_.push_back(std::make_unique_for_overwrite<char[]>(size));
      poolAt_ = pool_.back().get();
      poolLeft_ = size;
    }
    char* at = poolAt_;
    std::copy(text.begin(), text.end(), at);
    poolAt_ += text.size();
    poolLeft_ -= text.size();
    return {at, text.size()};
  }

  std::vector<std::unique_ptr<Lexeme[]>> blocks_;
  Lexeme* next_ = nullptr;  // the room for the next token in the last block
  Lexeme* end_ = nullptr;
  std::size_t size_ = 0;
  static constexpr LineNumber NoLine = -1;
  LineNumber lastLine_ = NoLine;  // the line of the last run
  std::vector<LineRun> lines_;    // where the line changes
  std::vector<FileRun> files_;    // where the file changes; none while it is the source
  FileNumber currentFile_ = 0;
  static constexpr std::uint32_t NoSpelling = 0xffffffffU;
  std::vector<std::string_view> spellings_;  // into the pool
  // Of the empty text (at 0) and each one-character text (at its byte + 1):
  // its spelling + 1, 0 until met.
  std::array<std::uint32_t, 257> short_{};
  std::vector<std::uint32_t> bySlot_;  // the last spelling of each slot's name
  // Of each spelling: the next of its slot's chain, or Unchained.
  static constexpr std::uint32_t Unchained = 0xfffffffeU;
  std::vector<std::uint32_t> sameSlot_;
  std::vector<std::uint32_t> hashes_;  // of each spelling
  std::vector<std::uint32_t> table_;   // spelling + 1 by hash; 0: empty
  static constexpr std::size_t PoolChunk = 16384;
  std::vector<std::unique_ptr<char[]>> pool_;
  char* poolAt_ = nullptr;
  std::size_t poolLeft_ = 0;
};

}  // namespace kelda::resolve
