#pragma once
// Small FPC sources turned into the resolver's tokens, and the answers
// looked up by the text of a line, for the resolver's tests.
#include <string>
#include <string_view>

#include "resolve/lexeme.h"
#include "resolve/resolution.h"
#include "resolve/used_units.h"

namespace kelda::resolve::testing {

// Names, numbers, strings and whole operators of the source; comments of
// every kind left out.
LexemeList lexemesOf(std::string_view source);

// The source resolved, with ways to ask about its occurrences.
class Resolved {
 public:
  // With units, the used units' names resolve to their exported scopes; an
  // answer of an entity declared there ends "(SOURCE:LINE)".
  explicit Resolved(std::string_view source, UsedUnits* units = nullptr);

  // The occurrence of the nth (from 1) appearance of the word (in any
  // letter case) on the 1-based line: "kind qualified-name role", or
  // "unresolved role" / "external role".
  std::string at(int line, std::string_view name, int nth = 1) const;
  // Every occurrence's answer, one a line, in source order.
  std::string all() const;

  const Resolution& resolution() const { return resolution_; }
  const LexemeList& lexemes() const { return lexemes_; }

 private:
  std::string describe(const Occurrence& occurrence) const;
  LexemeList lexemes_;
  Resolution resolution_;
};

}  // namespace kelda::resolve::testing
