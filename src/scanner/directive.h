#pragma once
// A compiler directive of Free Pascal read from its text, as the compiler
// reads it: the name in any letter case, then its argument.
#include <string>
#include <string_view>

namespace kelda {

enum class DirectiveKind {
  NotDirective,  // no "$" right after the comment's opening
  Define,
  Undef,
  IfDef,
  IfNDef,
  IfOpt,
  If,
  ElseIf,
  Else,
  EndIf,
  IfEnd,
  Mode,
  ModeSwitch,
  Include,    // {$I name}, {$INCLUDE name}: a file
  TextMacro,  // {$I %NAME%}: a text the compiler puts in, no file
  Switches,   // one-letter switches such as {$I-}, {$R+,Q-}, {$H+}
  Other,
};

struct Directive {
  DirectiveKind kind = DirectiveKind::NotDirective;
  std::string name;      // the directive's word in capitals ("IFDEF", "I")
  std::string argument;  // what follows, blanks around it passed over
};

// Reads text from its "$" up to (not including) the comment's close. The
// argument of an include is the file name with its quotes removed; of a
// conditional, the symbol or expression as written.
Directive parseDirective(std::string_view text);

// The symbol a DEFINE, UNDEF, IFDEF or IFNDEF names, in capitals; a DEFINE's
// value after ":=" is left out. Empty when the argument starts with no name.
std::string directiveSymbol(std::string_view argument);

// The value a DEFINE gives after ":=", blanks around it removed; empty when
// there is none.
std::string_view defineValue(std::string_view argument);

}  // namespace kelda
