/*
 * Turns Pascal source text into a FileIndex of entities, name occurrences and diagnostics. One
 * scan feeds a collector that reduces tokens to words, with the punctuation between them kept as
 * text; an analyzer then walks those words, tracks sections, scopes and nesting in shared state,
 * declares entities, and links the leftover names once the walk is over. For dialects other than
 * FPC that is the result. For FPC the same scan also fills a lexeme list, and the resolver's
 * entities and occurrences then replace the analyzer's, which by then serve to tell exported names
 * and the types of enumeration values. The order therefore matters: scan, analysis, file list,
 * resolution.
 */
#include "server/file_index.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>
#include <unordered_map>

#include "resolve/lexeme_tap.h"
#include "resolve/resolver.h"
#include "scanner/include_finder.h"
#include "scanner/scan_source.h"
#include "scanner/source_listener.h"
#include "scanner/source_reader.h"
#include "symbols/source_map.h"
#include "system/descriptor_io.h"
#include "system/line_reader.h"

namespace kelda::server {
namespace {

// Sorted, so that a word is found by a binary search.
constexpr std::array<std::string_view, 66> reservedWords{
    "AND",
    "ARRAY",
    "AS",
    "ASM",
    "BEGIN",
    "CASE",
    "CLASS",
    "CONST",
    "CONSTRUCTOR",
    "DESTRUCTOR",
    "DISPINTERFACE",
    "DIV",
    "DO",
    "DOWNTO",
    "ELSE",
    "END",
    "EXCEPT",
    "EXPORTS",
    "FILE",
    "FINALIZATION",
    "FINALLY",
    "FOR",
    "FUNCTION",
    "GOTO",
    "IF",
    "IMPLEMENTATION",
    "IN",
    "INHERITED",
    "INITIALIZATION",
    "INTERFACE",
    "IS",
    "LABEL",
    "LIBRARY",
    "MOD",
    "NIL",
    "NOT",
    "OBJECT",
    "OF",
    "ON",
    "OPERATOR",
    "OR",
    "PACKED",
    "PROCEDURE",
    "PROGRAM",
    "PROPERTY",
    "RAISE",
    "RECORD",
    "REPEAT",
    "RESOURCESTRING",
    "SET",
    "SHL",
    "SHR",
    "STRING",
    "THEN",
    "THREADVAR",
    "TO",
    "TRY",
    "TYPE",
    "UNIT",
    "UNTIL",
    "USES",
    "VAR",
    "WHILE",
    "WITH",
    "XOR",
    "SPECIALIZE",
};
// The words that are directives only where they stand after a heading, in a
// class's sections or in a property: there they are no names.
constexpr std::array<std::string_view, 27> headingDirectives{
    "ABSTRACT", "ASSEMBLER", "CDECL",   "DEPRECATED", "DYNAMIC",     "EXPORT",   "EXTERNAL",
    "FINAL",    "FORWARD",   "INLINE",  "MESSAGE",    "NAME",        "OVERLOAD", "OVERRIDE",
    "PASCAL",   "PLATFORM",  "PUBLIC",  "REGISTER",   "REINTRODUCE", "SAFECALL", "STATIC",
    "STDCALL",  "VARARGS",   "VIRTUAL", "WINAPI",     "INTERRUPT",   "NORETURN",
};
// Looked up within a class or record, both to pass such a word over as a directive and to accept
// the name right after it as a field.
constexpr std::array<std::string_view, 6> visibilityWords{
    "PRIVATE", "PROTECTED", "PUBLIC", "PUBLISHED", "STRICT", "AUTOMATED",
};
// These count while property_ is set and no parenthesis is open; elsewhere the same words are
// ordinary names.
constexpr std::array<std::string_view, 8> propertySpecifiers{
    "DEFAULT", "IMPLEMENTS", "INDEX", "NODEFAULT", "READ", "STORED", "WRITE", "DISPID",
};

// Stops one short of the end: with 66 words, i runs from 1 to 64, so the last word is left out of
// the comparison. The strict comparison refuses duplicates as well as disorder.
constexpr bool sortedWords() {
  for (std::size_t i = 1; i + 1 < reservedWords.size(); ++i) {
    if (!(reservedWords[i - 1] < reservedWords[i])) return false;
  }
  return true;
}
// SPECIALIZE stands last: it is looked for on its own.
static_assert(sortedWords());

// A linear search, so the lists given to it need not be sorted, unlike reservedWords.
template <std::size_t N>
bool among(const std::array<std::string_view, N>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// A line, column or length narrowed to a record's field: what does not fit
// is held at the field's largest value.
template <typename Field, typename Value>
Field narrowed(Value value) {
  // With a 16-bit field, a length of 70000 becomes 65535 instead of wrapping round to 4464.
  constexpr auto most = std::numeric_limits<Field>::max();
  return value > static_cast<Value>(most) ? most : static_cast<Field>(value);
}

// Changes a to z alone, byte by byte, so UTF-8 sequences pass through untouched and names that
// differ in the case of other letters keep different keys.
std::string capitals(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

// One name, number or string of the source, with the punctuation before it
// (comments and blanks left out).
struct Word {
  // Numbers and strings are kept as words too, because the punctuation before them has to reach
  // the analyzer.
  TokenKind kind = TokenKind::Identifier;
  LineNumber line = 0;
  // Counted from 1.
  std::uint32_t column = 0;
  // Stays 0 for a token that opens on one line and closes on another.
  std::uint32_t length = 0;
  // Filled for identifiers; a number or string leaves this and text empty, so no comparison with a
  // word matches it.
  std::string spelling;
  std::string text;    // in capitals
  std::string before;  // the punctuation since the word before
};

// The lines of the text, without their line ends, numbered from 1.
class Lines {
 public:
  // The stored views point into the text, which must outlive this object. A final line end adds no
  // empty line: "a\n" gives one line, and an empty text gives none.
  explicit Lines(std::string_view text) {
    // A filler for index 0, so that line n stands at index n.
    lines_.push_back({});
    while (!text.empty()) {
      const std::size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines_.push_back(line);
      if (end == std::string_view::npos) break;
      text.remove_prefix(end + 1);
    }
  }
  // A number outside the text gives an empty view; WordCollector::gap relies on this when it reads
  // one line past the last.
  std::string_view line(LineNumber number) const {
    return number >= 0 && static_cast<std::size_t>(number) < lines_.size()
               ? lines_[static_cast<std::size_t>(number)]
               : std::string_view();
  }
  LineNumber last() const { return static_cast<LineNumber>(lines_.size() - 1); }

 private:
  std::vector<std::string_view> lines_;
};

// Hears the lexer's tokens and keeps the words with the punctuation between.
class WordCollector {
 public:
  // All three are held by reference: the words and any diagnostics are written straight into the
  // caller's objects.
  WordCollector(const Lines& lines, std::vector<Word>& words, FileIndex& index)
      : lines_(lines), words_(words), index_(index) {}

  bool token(Token& token) {
    // Symbols are passed over here because gap reads the punctuation from the lines themselves.
    if (token.kind == TokenKind::EndOfLine || token.kind == TokenKind::Symbol) return true;
    // The start of a token in parts is remembered, and the part that completes it makes the word
    // with this position.
    if (token.part == TokenPart::Opens) {
      openLine_ = token.line;
      openColumn_ = token.column;
      return true;
    }
    const bool whole = token.part == TokenPart::Whole;
    const LineNumber line = whole ? token.line : openLine_;
    const std::size_t column = whole ? token.column : openColumn_;
    // Must run before endLine_ and endColumn_ move on, since it reads from the previous token's
    // end to this one's start. The column counts from 1 and gap takes it from 0, hence the
    // subtraction.
    gap(line, column - 1);
    endLine_ = token.line;
    endColumn_ = token.endColumn();
    // A comment has moved the end mark, so its own text is not taken for punctuation, yet it
    // leaves pending_ alone: in "a; {note} (b" the word b gets ";(" before it.
    if (token.kind == TokenKind::Comment || token.kind == TokenKind::Directive) {
      // A brace comment that ends with its line on the last line ran to the
      // end of the input.
      if (token.column == LineEnd && (token.text == "{" || token.text == "(*") &&
          token.line >= lines_.last()) {
        index_.diagnostics.push_back({0, line, static_cast<std::uint32_t>(column),
                                      static_cast<std::uint32_t>(token.text.size()),
                                      "comment left open: it runs to the end of the file"});
      }
      return true;
    }
    Word word;
    word.kind = token.kind;
    word.line = line;
    word.column = static_cast<std::uint32_t>(column);
    // The length comes from the span for a whole token, or from the distance between the two
    // columns when both parts lie on one line; otherwise it keeps its 0.
    if (whole) {
      word.length = static_cast<std::uint32_t>(token.span);
    } else if (token.line == line && token.column != LineEnd) {
      word.length = static_cast<std::uint32_t>(token.column - column);
    }
    if (token.kind == TokenKind::Identifier) {
      // For a token in parts, token.text need not be the entire name, so the spelling is cut from
      // the source line.
      word.spelling = whole ? std::string(token.text)
                            : std::string(lines_.line(line).substr(column - 1, word.length));
      word.text = capitals(word.spelling);
    }
    word.before = std::move(pending_);
    // A moved-from string has an unspecified value, so it is emptied explicitly before the next
    // gap is gathered.
    pending_.clear();
    words_.push_back(std::move(word));
    return true;
  }
  // Gathers what follows the last token. The analyzer needs it as the punctuation after the last
  // word, so trailing() is of use only once the scan has ended.
  bool end() {
    gap(lines_.last() + 1, 0);
    trailing_ = std::move(pending_);
    return true;
  }
  const std::string& trailing() const { return trailing_; }

 private:
  // The punctuation from the end of the last token to (line, 0-based column).
  void gap(LineNumber line, std::size_t column) {
    // Walks from the last token's end over as many lines as needed. For "a := b" with a just read,
    // from is 1 and column is 5, and ":=" is added to pending_.
    LineNumber at = endLine_;
    std::size_t from = endColumn_;
    while (at <= line && at <= lines_.last() + 1) {
      const std::string_view text = lines_.line(at);
      // Lines before the target are read to their end; the target line is read up to the column,
      // held within the line's size.
      const std::size_t to = at == line ? std::min(column, text.size()) : text.size();
      // An end column of LineEnd means that the token took the rest of its line, so the loop has
      // nothing to read there.
      for (std::size_t i = from == LineEnd ? text.size() : from; i < to; ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\f' || c == '\v') continue;
        // A long run of punctuation is kept by its ends, which are read.
        if (pending_.size() >= 32) pending_.erase(16, 1);
        // Once 32 characters are held, one is dropped from the middle first, so the first 16 and
        // the latest 16 remain and the size does not pass 32.
        pending_.push_back(c);
      }
      ++at;
      from = 0;
    }
  }

  const Lines& lines_;
  std::vector<Word>& words_;
  FileIndex& index_;
  // Punctuation gathered since the last word; it survives comments and moves into the next word.
  std::string pending_;
  std::string trailing_;
  LineNumber openLine_ = 0;
  std::size_t openColumn_ = 1;
  // Together with column 0 this stands for a token that ended just before the text, so punctuation
  // ahead of the first word is gathered too.
  LineNumber endLine_ = 1;
  std::size_t endColumn_ = 0;
};

// A result of '\0' means that nothing but blanks or comments separates two words, as in "var x".
char lastOf(std::string_view text) {
  return text.empty() ? '\0' : text.back();
}
char firstOf(std::string_view text) {
  return text.empty() ? '\0' : text.front();
}
// Tests the very start of the text, so a name counts as written when ":=" follows it directly: in
// "a[i] := 0" the text after a is "[" and the text after i is "]:=", and both are read.
bool startsAssignment(std::string_view text) {
  return text.size() >= 2 && text[0] == ':' && text[1] == '=';
}

// Reads the words' structure: which declare what, inside what, and which
// write; then ties each other occurrence to the one declaration its scope
// decides.
class Analyzer {
 public:
  Analyzer(FileIndex& index, const std::vector<Word>& words, const std::string& trailing)
      : index_(index), words_(words), trailing_(trailing) {}

  // Punctuation is handled before its word, since it may close a heading or open a parenthesis
  // that decides how the word is read. Linking waits for the end, because a name may be declared
  // after its first use.
  void run() {
    for (index_word_ = 0; index_word_ < words_.size(); ++index_word_) {
      const Word& word = words_[index_word_];
      punctuation(word.before);
      if (word.kind != TokenKind::Identifier) {
        // Clearing previous_ keeps a later rule from seeing the word before the number or string
        // as the direct neighbour.
        previous_.clear();
        continue;
      }
      if (reserved(word.text)) {
        keyword(word);
      } else if (!directive(word)) {
        // Words taken by keyword or directive leave no occurrence; this is the one path that
        // records them.
        name(word);
      }
      previous_ = word.text;
    }
    link();
  }

 private:
  // The declaration section the walk is in; it decides what kind of entity a name followed by ':'
  // or '=' becomes.
  enum class Section { None, Uses, Var, Const, Type, Label };
  // What the next name is to declare, set by the keyword that announces it.
  enum class Pending { None, Heading, Property, Module };
  struct Scope {
    // Stays -1 for a record without a type name of its own; scopeEntity then looks further out, so
    // its fields fall to the enclosing entity.
    int entity = -1;
    // The value of depth_ inside the scope's block; END compares the two to see which scopes it
    // closes.
    int depth = 0;
    bool container = false;
    bool body = false;  // a routine whose begin was met
  };

  bool reserved(std::string_view text) const { return isReservedWord(text); }
  // The punctuation after the current word is stored as the next word's before, or as the trailing
  // text when there is no next word.
  const std::string& after() const {
    return index_word_ + 1 < words_.size() ? words_[index_word_ + 1].before : trailing_;
  }
  // With 0 this gives the current word itself; it is empty past the end and for numbers and
  // strings.
  std::string_view nextText(std::size_t ahead = 1) const {
    return index_word_ + ahead < words_.size() ? std::string_view(words_[index_word_ + ahead].text)
                                               : std::string_view();
  }
  // Takes the innermost scope that has an entity, else the module, else -1 while no module has
  // been named.
  int scopeEntity() const {
    for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
      if (it->entity >= 0) return it->entity;
    }
    return root_;
  }
  // The depths are compared so that a block opened inside the container does not count as its
  // member list.
  bool inContainer() const {
    return !scopes_.empty() && scopes_.back().container && scopes_.back().depth == depth_;
  }

  // Keeps the parenthesis count and ends headings and properties. It runs while previous_ still
  // holds the word before this punctuation.
  void punctuation(std::string_view before) {
    char last = '\0';
    for (const char c : before) {
      if (c == '(') {
        ++parens_;
        // In a type section a first parenthesis after "=" or OF opens an enumeration: in "TColor =
        // (Red, Green)" the text before Red is "=(", so enumDepth_ becomes 1 and Red and Green are
        // read as values.
        if (section_ == Section::Type && parens_ == 1 && (last == '=' || previous_ == "OF")) {
          enumDepth_ = 1;
        }
      } else if (c == ')') {
        if (parens_ > 0) --parens_;
        if (parens_ < enumDepth_) enumDepth_ = 0;
      } else if (c == ';' && parens_ == 0) {
        // Semicolons within parentheses separate parameters and must not end the heading, hence
        // the test of parens_.
        if (heading_) endHeading();
        property_ = false;
      }
      last = c;
    }
  }

  void endHeading() {
    heading_ = false;
    afterHeading_ = true;
    // A procedural type pushed no scope, so popping here would remove the scope around it.
    if (procedureType_) {
      procedureType_ = false;
      return;
    }
    // If no routine scope is on top, there is none to drop.
    if (scopes_.empty() || scopes_.back().container) return;
    // A heading without a body: in a unit's interface, in a class, or forward.
    const std::string_view next = nextText(0);
    const bool bodyless =
        !implementation_ || headingInContainer_ || next == "FORWARD" || next == "EXTERNAL";
    if (bodyless) {
      // The entity is remembered for definedRoutine, so that a later body is tied to this
      // declaration instead of making a second entity. A routine with a body keeps its scope until
      // its END.
      if (scopes_.back().entity >= 0) forwards_.push_back(scopes_.back().entity);
      scopes_.pop_back();
    }
  }

  // Updates the state only; the branches are tried in order, so INTERFACE as a section word is
  // settled before INTERFACE as a type.
  void keyword(const Word& word) {
    const std::string& text = word.text;
    // A reserved word ends the stretch after a heading in which directives are expected.
    afterHeading_ = false;
    if (text == "PROGRAM" || text == "LIBRARY" || text == "UNIT") {
      pending_ = Pending::Module;
      moduleKind_ = text == "UNIT" ? EntityKind::Unit : EntityKind::Program;
      // A unit starts in its interface, where headings have no bodies; a program or library is
      // treated as implementation from the start.
      implementation_ = text != "UNIT";
    } else if (text == "USES") {
      section_ = Section::Uses;
    } else if (text == "INTERFACE" && lastOf(word.before) != '=') {
      section_ = Section::None;
    } else if (text == "IMPLEMENTATION") {
      implementation_ = true;
      section_ = Section::None;
      // The implementation starts at the outermost level whatever was left open, but forwards_ is
      // kept, since its bodies are still to come.
      scopes_.clear();
      depth_ = 0;
    } else if (text == "VAR" || text == "THREADVAR" || text == "CONST" ||
               text == "RESOURCESTRING" || text == "TYPE" || text == "LABEL") {
      // In "procedure P(var x: Integer)" the VAR must not open a section, or names after the
      // heading would be declared as variables.
      if (heading_ && parens_ > 0) return;  // a parameter's modifier
      if (text == "CONST" && lastOf(word.before) == '(') return;
      // TYPE is tested before the first letters because it shares its T with THREADVAR. V and T
      // then give Var, which leaves CONST and RESOURCESTRING for Const.
      section_ = text == "TYPE"                     ? Section::Type
                 : text == "LABEL"                  ? Section::Label
                 : text[0] == 'V' || text[0] == 'T' ? Section::Var
                                                    : Section::Const;
    } else if (text == "PROCEDURE" || text == "FUNCTION" || text == "CONSTRUCTOR" ||
               text == "DESTRUCTOR" || text == "OPERATOR") {
      // Set for procedural types as well, so that the semicolon that ends them goes through
      // endHeading.
      heading_ = true;
      const char before = lastOf(word.before);
      if (before == '=' || before == ':' || before == '(' || before == ',' || previous_ == "OF") {
        procedureType_ = true;  // a procedural type: its parameters are no variables
        return;
      }
      procedureType_ = false;
      pending_ = Pending::Heading;
      headingKind_ = EntityKind::Routine;
      // Noted now, because the routine's own scope will lie on top of the container by the time
      // endHeading asks.
      headingInContainer_ = inContainer();
      qualifiers_.clear();
      // Within a class the section is kept, since the heading is a member of a type still being
      // declared.
      if (!headingInContainer_) section_ = Section::None;
    } else if (text == "PROPERTY") {
      pending_ = Pending::Property;
      // Stays set until a semicolon outside parentheses, and makes words such as READ and WRITE
      // specifiers meanwhile.
      property_ = true;
    } else if (text == "BEGIN" || text == "ASM") {
      section_ = Section::None;
      ++depth_;
      // The first BEGIN after a heading is the routine's body and fixes the depth at which it
      // closes. In "procedure P; begin begin end; end;" the scope gets depth 1, the inner END goes
      // from 2 to 1 and leaves it, and the outer one reaches 0 and removes it.
      if (!scopes_.empty() && !scopes_.back().container && !scopes_.back().body) {
        scopes_.back().body = true;
        scopes_.back().depth = depth_;
      }
    } else if (text == "CASE" || text == "TRY") {
      // A record's variant part ends with the record's end.
      if (!inContainer() && depth_ > 0) ++depth_;
    } else if (text == "RECORD" || text == "OBJECT" || text == "CLASS" || text == "INTERFACE" ||
               text == "DISPINTERFACE") {
      if (text == "CLASS" || text == "INTERFACE" || text == "DISPINTERFACE") {
        const std::string_view next = nextText();
        // "class procedure" and "class var" are members, "= class" a type.
        if (text == "CLASS" && lastOf(word.before) != '=' &&
            (isReservedWord(next) || next == "OPERATOR")) {
          return;
        }
        // A forward class has no END, so opening a scope for it would leave the depth one too
        // high.
        if (firstOf(after()) == ';') return;  // forward
        // In "TChild = class(TBase);" the word after TBase has ");" before it, which shows that no
        // member list follows.
        if (firstOf(after()) == '(' && index_word_ + 2 < words_.size() &&
            words_[index_word_ + 2].before.starts_with(");")) {
          return;  // forward with its ancestor
        }
      }
      ++depth_;
      // The container belongs to the type just declared if "=" or PACKED leads up to it in a type
      // section; otherwise it goes in unnamed.
      const bool named = section_ == Section::Type && lastType_ >= 0 &&
                         (lastOf(word.before) == '=' || previous_ == "PACKED");
      scopes_.push_back({named ? lastType_ : -1, depth_, true, false});
    } else if (text == "END") {
      // A surplus END must not take the depth below zero.
      if (depth_ > 0) --depth_;
      // Removes what this END closes: a record opened at depth 1 goes when the depth drops to 0,
      // while a routine whose BEGIN has not come yet stays, so a record among its local
      // declarations does not end it.
      while (!scopes_.empty() && scopes_.back().depth > depth_ &&
             (scopes_.back().container || scopes_.back().body)) {
        scopes_.pop_back();
      }
      section_ = inContainer() ? section_ : Section::None;
    } else if (text == "INITIALIZATION" || text == "FINALIZATION") {
      section_ = Section::None;
      // These sections close with an END but have no BEGIN, so the depth is raised for them.
      // FINALIZATION after INITIALIZATION finds depth 1 and adds nothing, as both share one END.
      if (depth_ == 0) ++depth_;
    }
  }

  // A directive word where it is one; false for a name.
  bool directive(const Word& word) {
    const char before = lastOf(word.before);
    // After a dot it is a member, after a colon a type, and before ":=" a variable, so the word is
    // a name whatever it spells.
    if (before == '.' || before == ':' || startsAssignment(after())) return false;
    if (afterHeading_ && before == ';' && among(headingDirectives, word.text)) return true;
    // NAME and INDEX may follow without a semicolon, as in "external 'lib' name 'f'".
    if (afterHeading_ && (word.text == "NAME" || word.text == "INDEX")) return true;
    // A colon or comma after the word shows a field that happens to bear it.
    if (inContainer() && among(visibilityWords, word.text) && firstOf(after()) != ':' &&
        firstOf(after()) != ',') {
      return true;
    }
    if (property_ && parens_ == 0 && among(propertySpecifiers, word.text)) return true;
    if (word.text == "OUT" || word.text == "CONSTREF") {
      // No punctuation before the next word means a modifier, as in "out x: Integer"; with a comma
      // or colon after it, OUT is the parameter's own name.
      if (heading_ && parens_ > 0 && firstOf(after()) == '\0') return true;
    }
    // An ordinary name ends the run of directives after a heading.
    afterHeading_ = false;
    return false;
  }

  std::uint32_t keyOf(const std::string& text) {
    // The id is the position the text would take in keys, so keys[id] gives the text back; keyIds_
    // and keys must grow together.
    const auto [it, added] =
        keyIds_.try_emplace(text, static_cast<std::uint32_t>(index_.keys.size()));
    if (added) index_.keys.push_back(text);
    return it->second;
  }

  // Appends the entity and returns its index. Indexes serve as links because the vector may move
  // its elements as it grows.
  int declare(const Word& word, EntityKind kind, int parent) {
    Entity entity;
    entity.name = keyOf(word.text);
    // The offset is taken before the spelling is appended; the offset and length then find it in
    // the one shared string.
    entity.spelling = narrowed<std::uint32_t>(index_.spellings.size());
    index_.spellings += word.spelling;
    entity.kind = kind;
    entity.parent = parent;
    entity.line = narrowed<std::uint32_t>(word.line);
    entity.column = word.column;
    entity.length = narrowed<std::uint16_t>(word.length);
    // Within a unit's interface this covers the outermost names and the values of enumerations,
    // which are visible beside their type. Fields, parameters and methods are left out.
    entity.exported =
        isUnit_ && !implementation_ &&
        (parent == root_ || kind == EntityKind::Unit || kind == EntityKind::EnumValue);
    index_.entities.push_back(std::move(entity));
    return static_cast<int>(index_.entities.size() - 1);
  }

  // The routine the body heading defines: one declared before in the scope
  // and not yet defined, or -1.
  int definedRoutine(const Word& word, int parent) {
    int found = -1;
    const std::uint32_t key = keyOf(word.text);
    for (int candidate : forwards_) {
      const Entity& entity = index_.entities[static_cast<std::size_t>(candidate)];
      if (entity.name != key || entity.parent != parent) continue;
      // Giving up here leaves forwards_ as it was, and the caller goes on with its other ways to
      // place the body.
      if (found >= 0) return -1;  // overloads: the file does not say which
      found = candidate;
    }
    // Used up, so that a second body of the same name is not tied to the same declaration.
    if (found >= 0) std::erase(forwards_, found);
    return found;
  }

  // Adds one occurrence for the word and, where the branches below recognise a declaration, binds
  // it to its entity. The first branch that matches decides; a declared left at -1 means a use,
  // which link settles later.
  void name(const Word& word) {
    Occurrence occurrence;
    occurrence.name = keyOf(word.text);
    occurrence.line = narrowed<std::uint32_t>(word.line);
    occurrence.column = word.column;
    occurrence.length = narrowed<std::uint16_t>(word.length);
    const char before = lastOf(word.before);
    const char next = firstOf(after());
    // A range is no member access: in "1..Last" the text before Last ends with "..".
    occurrence.member = before == '.' && !word.before.ends_with("..");
    occurrence.role = startsAssignment(after()) ? Role::Write : Role::Read;
    int declared = -1;
    Role role = Role::Declaration;
    // Keeps the character before the previous name, which the field rule needs, before it is
    // overwritten with this one's.
    const char previousBefore = previousBefore_;
    previousBefore_ = before;

    if (pending_ == Pending::Module) {
      pending_ = Pending::None;
      if (!occurrence.member && next == '.' && moduleKind_ == EntityKind::Unit) {
        pending_ = Pending::Module;  // a dotted unit name
      } else {
        declared = declare(word, moduleKind_, -1);
        if (moduleKind_ == EntityKind::Unit) {
          isUnit_ = true;
          // Set by hand, because declare ran before isUnit_ was true.
          index_.entities.back().exported = true;
          index_.unitName = word.text;
        }
        // From here on, names outside any other scope have the module as their parent.
        root_ = declared;
      }
    } else if (pending_ == Pending::Heading) {
      if (next == '.' && !occurrence.member) {
        // Leaves pending_ as it is, so that in "procedure TFoo.Bar" the name Bar still completes
        // the heading, with TFOO as its qualifier.
        qualifiers_.push_back(word.text);
      } else if (next == '.' || (occurrence.member && next == '.')) {
        qualifiers_.push_back(word.text);
      } else {
        pending_ = Pending::None;
        int parent = scopeEntity();
        // The last qualifier names the owner. If the file declares no such type, or several, the
        // module stands in for it.
        if (!qualifiers_.empty()) parent = typeNamed(qualifiers_.back());
        if (parent == -1 && !qualifiers_.empty()) parent = root_;
        // In a unit's interface or a class a heading declares and has nothing to define, so the
        // search is left to the implementation.
        int defined = implementation_ && !headingInContainer_ ? definedRoutine(word, parent) : -1;
        // A unit's implementation defines what its interface declared.
        if (defined < 0 && implementation_ && isUnit_ && qualifiers_.empty() &&
            !headingInContainer_ && parent == root_) {
          defined = definedRoutine(word, root_);
        }
        // A second way for qualified names: the one method of that name among the type's entities,
        // even if it is no longer in forwards_.
        if (defined < 0 && !qualifiers_.empty()) defined = methodOf(parent, word.text);
        if (defined >= 0) {
          // The body shares the declaration's entity, so both places and all uses lead to one
          // entry.
          declared = defined;
          role = Role::Definition;
        } else {
          declared = declare(word, headingKind_, parent);
        }
        // Parameters and local names that follow get this routine as their parent. endHeading
        // removes the scope if no body follows.
        scopes_.push_back({declared, depth_, false, false});
      }
    } else if (pending_ == Pending::Property) {
      pending_ = Pending::None;
      declared = declare(word, EntityKind::Property, scopeEntity());
    } else if (heading_ && parens_ > 0) {
      // In "(a, b: Integer; var c: Real)" a follows "(", b follows "," and c follows VAR with
      // nothing between, so all three start a parameter; Integer follows ":" and does not.
      const bool starts = before == '(' || before == ';' || before == ',' ||
                          (word.before.empty() && (previous_ == "VAR" || previous_ == "CONST" ||
                                                   previous_ == "OUT" || previous_ == "CONSTREF"));
      if (!procedureType_ && starts && (next == ':' || next == ',' || next == ')' || next == ';') &&
          !startsAssignment(after()) && parens_ == 1) {
        declared = declare(word, EntityKind::Parameter, scopeEntity());
      }
    } else if (section_ == Section::Uses && parens_ == 0) {
      if (next != '.' && !occurrence.member) index_.uses.push_back(word.text);
    } else if (enumDepth_ > 0 && parens_ == enumDepth_ && (before == '(' || before == ',') &&
               (next == ',' || next == ')' || next == '=')) {
      declared = declare(word, EntityKind::EnumValue, lastType_ >= 0 ? lastType_ : scopeEntity());
    } else if (inContainer() && parens_ == 0 && (next == ':' || next == ',') &&
               !startsAssignment(after()) &&
               (before == ';' || before == ',' || before == ')' ||
                (word.before.empty() && !previous_.empty() &&
                 (reserved(previous_) || among(visibilityWords, previous_))))) {
      // In "A: X, Y" the name X stands after a colon, so Y after the comma belongs to the type and
      // is no field.
      if (before != ',' || previousBefore != ':') {
        declared = declare(word, EntityKind::Field, scopeEntity());
      }
    } else if ((section_ == Section::Var || section_ == Section::Const ||
                section_ == Section::Type) &&
               parens_ == 0 && !heading_ &&
               (next == ':' || next == '=' || next == ',' || next == '<') &&
               !startsAssignment(after()) &&
               (before == ';' || before == ',' || (word.before.empty() && reserved(previous_)))) {
      const EntityKind kind = section_ == Section::Var     ? EntityKind::Variable
                              : section_ == Section::Const ? EntityKind::Constant
                                                           : EntityKind::Type;
      declared = declare(word, kind, scopeEntity());
      // Remembered so that the record, class or enumeration that follows can take it as the parent
      // of its members.
      if (kind == EntityKind::Type) lastType_ = declared;
    } else if (section_ == Section::Label && parens_ == 0) {
      declared = declare(word, EntityKind::Label, scopeEntity());
    }

    if (declared >= 0) {
      occurrence.entity = declared;
      occurrence.role = role;
      // In the heading "TFoo.Bar" the name Bar follows a dot but is itself declared or defined
      // there, so it is no member access.
      occurrence.member = false;
    }
    index_.occurrences.push_back(occurrence);
    // Runs parallel to index_.occurrences, and link reads both with one index, so the two pushes
    // belong together. A routine's name gets the routine's own scope, since that was pushed above.
    occurrenceScopes_.push_back(scopeEntity());
  }

  // The type declared under the name, when the file declares one only.
  int typeNamed(const std::string& text) {
    int found = -1;
    for (std::size_t i = 0; i < index_.entities.size(); ++i) {
      const Entity& entity = index_.entities[i];
      if (entity.kind != EntityKind::Type || index_.keys[entity.name] != text) continue;
      // Two types of one name leave the owner open, so the result is the same as for none.
      if (found >= 0) return -1;
      found = static_cast<int>(i);
    }
    return found;
  }
  int methodOf(int type, const std::string& text) {
    if (type < 0) return -1;
    int found = -1;
    for (std::size_t i = 0; i < index_.entities.size(); ++i) {
      const Entity& entity = index_.entities[i];
      if (entity.parent != type || entity.kind != EntityKind::Routine ||
          index_.keys[entity.name] != text) {
        continue;
      }
      // Overloads cannot be told apart by name, so no method is chosen.
      if (found >= 0) return -1;
      found = static_cast<int>(i);
    }
    return found;
  }

  // Where an entity can be named without qualification: its parent's scope
  // (an enumeration's values in the scope of their type).
  int visibleIn(const Entity& entity) const {
    // With Red declared in TColor and TColor in a unit, Red is found from the unit's scope,
    // without its type's name.
    if (entity.kind == EntityKind::EnumValue && entity.parent >= 0) {
      return index_.entities[static_cast<std::size_t>(entity.parent)].parent;
    }
    return entity.parent;
  }

  // Positions are not compared, so a name also binds to a declaration further down.
  void link() {
    std::unordered_map<std::uint32_t, std::vector<int>> byName;
    for (std::size_t i = 0; i < index_.entities.size(); ++i) {
      byName[index_.entities[i].name].push_back(static_cast<int>(i));
    }
    for (std::size_t i = 0; i < index_.occurrences.size(); ++i) {
      Occurrence& occurrence = index_.occurrences[i];
      // Declarations and definitions were bound during the walk.
      if (occurrence.entity != Unresolved) continue;
      const auto found = byName.find(occurrence.name);
      if (found == byName.end()) continue;
      const std::vector<int>& candidates = found->second;
      if (occurrence.member) {
        // A member of something whose type the file does not follow: only a
        // name that is one member of one type in the file.
        int only = Unresolved;
        int count = 0;
        for (int candidate : candidates) {
          const Entity& entity = index_.entities[static_cast<std::size_t>(candidate)];
          const int parent = entity.parent;
          if (parent >= 0 &&
              index_.entities[static_cast<std::size_t>(parent)].kind == EntityKind::Type) {
            only = candidate;
            ++count;
          }
        }
        // Both counts must be one: a field that shares its name with a variable elsewhere in the
        // file stays unresolved.
        if (count == 1 && candidates.size() == 1) occurrence.entity = only;
        continue;
      }
      // Inner scopes first; two candidates in one scope leave it undecided.
      int scope = occurrenceScopes_[i];
      // Climbs from the occurrence's scope through the parents, for instance routine, unit, then
      // -1, where the module's own name is found. An ambiguous inner scope ends the climb, so an
      // outer entity is not chosen in its place.
      for (;;) {
        int only = Unresolved;
        int count = 0;
        for (int candidate : candidates) {
          if (visibleIn(index_.entities[static_cast<std::size_t>(candidate)]) == scope) {
            only = candidate;
            ++count;
          }
        }
        if (count == 1) occurrence.entity = only;
        if (count > 0 || scope < 0) break;
        scope = index_.entities[static_cast<std::size_t>(scope)].parent;
      }
    }
  }

  FileIndex& index_;
  const std::vector<Word>& words_;
  const std::string& trailing_;
  std::size_t index_word_ = 0;
  std::unordered_map<std::string, std::uint32_t> keyIds_;
  std::vector<int> occurrenceScopes_;
  std::vector<Scope> scopes_;
  // Routines declared without a body and still waiting for one.
  std::vector<int> forwards_;
  std::vector<std::string> qualifiers_;
  // The previous word in capitals, or empty after a number or string.
  std::string previous_;
  Section section_ = Section::None;
  Pending pending_ = Pending::None;
  EntityKind moduleKind_ = EntityKind::Program;
  EntityKind headingKind_ = EntityKind::Routine;
  int root_ = -1;
  int lastType_ = -1;
  int parens_ = 0;
  // The parenthesis level at which enumeration values stand, or 0 outside an enumeration.
  int enumDepth_ = 0;
  int depth_ = 0;
  char previousBefore_ = '\0';
  // Starts true, so a text without a UNIT heading is read like a program, whose routines have
  // bodies.
  bool implementation_ = true;
  bool isUnit_ = false;
  bool heading_ = false;
  bool headingInContainer_ = false;
  bool procedureType_ = false;
  // True from the semicolon that ends a heading until a keyword or an ordinary name; directives
  // are looked for meanwhile.
  bool afterHeading_ = false;
  bool property_ = false;
};

// A descriptor that reads the text: the scanner reads descriptors, and an
// open document lives in memory only.
int textDescriptor(std::string_view text) {
  // An anonymous file in memory. The caller gets an open descriptor, or -1 if it could not be made
  // or filled.
  const int fd = memfd_create("kelda-document", MFD_CLOEXEC);
  if (fd < 0) return -1;
  // Writing leaves the offset at the end, so without the seek a reader would meet the end of input
  // at once.
  if (writeAll(fd, text.data(), text.size()) != 0 || lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// An include file's path as the include search found it, absolute and
// without "." and ".." steps, as a client names it.
std::string plainPath(const std::string& found) {
  std::error_code failure;
  // The form with an error code does not throw; on failure the path is normalised as found.
  // Normalising works on the text alone: "/src/a/../b.inc" becomes "/src/b.inc", and links on the
  // disk are not followed.
  const std::filesystem::path absolute = std::filesystem::absolute(found, failure);
  return (failure ? std::filesystem::path(found) : absolute).lexically_normal().string();
}

// The declaration reader's collector and the resolver's tap on one scan.
struct ResolvingCollector {
  static constexpr bool hearsSymbols = true;
  WordCollector& words;
  resolve::LexemeTap& lexemes;
  bool token(Token& token) {
    // The tap hears included files as well, while the word collector must not: its positions refer
    // to the lines of the source itself.
    lexemes.token(token);
    // The declaration reader reads the source's own text by its lines.
    return token.file != 0 || words.token(token);
  }
  bool end() { return words.end(); }
};

// Many resolver kinds fall together here; the exact one is kept in Entity::detail.
EntityKind serverKind(resolve::EntityKind kind) {
  using K = resolve::EntityKind;
  switch (kind) {
    case K::Program:
      return EntityKind::Program;
    case K::Unit:
      return EntityKind::Unit;
    case K::Type:
    case K::TypeParameter:
      return EntityKind::Type;
    case K::Constant:
    case K::TypedConstant:
    case K::ResourceString:
      return EntityKind::Constant;
    case K::EnumValue:
      return EntityKind::EnumValue;
    case K::Variable:
      return EntityKind::Variable;
    case K::Field:
      return EntityKind::Field;
    case K::Property:
      return EntityKind::Property;
    case K::Procedure:
    case K::Function:
    case K::Method:
    case K::Constructor:
    case K::Destructor:
    case K::Operator:
      return EntityKind::Routine;
    // A function's result stays out of the outline, as parameters do.
    case K::Parameter:
    case K::Result:
      return EntityKind::Parameter;
    case K::Label:
      return EntityKind::Label;
  }
  // Reached for a value outside the enumerators alone, since the switch returns for those it
  // lists.
  return EntityKind::Variable;
}

Role serverRole(resolve::Role role) {
  switch (role) {
    case resolve::Role::Declaration:
      return Role::Declaration;
    case resolve::Role::Definition:
      return Role::Definition;
    case resolve::Role::Write:
      return Role::Write;
    // Calls and plain references are told as reads; the index keeps no role of their own for them.
    case resolve::Role::Call:
    case resolve::Role::Read:
    case resolve::Role::Reference:
      return Role::Read;
  }
  return Role::Read;
}

using Place = std::pair<LineNumber, std::uint32_t>;

// Puts the resolver's entities and occurrences in place of the reader's; an
// entity the reader found in a unit's interface stays exported, and an
// enumeration value stands under its type in the outline, as the reader put
// it, though its scope is the type's.
void takeResolution(FileIndex& index, const resolve::LexemeList& lexemes,
                    const resolve::Resolution& resolution) {
  // The reader read the source alone: an entity of an include file is
  // exported where a unit's interface declares it at its outermost level.
  std::size_t implementation = lexemes.size();
  // Stays -1 unless the source is a unit with include files, the one case in which the boundary
  // found below is needed.
  int unit = -1;
  if (!index.unitName.empty() && index.files.size() > 1) {
    for (std::size_t i = 0; i < lexemes.size(); ++i) {
      const resolve::Lexeme& lexeme = lexemes[i];
      // Only a word in the source itself marks the boundary, and the first one is taken.
      if (lexeme.kind != resolve::LexKind::Name || lexemes.fileOf(i) != 0) continue;
      if (capitals(lexemes.text(lexeme)) == "IMPLEMENTATION") {
        implementation = i;
        break;
      }
    }
    for (std::size_t i = 0; i < resolution.entities.size(); ++i) {
      if (resolution.entities[i].kind == resolve::EntityKind::Unit) {
        unit = static_cast<int>(i);
        break;
      }
    }
  }
  std::vector<Place> exported;
  std::unordered_map<std::uint64_t, Place> enumTypes;
  const auto placeKey = [](LineNumber line, std::uint32_t column) {
    return (static_cast<std::uint64_t>(line) << 20) ^ column;
  };
  // Has to run before the vectors are replaced below, since it reads the analyzer's entities.
  for (const Entity& entity : index.entities) {
    if (entity.exported) exported.emplace_back(entity.line, entity.column);
    if (entity.kind == EntityKind::EnumValue && entity.parent >= 0) {
      const Entity& type = index.entities[static_cast<std::size_t>(entity.parent)];
      if (type.kind == EntityKind::Type) {
        enumTypes[placeKey(entity.line, entity.column)] = {type.line, type.column};
      }
    }
  }
  // Sorted for the binary search that marks exported entities further down.
  std::sort(exported.begin(), exported.end());
  std::unordered_map<std::uint64_t, int> typeAt;
  // An entity stands where its name is declared; the resolver places some
  // where the compiler does (a type where its definition begins).
  std::vector<Place> named(resolution.entities.size());
  std::vector<std::uint32_t> declaredAt(resolution.entities.size(), 0);
  for (const resolve::Occurrence& occurrence : resolution.occurrences) {
    if (occurrence.entity < 0 || occurrence.role != resolve::Role::Declaration) continue;
    Place& place = named[static_cast<std::size_t>(occurrence.entity)];
    // Lines count from 1, so 0 means that no place is known yet and the first declaration wins.
    if (place.first == 0) {
      place = {occurrence.line, occurrence.column};
      declaredAt[static_cast<std::size_t>(occurrence.entity)] = occurrence.lexeme;
    }
  }
  // Fresh vectors, not cleared ones: the reader's may hold more room.
  index.keys = {};
  index.spellings = {};
  index.entities = {};
  index.occurrences = {};
  std::unordered_map<std::string, std::uint32_t> ids;
  const auto keyOf = [&](std::string_view spelling) {
    std::string key = capitals(spelling);
    const auto [found, added] = ids.try_emplace(key, static_cast<std::uint32_t>(index.keys.size()));
    if (added) index.keys.push_back(std::move(key));
    return found->second;
  };
  index.entities.reserve(resolution.entities.size());
  for (std::size_t i = 0; i < resolution.entities.size(); ++i) {
    const resolve::Entity& from = resolution.entities[i];
    Entity entity;
    entity.name = keyOf(from.name);
    entity.spelling = narrowed<std::uint32_t>(index.spellings.size());
    index.spellings += from.name;
    entity.kind = serverKind(from.kind);
    // Shifted by one so that 0 can mean that no exact kind is known; FileIndex::detail takes the
    // one off again.
    entity.detail = static_cast<std::uint8_t>(static_cast<int>(from.kind) + 1);
    // Copied unchanged: entities are appended in the resolver's order, one for one, so its indexes
    // hold here too.
    entity.parent = from.parent;
    const Place place = named[i].first != 0 ? named[i] : Place{from.line, from.column};
    entity.line = narrowed<std::uint32_t>(place.first);
    entity.column = place.second;
    entity.length = narrowed<std::uint16_t>(from.name.size());
    entity.file = narrowed<std::uint16_t>(from.source < 0 ? from.file : 0);
    if (entity.file == 0) {
      entity.exported = std::binary_search(exported.begin(), exported.end(), place);
      if (entity.kind == EntityKind::Type)
        typeAt[placeKey(place.first, place.second)] = static_cast<int>(i);
    } else {
      // The test of unit comes first because -1 would otherwise match an entity that has no
      // parent.
      entity.exported = unit >= 0 && declaredAt[i] < implementation &&
                        (from.parent == unit || entity.kind == EntityKind::EnumValue);
    }
    index.entities.push_back(std::move(entity));
  }
  // A separate pass, so that typeAt is complete. It goes from the value's place to the place of
  // its type as the analyzer saw it, and from there to the type's new index; if either is missing,
  // the resolver's parent stays.
  for (Entity& entity : index.entities) {
    if (entity.kind != EntityKind::EnumValue || entity.file != 0) continue;
    const auto type = enumTypes.find(placeKey(entity.line, entity.column));
    if (type == enumTypes.end()) continue;
    const auto resolved = typeAt.find(placeKey(type->second.first, type->second.second));
    if (resolved != typeAt.end()) entity.parent = resolved->second;
  }
  index.occurrences.reserve(resolution.occurrences.size());
  std::vector<std::uint16_t> fileOf;
  fileOf.reserve(resolution.occurrences.size());
  std::vector<std::uint32_t> keyOfSpelling(lexemes.spellingCount(), 0);  // key + 1, 0 unknown
  for (const resolve::Occurrence& from : resolution.occurrences) {
    const resolve::Lexeme& lexeme = lexemes[from.lexeme];
    fileOf.push_back(narrowed<std::uint16_t>(lexemes.fileOf(from.lexeme)));
    Occurrence occurrence;
    // A spelling's key is found once, however often the spelling occurs.
    std::uint32_t& key = keyOfSpelling[lexeme.spelling];
    // Stored one higher than the key, since 0 marks a spelling not met yet and key 0 is a real
    // one.
    if (key == 0) key = keyOf(lexemes.text(lexeme)) + 1;
    occurrence.name = key - 1;
    occurrence.line = narrowed<std::uint32_t>(from.line);
    occurrence.column = from.column;
    occurrence.length = narrowed<std::uint16_t>(lexemes.text(lexeme).size());
    occurrence.role = serverRole(from.role);
    // External keeps its own mark; the other negative values become Unresolved.
    occurrence.entity = from.entity == resolve::External ? External
                        : from.entity < 0                ? Unresolved
                                                         : from.entity;
    // The first test keeps the look at the preceding lexeme from going below index 0.
    occurrence.member = from.lexeme > 0 &&
                        lexemes[from.lexeme - 1].kind == resolve::LexKind::Symbol &&
                        lexemes.text(from.lexeme - 1) == ".";
    index.occurrences.push_back(occurrence);
  }
  // The resolver tells them in the order read; by file, then as each file
  // runs, a stable sort keeps a file read twice in its order.
  std::vector<std::uint32_t> order(index.occurrences.size());
  // Positions are sorted instead of the occurrences, so that fileOf, which runs parallel to the
  // unsorted list, can still be read.
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const Occurrence& x = index.occurrences[a];
    const Occurrence& y = index.occurrences[b];
    if (fileOf[a] != fileOf[b]) return fileOf[a] < fileOf[b];
    return x.line != y.line ? x.line < y.line : x.column < y.column;
  });
  std::vector<Occurrence> sorted;
  sorted.reserve(order.size());
  index.fileStarts.assign(index.files.size() + 1, 0);
  for (const std::uint32_t at : order) {
    sorted.push_back(index.occurrences[at]);
    // Counts one place further on, which lets the sums below turn counts into starts: 3 and 2
    // occurrences give {0, 3, 2} and then {0, 3, 5}, so file 1 takes positions 3 to 4.
    if (fileOf[at] < index.files.size()) ++index.fileStarts[fileOf[at] + 1u];
  }
  for (std::size_t i = 1; i < index.fileStarts.size(); ++i) {
    index.fileStarts[i] += index.fileStarts[i - 1];
  }
  index.occurrences = std::move(sorted);
  index.keys.shrink_to_fit();
  index.resolved = true;
}

}  // namespace

// Expects capitals. The search leaves out the last entry, which is out of order, so a new word
// belongs in its sorted place ahead of it.
bool isReservedWord(std::string_view capitals) {
  if (capitals == "SPECIALIZE") return true;
  return std::binary_search(reservedWords.begin(), reservedWords.end() - 1, capitals);
}

std::string_view FileIndex::detail(const Entity& entity) const {
  // 0 stands for an entity the resolver did not supply.
  if (entity.detail == 0) return {};
  return resolve::kindName(static_cast<resolve::EntityKind>(entity.detail - 1));
}

// Compares the paths as text, so a path must be spelled as plainPath leaves it to match an include
// file.
int FileIndex::fileNumber(std::string_view path) const {
  const auto found = std::find(files.begin(), files.end(), path);
  return found == files.end() ? -1 : static_cast<int>(found - files.begin());
}

// The key must be in capitals, as the stored ones are.
int FileIndex::findKey(std::string_view key) const {
  const auto found = std::find(keys.begin(), keys.end(), key);
  return found == keys.end() ? -1 : static_cast<int>(found - keys.begin());
}

FileIndex indexSource(std::string_view text, const RunOptions& options, const std::string& path,
                      const IncludeOpener& opener) {
  FileIndex index;
  // Holds views into the text, which must stay in place for the whole call.
  const Lines lines(text);
  std::vector<Word> words;
  WordCollector collector(lines, words, index);
  LineReader input(textDescriptor(text));
  NoSourceListener listener;
  UnwatchedScan control;
  SourceReader reader(input, listener, control);
  if (options.dialect != Dialect::FPC) {
    scanSource(reader, collector, options);
    // Runs after the scan, because trailing() is filled when the input ends.
    Analyzer(index, words, collector.trailing()).run();
    // One file, whose occurrences run from 0 to the end.
    index.fileStarts = {0, static_cast<std::uint32_t>(index.occurrences.size())};
    return index;
  }
  const IncludeFinder finder(options.includePaths);
  SourceMap map(path);
  // Includes are followed only if the options ask for it and the source has a path.
  const bool following = options.followIncludes && !path.empty();
  if (following) {
    reader.followIncludes(finder, map, path);
    if (opener) {
      reader.openIncludesWith([&opener](const std::string& found) {
        const std::optional<std::string> given = opener(plainPath(found));
        // An include the opener has no text for gives -1 in place of a descriptor.
        return given ? textDescriptor(*given) : -1;
      });
    }
  }
  resolve::LexemeList lexemes;
  resolve::LexemeTap tap(lexemes);
  ResolvingCollector both{collector, tap};
  scanSource(reader, both, options);
  Analyzer(index, words, collector.trailing()).run();
  // Starts at 1, since number 0 is the source itself. The list must be complete before
  // takeResolution, which sizes fileStarts by it.
  for (FileNumber file = 1; file < map.fileCount(); ++file) {
    index.files.push_back(plainPath(map.fileName(file)));
  }
  // What the include search could not follow stands on its directive's line.
  for (const DirectiveWarning& warning : reader.warnings()) {
    if (!std::string_view(warning.text).starts_with("include file")) continue;
    const auto line = narrowed<std::uint32_t>(warning.line);
    // The whole line is marked in the source; an include file's lines are not at hand here, so its
    // length is 0.
    const std::uint32_t length =
        warning.fileNumber == 0 ? narrowed<std::uint32_t>(lines.line(line).size()) : 0;
    index.diagnostics.push_back(
        {narrowed<std::uint16_t>(warning.fileNumber), line, 1, length, warning.text});
  }
  // Comes last, because it reads what the analyzer found before replacing it.
  takeResolution(index, lexemes, resolve::resolveNames(lexemes));
  return index;
}

FileIndex indexSource(std::string_view text, Dialect dialect) {
  RunOptions options;
  options.dialect = dialect;
  return indexSource(text, options);
}

}  // namespace kelda::server
