/*
 * Cuts source text into names, numbers, strings and symbols, runs the resolver over them and words
 * its answers as strings a test can compare. lexemesOf makes one pass over the text, keeping the
 * line and the start of the line so that each lexeme gets its place. Resolved does both steps in
 * its constructor; after that its questions only read the stored occurrences, and describe gives
 * them one wording.
 */
#include "resolve/lexeme_rig.h"

#include <cctype>

#include "resolve/resolver.h"
#include "system/ascii_text.h"

namespace kelda::resolve::testing {

namespace {

bool nameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

}  // namespace

LexemeList lexemesOf(std::string_view source) {
  LexemeList list;
  LineNumber line = 1;
  std::size_t lineStart = 0;
  std::size_t i = 0;
  // Reads lineStart by reference, so it is right only once the newlines before the place have been
  // counted.
  const auto column = [&](std::size_t at) { return at - lineStart + 1; };
  while (i < source.size()) {
    const char c = source[i];
    if (c == '\n') {
      ++line;
      lineStart = ++i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // Steps through the comment byte by byte to count the newlines in it, or the places of later
    // lexemes would be wrong. An unclosed comment runs to the end of the source.
    const auto skipComment = [&](std::string_view close) {
      const std::size_t end = source.find(close, i);
      const std::size_t stop = end == std::string_view::npos ? source.size() : end + close.size();
      for (; i < stop; ++i) {
        if (source[i] == '\n') {
          ++line;
          lineStart = i + 1;
        }
      }
    };
    if (c == '{') {
      skipComment("}");
      continue;
    }
    if (source.substr(i, 2) == "(*") {
      skipComment("*)");
      continue;
    }
    if (source.substr(i, 2) == "//") {
      while (i < source.size() && source[i] != '\n') ++i;
      continue;
    }
    const std::size_t begin = i;
    // An "&" escapes only a name right after it. The lexeme leaves the "&" out and takes the
    // column of the letter: "&Begin" at column 5 gives Begin at column 6.
    const bool escaped =
        c == '&' && i + 1 < source.size() &&
        (std::isalpha(static_cast<unsigned char>(source[i + 1])) != 0 || source[i + 1] == '_');
    if (escaped || std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_') {
      const std::size_t start = escaped ? i + 1 : i;
      i = start;
      while (i < source.size() && nameChar(source[i])) ++i;
      list.add(LexKind::Name, source.substr(start, i - start), line, column(start), escaped);
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '$' || c == '#' ||
        (c == '%' && i + 1 < source.size() && (source[i + 1] == '0' || source[i + 1] == '1'))) {
      ++i;
      // A dot belongs to the number unless another dot follows, so "1..2" gives "1", ".." and "2".
      // Allowing "$" here keeps "#$0D" whole.
      while (i < source.size() &&
             (std::isxdigit(static_cast<unsigned char>(source[i])) != 0 || source[i] == '$' ||
              (source[i] == '.' && i + 1 < source.size() && source[i + 1] != '.'))) {
        ++i;
      }
      list.add(LexKind::Number, source.substr(begin, i - begin), line, column(begin));
      continue;
    }
    if (c == '\'') {
      ++i;
      while (i < source.size() && source[i] != '\n') {
        if (source[i] == '\'') {
          // A doubled quote is part of the string: 'it''s' is one lexeme, its quotes kept. A
          // string left open ends before the newline, which the main loop then counts.
          if (i + 1 < source.size() && source[i + 1] == '\'') {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      list.add(LexKind::String, source.substr(begin, i - begin), line, column(begin));
      continue;
    }
    static constexpr std::string_view pairs[] = {
        ":=", "..", "<=", ">=", "<>", "+=", "-=", "*=", "/=", "**", "><", "@@"};
    std::size_t length = 1;
    for (std::string_view pair : pairs) {
      if (source.substr(i, 2) == pair) length = 2;
    }
    list.add(LexKind::Symbol, source.substr(i, length), line, column(i));
    i += length;
  }
  return list;
}

// resolution_ is built from lexemes_, so lexemes_ must stay declared first in the class.
Resolved::Resolved(std::string_view source, UsedUnits* units)
    : lexemes_(lexemesOf(source)), resolution_(resolveNames(lexemes_, units)) {}

std::string Resolved::describe(const Occurrence& occurrence) const {
  std::string text;
  // These two values name no entity and must be told apart before the number is used as an index.
  if (occurrence.entity == Unresolved) {
    text = "unresolved";
  } else if (occurrence.entity == External) {
    text = "external";
  } else {
    const Entity& e = resolution_.entities[static_cast<std::size_t>(occurrence.entity)];
    text = std::string(kindName(e.kind)) + " " + resolution_.qualifiedName(occurrence.entity);
  }
  text += " " + std::string(roleName(occurrence.role));
  if (occurrence.entity >= 0) {
    const Entity& e = resolution_.entities[static_cast<std::size_t>(occurrence.entity)];
    if (e.source >= 0) {
      text += " (" + resolution_.sources[static_cast<std::size_t>(e.source)] + ":" +
              std::to_string(e.line) + ")";
    }
  }
  return text;
}

std::string Resolved::at(int line, std::string_view name, int nth) const {
  std::string wanted(name);
  capitalise(wanted);
  for (const Occurrence& o : resolution_.occurrences) {
    if (o.line != line) continue;
    std::string text(lexemes_.text(o.lexeme));
    capitalise(text);
    // nth falls only on a match, so with nth 2 the first match leaves 1 and the second reaches 0.
    if (text == wanted && --nth == 0) return describe(o);
  }
  return "no occurrence";
}

std::string Resolved::all() const {
  std::string text;
  for (const Occurrence& o : resolution_.occurrences) {
    text += std::to_string(o.line) + ":" + std::to_string(o.column) + " " +
            std::string(lexemes_.text(o.lexeme)) + " " + describe(o) + "\n";
  }
  return text;
}

}  // namespace kelda::resolve::testing
