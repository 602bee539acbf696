/*
 * Splits the text of a compiler directive into a capitalised name, a kind and an argument, working
 * on the given text alone and keeping no state between calls. parseDirective takes the word after
 * the dollar sign, settles one-letter switches first, then looks the word up in a table and cuts
 * the argument to suit the kind. directiveSymbol and defineValue take an argument further apart,
 * into the name it starts with and the value after ":=".
 */
#include "scanner/directive.h"

#include <array>

#include "system/ascii_text.h"

namespace kelda {

namespace {

bool isBlank(char c) {
  return c == ' ' || (c >= 9 && c <= 13);
}
bool isWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

struct NamedKind {
  std::string_view name;
  DirectiveKind kind;
};
constexpr std::array<NamedKind, 14> namedKinds{{
    {"DEFINE", DirectiveKind::Define},
    {"UNDEF", DirectiveKind::Undef},
    {"IFDEF", DirectiveKind::IfDef},
    {"IFNDEF", DirectiveKind::IfNDef},
    {"IFOPT", DirectiveKind::IfOpt},
    {"IF", DirectiveKind::If},
    {"ELSEIF", DirectiveKind::ElseIf},
    {"ELSE", DirectiveKind::Else},
    {"ENDIF", DirectiveKind::EndIf},
    {"IFEND", DirectiveKind::IfEnd},
    {"MODE", DirectiveKind::Mode},
    {"MODESWITCH", DirectiveKind::ModeSwitch},
    {"I", DirectiveKind::Include},
    {"INCLUDE", DirectiveKind::Include},
}};

// The file name of an include: quoted, it may hold blanks; bare, it ends at
// the first blank.
std::string includeName(std::string_view argument) {
  if (!argument.empty() && argument.front() == '\'') {
    const std::size_t close = argument.find('\'', 1);
    // Without a closing quote the rest of the argument is the name. For 'a b.inc' the close is
    // found at 8, so 7 characters are taken from position 1.
    return std::string(argument.substr(1, close == std::string_view::npos ? close : close - 1));
  }
  std::size_t end = 0;
  while (end < argument.size() && !isBlank(argument[end])) ++end;
  return std::string(argument.substr(0, end));
}

}  // namespace

Directive parseDirective(std::string_view text) {
  Directive directive;
  if (text.empty() || text.front() != '$') return directive;
  std::size_t at = 1;
  while (at < text.size() && isWordChar(text[at])) ++at;
  // A blank or a sign right after the dollar sign leaves no name, and the kind stays NotDirective.
  if (at == 1) return directive;
  // Taken whole and capitalised in place: no growth a letter at a time.
  directive.name.assign(text.substr(1, at - 1));
  for (char& c : directive.name) c = asciiCapital(c);
  const std::string_view rest = text.substr(at);
  directive.kind = DirectiveKind::Other;
  // A letter followed by "+" or "-" is a switch, "I" too: {$I-}, {$R+,Q-}.
  if (directive.name.size() == 1 && !rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    directive.kind = DirectiveKind::Switches;
    directive.argument = std::string(trimmed(text.substr(1)));
    return directive;
  }
  const std::string_view argument = trimmed(rest);
  for (const NamedKind& row : namedKinds) {
    if (row.name == directive.name) {
      directive.kind = row.kind;
      break;
    }
  }
  if (directive.kind == DirectiveKind::Include) {
    if (!argument.empty() && argument.front() == '%') {
      // The percent signs stay in the argument: $I %DATE% gives %DATE%.
      directive.kind = DirectiveKind::TextMacro;
    } else {
      directive.argument = includeName(argument);
      // {$I} with nothing to include names no file.
      if (directive.argument.empty()) directive.kind = DirectiveKind::Other;
      return directive;
    }
  }
  directive.argument = std::string(argument);
  return directive;
}

std::string directiveSymbol(std::string_view argument) {
  const std::string_view text = trimmed(argument);
  std::size_t length = 0;
  while (length < text.size() && isWordChar(text[length])) ++length;
  // Stops at the first character that no name holds, so foo:=3 gives FOO.
  std::string symbol(text.substr(0, length));
  for (char& c : symbol) c = asciiCapital(c);
  // A name does not begin with a digit.
  if (!symbol.empty() && symbol.front() >= '0' && symbol.front() <= '9') symbol.clear();
  return symbol;
}

std::string_view defineValue(std::string_view argument) {
  const std::size_t assign = argument.find(":=");
  if (assign == std::string_view::npos) return {};
  // The result is a view into the caller's text and lives no longer than it.
  return trimmed(argument.substr(assign + 2));
}

}  // namespace kelda
