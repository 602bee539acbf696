#pragma once
// The symbols a source's directives define, and the expressions of {$IF}
// and {$ELSEIF} evaluated over them as Free Pascal evaluates them.
#include <string>
#include <string_view>
#include <unordered_map>

namespace kelda {

// Defined symbols by name in capitals, each with the value a macro gives it
// (empty for none).
class MacroTable {
 public:
  void define(std::string_view name, std::string_view value = {});
  void undefine(std::string_view name);
  bool defined(std::string_view name) const;
  // The macro's value, nullptr when the symbol is not defined.
  const std::string* value(std::string_view name) const;

 private:
  std::unordered_map<std::string, std::string> symbols_;
};

enum class ConditionOutcome {
  True,
  False,
  // It depends on what only compiling tells (declared(), sizeof, a constant
  // of the program): taken as false.
  Unknowable,
  // The compiler refuses the expression (a syntax error, a type mismatch,
  // a symbol without value): false, as the compiler then skips.
  Malformed,
};

// The expression's outcome with defined(), not, and, or, xor, parentheses,
// + - * div mod shl shr, the comparisons = <> < > <= >=, integers ($hex,
// %binary, &octal), quoted strings, TRUE, FALSE and the macros' values.
ConditionOutcome evaluateCondition(std::string_view expression, const MacroTable& macros);

}  // namespace kelda
