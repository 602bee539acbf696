/*
 * Works out whether the condition of a conditional directive holds, given the symbols defined so
 * far. evaluateCondition runs an Evaluator over the text: a recursive descent in which comparison
 * calls additive, additive calls term and term calls factor, each taking the operators of its own
 * level. They share one token of lookahead, which advance replaces, so a token's text must be used
 * or copied before the next advance. Results travel up as a Value, whose Unknown and Error kinds
 * stand for what only compiling could tell and for what makes no sense.
 */
#include "scanner/directive_expression.h"

#include <cstdint>
#include <optional>

#include "scanner/predefined_symbols.h"
#include "system/ascii_text.h"

namespace kelda {

void MacroTable::define(std::string_view name, std::string_view value) {
  // A second define of a name replaces its value. Names are kept as given, while the evaluator
  // asks for them in capitals, so they have to be stored in capitals to be found.
  symbols_.insert_or_assign(std::string(name), std::string(value));
}
void MacroTable::undefine(std::string_view name) {
  symbols_.erase(std::string(name));
}
bool MacroTable::defined(std::string_view name) const {
  return symbols_.contains(std::string(name));
}
const std::string* MacroTable::value(std::string_view name) const {
  const auto found = symbols_.find(std::string(name));
  // Null means the name is not defined; an empty string means it is defined without a value. The
  // pointer leads into the table, so it must not be used after the name is undefined.
  return found == symbols_.end() ? nullptr : &found->second;
}

namespace {

bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isBlank(char c) {
  return c == ' ' || (c >= 9 && c <= 13);
}

// An integer in the compiler's notations, or nothing.
std::optional<std::int64_t> integer(std::string_view text) {
  int base = 10;
  if (!text.empty() && (text[0] == '$' || text[0] == '%' || text[0] == '&')) {
    // The prefix picks the base: $1F is 31, %101 is 5 and &17 is 15.
    base = text[0] == '$' ? 16 : text[0] == '%' ? 2 : 8;
    text.remove_prefix(1);
  } else if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    const bool negative = text[0] == '-';
    const auto magnitude = integer(text.substr(1));
    // A digit must follow the sign directly, so -5 is read but --5 and -$10 are not. Number tokens
    // never start with a sign; this branch serves the values of macros.
    if (!magnitude || text.size() < 2 || !isDigit(text[1])) return std::nullopt;
    return negative ? -*magnitude : *magnitude;
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    int digit = 0;
    if (isDigit(c)) {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return std::nullopt;
    }
    // Letters pass as digits up to here, so this is what refuses 12A in base 10 or %12 in base 2.
    if (digit >= base) return std::nullopt;
    // Tested before multiplying, since an unsigned product would wrap unnoticed. With base 10 and
    // digit 6 the largest value let through is (UINT64_MAX - 6) / 10.
    if (value >
        (UINT64_MAX - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base)) {
      return std::nullopt;
    }
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
  }
  // Values above INT64_MAX keep their bits and turn negative: $FFFFFFFFFFFFFFFF is -1.
  return static_cast<std::int64_t>(value);
}

// The outcome of a part of the expression. Unknown is well formed but undecidable here and may
// still be outweighed by a known truth; Error spoils whatever it is combined with. A Value made
// without a kind is an Error.
struct Value {
  enum Kind { Bool, Int, Text, Unknown, Error } kind = Error;
  std::int64_t number = 0;  // a Bool's truth or an Int
  std::string text;

  static Value boolean(bool truth) { return {Bool, truth ? 1 : 0, {}}; }
  static Value whole(std::int64_t number) { return {Int, number, {}}; }
  static Value string(std::string text) { return {Text, 0, std::move(text)}; }
  static Value unknown() { return {Unknown, 0, {}}; }
  static Value error() { return {Error, 0, {}}; }
};

// Bad is a string whose closing quote is missing; no rule accepts it, so the condition ends up
// malformed.
enum class TokenType { End, Name, Number, String, Symbol, Bad };

// Parses and evaluates in one pass, for a single run. It holds a view of the text and a reference
// to the table, so both must outlive it. Each rule starts with its first token already loaded and
// leaves the token after its last one loaded.
class Evaluator {
 public:
  Evaluator(std::string_view text, const MacroTable& macros) : text_(text), macros_(macros) {
    advance();
  }

  Value run() {
    Value value = comparison();
    // Anything left over is an error. As comparison takes one operator only, 1 = 2 = 3 stops at
    // the second sign and ends here.
    if (type_ != TokenType::End) return Value::error();
    return value;
  }

 private:
  void advance() {
    while (at_ < text_.size() && isBlank(text_[at_])) ++at_;
    token_.clear();
    if (at_ >= text_.size()) {
      type_ = TokenType::End;
      return;
    }
    const char c = text_[at_];
    const std::size_t start = at_;
    if (isLetter(c)) {
      while (at_ < text_.size() && (isLetter(text_[at_]) || isDigit(text_[at_]))) {
        // Names are capitalised as they are read, which lets keywords and symbols match in any
        // letter case.
        token_ += asciiCapital(text_[at_++]);
      }
      type_ = TokenType::Name;
    } else if (isDigit(c) || ((c == '$' || c == '%' || c == '&') && at_ + 1 < text_.size() &&
                              (isDigit(text_[at_ + 1]) || isLetter(text_[at_ + 1])))) {
      // Letters are taken along with digits, so 12abc is one token that integer refuses, not a
      // number followed by a name.
      ++at_;
      while (at_ < text_.size() && (isDigit(text_[at_]) || isLetter(text_[at_]))) ++at_;
      token_ = std::string(text_.substr(start, at_ - start));
      type_ = TokenType::Number;
    } else if (c == '\'') {
      // Stays Bad unless the closing quote is met. A doubled quote stands for one: 'it''s' gives
      // it's.
      type_ = TokenType::Bad;
      for (++at_; at_ < text_.size(); ++at_) {
        if (text_[at_] != '\'') {
          token_ += text_[at_];
        } else if (at_ + 1 < text_.size() && text_[at_ + 1] == '\'') {
          token_ += '\'';
          ++at_;
        } else {
          ++at_;
          type_ = TokenType::String;
          break;
        }
      }
    } else {
      ++at_;
      token_ = std::string(1, c);
      if (at_ < text_.size()) {
        const std::string pair = token_ + text_[at_];
        // Two characters are joined only for these three operators. Any other character becomes a
        // symbol of its own, even one that no rule knows.
        if (pair == "<>" || pair == "<=" || pair == ">=") {
          token_ = pair;
          ++at_;
        }
      }
      type_ = TokenType::Symbol;
    }
  }

  bool isSymbol(std::string_view symbol) const {
    return type_ == TokenType::Symbol && token_ == symbol;
  }
  bool isWord(std::string_view word) const { return type_ == TokenType::Name && token_ == word; }

  // Comparison binds loosest, as in Pascal: 1 = 1 and 2 = 2 is read as 1 = (1 and 2) with = 2 left
  // over, and is malformed. Parentheses around each comparison avoid this.
  Value comparison() {
    Value left = additive();
    for (std::string_view op : {"=", "<>", "<", ">", "<=", ">="}) {
      if (!isSymbol(op)) continue;
      const std::string taken = token_;
      advance();
      return compare(taken, left, additive());
    }
    return left;
  }

  static Value compare(std::string_view op, const Value& left, const Value& right) {
    if (left.kind == Value::Error || right.kind == Value::Error) return Value::error();
    if (left.kind == Value::Unknown || right.kind == Value::Unknown) return Value::unknown();
    int order = 0;
    if (left.kind == Value::Text && right.kind == Value::Text) {
      // Texts compare by character code, so letter case counts.
      order = left.text.compare(right.text);
    } else if (left.kind == right.kind && left.kind != Value::Text) {
      // False is held as 0 and true as 1, so false orders before true. A truth and an integer do
      // not compare.
      order = left.number < right.number ? -1 : left.number > right.number ? 1 : 0;
    } else {
      return Value::error();
    }
    if (op == "=") return Value::boolean(order == 0);
    if (op == "<>") return Value::boolean(order != 0);
    if (op == "<") return Value::boolean(order < 0);
    if (op == ">") return Value::boolean(order > 0);
    if (op == "<=") return Value::boolean(order <= 0);
    return Value::boolean(order >= 0);
  }

  Value additive() {
    Value left = term();
    for (;;) {
      if (isWord("OR") || isWord("XOR")) {
        const bool either = token_ == "OR";
        advance();
        // The result becomes the left operand of the next round, so operators of this level group
        // from the left: 10 - 3 - 2 is 5.
        left = logical(left, term(), either ? '|' : '^');
      } else if (isSymbol("+") || isSymbol("-")) {
        const char op = token_[0];
        advance();
        left = arithmetic(op, left, term());
      } else {
        return left;
      }
    }
  }

  Value term() {
    Value left = factor();
    for (;;) {
      if (isWord("AND")) {
        advance();
        left = logical(left, factor(), '&');
      } else if (isSymbol("*") || isWord("DIV") || isWord("MOD") || isWord("SHL") ||
                 isWord("SHR")) {
        const char op = token_ == "*"     ? '*'
                        : token_ == "DIV" ? '/'
                        : token_ == "MOD" ? '%'
                        : token_ == "SHL" ? '<'
                                          : '>';
        advance();
        left = arithmetic(op, left, factor());
      } else {
        return left;
      }
    }
  }

  // and, or, xor: of truths, or bit by bit of integers. A known operand can
  // decide an and or an or alone.
  static Value logical(const Value& left, const Value& right, char op) {
    // Both operands have been parsed by now, so an error on either side wins even where the other
    // would decide alone.
    if (left.kind == Value::Error || right.kind == Value::Error) return Value::error();
    for (const Value* known : {&left, &right}) {
      if (known->kind != Value::Bool) continue;
      // With X undefined, defined(X) and (Limit > 3) is false though Limit is unknown. Only truths
      // decide this way; an integer 0 beside an unknown leaves it unknown.
      if (op == '&' && known->number == 0) return Value::boolean(false);
      if (op == '|' && known->number == 1) return Value::boolean(true);
    }
    if (left.kind == Value::Unknown || right.kind == Value::Unknown) return Value::unknown();
    if (left.kind != right.kind || left.kind == Value::Text) return Value::error();
    const std::int64_t result = op == '&'   ? left.number & right.number
                                : op == '|' ? left.number | right.number
                                            : left.number ^ right.number;
    return left.kind == Value::Bool ? Value::boolean(result != 0) : Value::whole(result);
  }

  static Value arithmetic(char op, const Value& left, const Value& right) {
    if (left.kind == Value::Error || right.kind == Value::Error) return Value::error();
    if (left.kind == Value::Unknown || right.kind == Value::Unknown) return Value::unknown();
    if (op == '+' && left.kind == Value::Text && right.kind == Value::Text) {
      return Value::string(left.text + right.text);
    }
    if (left.kind != Value::Int || right.kind != Value::Int) return Value::error();
    // Sums, products and shifts are done unsigned, where overflow wraps; in signed integers it
    // would be undefined.
    const auto a = static_cast<std::uint64_t>(left.number);
    const auto b = static_cast<std::uint64_t>(right.number);
    switch (op) {
      case '+':
        return Value::whole(static_cast<std::int64_t>(a + b));
      case '-':
        return Value::whole(static_cast<std::int64_t>(a - b));
      case '*':
        return Value::whole(static_cast<std::int64_t>(a * b));
      case '<':
        return Value::whole(static_cast<std::int64_t>(b < 64 ? a << b : 0));
      case '>':
        // Zeros are shifted in from the top, so -1 shr 63 is 1. A negative count is huge as
        // unsigned and gives 0, as does 64 or more, which C++ leaves undefined for the shift
        // itself.
        return Value::whole(static_cast<std::int64_t>(b < 64 ? a >> b : 0));
      default:
        break;
    }
    // Both cases are undefined in C++, for the quotient and the remainder alike. Otherwise
    // division cuts toward zero: -7 div 2 is -3 and -7 mod 2 is -1.
    if (right.number == 0 || (left.number == INT64_MIN && right.number == -1)) {
      return Value::error();
    }
    return Value::whole(op == '/' ? left.number / right.number : left.number % right.number);
  }

  Value factor() {
    if (type_ == TokenType::Number) {
      const auto number = integer(token_);
      advance();
      return number ? Value::whole(*number) : Value::error();
    }
    if (type_ == TokenType::String) {
      Value value = Value::string(token_);
      advance();
      return value;
    }
    if (isSymbol("(")) {
      advance();
      Value inner = comparison();
      if (!isSymbol(")")) return Value::error();
      advance();
      return inner;
    }
    if (isSymbol("-")) {
      advance();
      // The sign takes just the next factor, so -2 * 3 is (-2) * 3. An unknown operand stays
      // unknown.
      return arithmetic('-', Value::whole(0), factor());
    }
    if (type_ != TokenType::Name) return Value::error();
    const std::string word = token_;
    advance();
    if (word == "NOT") {
      // NOT binds tighter than AND: not A and B is (not A) and B. Of an integer it flips the bits,
      // so not 5 is -6.
      const Value operand = factor();
      if (operand.kind == Value::Bool) return Value::boolean(operand.number == 0);
      if (operand.kind == Value::Int) return Value::whole(~operand.number);
      return operand.kind == Value::Unknown ? operand : Value::error();
    }
    if (word == "TRUE" || word == "FALSE") return Value::boolean(word == "TRUE");
    if (word == "DEFINED") {
      // The compiler complains of defined without parentheses, yet reads it.
      const bool parenthesized = isSymbol("(");
      if (parenthesized) advance();
      if (type_ != TokenType::Name) return Value::error();
      // The name is looked up itself and its value is never read, so a symbol without a value
      // counts too.
      const bool defined = macros_.defined(token_);
      advance();
      if (parenthesized) {
        if (!isSymbol(")")) return Value::error();
        advance();
      }
      return Value::boolean(defined);
    }
    if (word == "SIZEOF") {
      // A built-in type's size is the target's; anything else needs compiling.
      if (!isSymbol("(")) return Value::error();
      advance();
      if (type_ == TokenType::Name) {
        const std::optional<std::int64_t> size = builtinSize(token_);
        advance();
        if (size && isSymbol(")")) {
          advance();
          return Value::whole(*size);
        }
      }
      // The opening parenthesis is already taken, hence 1. The rest is passed over up to its
      // match, so the condition can be read on behind it.
      int depth = 1;
      while (depth > 0) {
        if (type_ == TokenType::End || type_ == TokenType::Bad) return Value::error();
        if (isSymbol("(")) ++depth;
        if (isSymbol(")")) --depth;
        advance();
      }
      return Value::unknown();
    }
    if (word == "DECLARED" || word == "HIGH" || word == "LOW" || word == "ORD") {
      if (!skipArgument()) return Value::error();
      return Value::unknown();
    }
    if (const std::string* macro = macros_.value(word)) {
      // A defined symbol without value cannot be compared.
      if (macro->empty()) return Value::error();
      // The value is taken as one number or else as text, not evaluated: a macro worth 1+2 is the
      // text 1+2, and comparing it with 3 is an error.
      if (const auto number = integer(*macro)) return Value::whole(*number);
      return Value::string(*macro);
    }
    // Perhaps a constant of the program, which only compiling knows.
    if (isSymbol("(") && !skipArgument()) return Value::error();
    return Value::unknown();
  }

  // The size of a built-in type on the target, if `name` is one.
  std::optional<std::int64_t> builtinSize(const std::string& name) const {
    for (const PredefinedValue& row : builtinTypeSizes) {
      if (row.name == name) return row.value;
    }
    return std::nullopt;
  }

  // A parenthesized argument, passed over.
  bool skipArgument() {
    if (!isSymbol("(")) return false;
    int depth = 0;
    // The first round counts the opening parenthesis, so the depth is 1 before it is tested.
    // Running out of text inside the argument gives false; otherwise the token after the matching
    // close is loaded.
    do {
      if (isSymbol("(")) ++depth;
      if (isSymbol(")")) --depth;
      if (type_ == TokenType::End || type_ == TokenType::Bad) return false;
      advance();
    } while (depth > 0);
    return true;
  }

  std::string_view text_;
  const MacroTable& macros_;
  // The position just after the current token, where the next advance starts.
  std::size_t at_ = 0;
  TokenType type_ = TokenType::End;
  // Capitals for a name, the contents without quotes for a string, the digits with their prefix
  // for a number; empty at the end.
  std::string token_;
};

}  // namespace

ConditionOutcome evaluateCondition(std::string_view expression, const MacroTable& macros) {
  const Value value = Evaluator(expression, macros).run();
  // Only a truth decides a condition. A bare number or text, as in a condition of just 1, falls to
  // the default and is malformed.
  switch (value.kind) {
    case Value::Bool:
      return value.number != 0 ? ConditionOutcome::True : ConditionOutcome::False;
    case Value::Unknown:
      return ConditionOutcome::Unknowable;
    default:
      return ConditionOutcome::Malformed;
  }
}

}  // namespace kelda
