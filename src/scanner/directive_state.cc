/*
 * Keeps a stack of open conditionals and reads each directive against it. Conditionals push,
 * change or pop a branch even in code left out, so that nesting stays matched; the other
 * directives act only where the innermost branch is active. Conditions are judged by the macros
 * and switches as earlier directives left them. The tokens of active code must be handed over in
 * step with the directives, since they decide whether a mode change is still accepted. finish()
 * comes last and turns the branches still open into warnings.
 */
#include "scanner/directive_state.h"

#include <cctype>
#include <utility>

#include "scanner/predefined_symbols.h"
#include "system/ascii_text.h"

namespace kelda {

namespace {

std::string capitals(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = asciiCapital(c);
  return result;
}

// Branches are opened by four kinds only, so the default stands for {$IF}.
std::string_view openingName(DirectiveKind kind) {
  switch (kind) {
    case DirectiveKind::IfDef:
      return "IFDEF";
    case DirectiveKind::IfNDef:
      return "IFNDEF";
    case DirectiveKind::IfOpt:
      return "IFOPT";
    default:
      return "IF";
  }
}

}  // namespace

// Each step may override the one before, so the order counts: an option's define replaces a
// predefined value, and an undefine wins over both. The mode is kept by pointer and must outlive
// this object.
DirectiveState::DirectiveState(std::string file, const CompilerMode& mode,
                               std::span<const std::string> defines,
                               std::span<const std::string> undefines)
    : file_(std::move(file)), mode_(&mode), nestedComments_(mode.nestedComments) {
  for (const std::string_view symbol : predefinedSymbols) macros_.define(symbol);
  for (const PredefinedValue& row : predefinedValues) {
    macros_.define(row.name, std::to_string(row.value));
  }
  // Letters must be capitals A to Z, as bit 0 is A and bit 25 is Z; set() throws for a position
  // past the 26.
  for (const char letter : mode.switchesOn) switches_.set(static_cast<std::size_t>(letter - 'A'));
  if (!mode.symbol.empty()) macros_.define(mode.symbol);
  if (mode.strings == DefaultString::Unicode) {
    macros_.define("FPC_UNICODESTRINGS");
    macros_.define("UNICODE");
  }
  for (const std::string& define : defines) {
    const std::string symbol = directiveSymbol(define);
    if (!symbol.empty()) macros_.define(symbol, defineValue(define));
  }
  for (const std::string& undefine : undefines) macros_.undefine(directiveSymbol(undefine));
}

// The file is passed in because finish() reports a branch under the file that opened it, not the
// one being read.
void DirectiveState::warn(std::uint64_t line, std::string text, FileNumber file) {
  warnings_.push_back({file_, line, std::move(text), file});
}

Directive DirectiveState::directive(std::string_view text, std::uint64_t line) {
  Directive read = parseDirective(text);
  // {$IFOPT} is no directive in MacPas mode, and is passed over like any.
  if (read.kind == DirectiveKind::IfOpt && !mode_->ifOpt) read.kind = DirectiveKind::Other;
  const std::string_view argument = read.argument;
  switch (read.kind) {
    case DirectiveKind::IfDef:
    case DirectiveKind::IfNDef: {
      // Inside a branch left out, an IFNDEF is left out too, whatever it names.
      const bool defined = macros_.defined(directiveSymbol(argument));
      // For {$IFNDEF X} with X undefined, both sides of the comparison are false, so they are
      // equal and the branch is compiled. active() still speaks of the surrounding code, since
      // nothing is pushed yet.
      open(read.kind, argument, line, active() && defined == (read.kind == DirectiveKind::IfDef));
      return read;
    }
    case DirectiveKind::IfOpt:
      // Testing active() first keeps a bad argument in left-out code from giving a warning; {$IF}
      // below relies on the same order.
      open(read.kind, argument, line, active() && switchIsSet(argument, line));
      return read;
    case DirectiveKind::If:
      open(read.kind, argument, line, active() && condition(argument, line));
      return read;
    case DirectiveKind::ElseIf:
    case DirectiveKind::Else: {
      if (branches_.empty()) {
        warn(line, "{$" + read.name + "} without {$IF}");
        return read;
      }
      Branch& branch = branches_.back();
      if (branch.elseSeen) {
        warn(line, "{$" + read.name + "} after {$ELSE}");
        // Whatever follows a second {$ELSE} is left out until the conditional closes, as elseSeen
        // stays set.
        branch.active = false;
        return read;
      }
      bool compiled = false;
      // The condition is evaluated only if it can matter: after a compiled branch, a malformed
      // {$ELSEIF} goes unnoticed.
      if (branch.enclosingActive && !branch.taken) {
        compiled = read.kind == DirectiveKind::Else || condition(argument, line);
      }
      branch.active = compiled;
      // Once set, this stays set. With a false {$IF}, a true {$ELSEIF} and an {$ELSE}, it turns
      // true at the second, so the third is left out.
      branch.taken = branch.taken || compiled;
      branch.elseSeen = read.kind == DirectiveKind::Else;
      return read;
    }
    case DirectiveKind::EndIf:
    case DirectiveKind::IfEnd:
      // Either word closes the innermost conditional, whichever directive opened it.
      if (branches_.empty()) {
        warn(line, "{$" + read.name + "} without {$IF}");
      } else {
        branches_.pop_back();
      }
      return read;
    default:
      break;
  }
  if (!active()) return read;
  switch (read.kind) {
    case DirectiveKind::Define: {
      const std::string symbol = directiveSymbol(argument);
      if (!symbol.empty()) macros_.define(symbol, defineValue(argument));
      break;
    }
    case DirectiveKind::Undef:
      macros_.undefine(directiveSymbol(argument));
      break;
    case DirectiveKind::Switches:
      setSwitches(argument);
      break;
    case DirectiveKind::Mode:
      if (!globalAllowed("MODE", line)) break;
      if (modeTaken_) {
        warn(line, "a second {$MODE} is not allowed, ignored");
        break;
      }
      // Set before the name is looked up, so an unknown mode also uses up the one {$MODE} allowed.
      modeTaken_ = true;
      if (const CompilerMode* mode = findCompilerMode(directiveSymbol(argument))) {
        setMode(*mode);
      } else {
        warn(line, "unknown mode " + capitals(argument) + ", ignored");
      }
      break;
    case DirectiveKind::ModeSwitch:
      if (globalAllowed("MODESWITCH", line)) modeSwitch(argument, line);
      break;
    default:
      break;
  }
  return read;
}

// The new branch's enclosingActive is worked out before the push and so describes the code around
// it. The condition fills both taken and active, as the first branch counts as taken exactly when
// it is compiled.
void DirectiveState::open(DirectiveKind kind, std::string_view argument, std::uint64_t line,
                          bool condition) {
  branches_.push_back(
      {kind, std::string(argument), line, fileNumber_, active(), condition, condition, false});
}

bool DirectiveState::condition(std::string_view expression, std::uint64_t line) {
  switch (evaluateCondition(expression, macros_)) {
    case ConditionOutcome::True:
      return true;
    case ConditionOutcome::False:
      return false;
    case ConditionOutcome::Unknowable:
      if (!unknowableWarned_) {
        warn(line, "{$IF} depends on what only compiling knows; taken as false");
        // Told once per source, whereas a malformed expression is warned of each time.
        unknowableWarned_ = true;
      }
      return false;
    case ConditionOutcome::Malformed:
      warn(line, "{$IF} cannot be evaluated; taken as false");
      return false;
  }
  return false;
}

bool DirectiveState::switchIsSet(std::string_view argument, std::uint64_t line) {
  if (argument.size() < 2 ||
      !((argument[0] >= 'A' && argument[0] <= 'Z') || (argument[0] >= 'a' && argument[0] <= 'z')) ||
      (argument[1] != '+' && argument[1] != '-')) {
    warn(line, "{$IFOPT} wants a switch such as R+; taken as false");
    return false;
  }
  // For "R-" this tests bit 17; if R is off, false equals false below and the answer is true.
  const bool on = switches_.test(static_cast<std::size_t>(asciiCapital(argument[0]) - 'A'));
  return on == (argument[1] == '+');
}

void DirectiveState::setSwitches(std::string_view argument) {
  // "R+,Q-": letters each followed by its state, separated by commas.
  for (std::size_t at = 0; at + 1 < argument.size(); at += 3) {
    const char letter = asciiCapital(argument[at]);
    const char state = argument[at + 1];
    // Reading stops at the first ill-formed entry, and the switches set before it stay set.
    if (letter < 'A' || letter > 'Z' || (state != '+' && state != '-')) return;
    switches_.set(static_cast<std::size_t>(letter - 'A'), state == '+');
    // Without the comma the rest is dropped: "R+Q-" sets R and leaves Q alone.
    if (at + 2 < argument.size() && argument[at + 2] != ',') return;
  }
}

// Needs the old mode to remove its symbol, so mode_ is replaced only afterwards. Nesting is taken
// afresh from the new mode, which overrides an earlier {$MODESWITCH NESTEDCOMMENTS}.
void DirectiveState::setMode(const CompilerMode& mode) {
  if (!mode_->symbol.empty()) macros_.undefine(mode_->symbol);
  if (!mode.symbol.empty()) macros_.define(mode.symbol);
  // As the compiler does: a mode of ansistrings leaves the unicode symbols.
  if (mode.strings == DefaultString::Unicode) {
    macros_.define("FPC_UNICODESTRINGS");
    macros_.define("UNICODE");
  } else if (mode.strings == DefaultString::Short) {
    macros_.undefine("FPC_UNICODESTRINGS");
    macros_.undefine("UNICODE");
  }
  // H is on for ansistrings and unicode strings alike; the other switches keep their state.
  switches_.set('H' - 'A', mode.strings != DefaultString::Short);
  mode_ = &mode;
  nestedComments_ = mode.nestedComments;
}

void DirectiveState::modeSwitch(std::string_view argument, std::uint64_t line) {
  // The switch's name, then "+", "-", nothing, or after blanks ON or OFF; a
  // blank before a sign is refused.
  std::size_t at = 0;
  std::string name;
  while (at < argument.size() &&
         (std::isalnum(static_cast<unsigned char>(argument[at])) || argument[at] == '_')) {
    name += asciiCapital(argument[at++]);
  }
  // Other mode switches are passed over without a warning.
  if (name != "NESTEDCOMMENTS") return;
  std::string_view state = argument.substr(at);
  bool on = true;
  if (state == "+" || state.empty()) {
    on = true;
  } else if (state == "-") {
    on = false;
  } else {
    while (!state.empty() && state.front() == ' ') state.remove_prefix(1);
    // A sign after a blank ends up here as the word "+" or "-", which is neither ON nor OFF.
    const std::string word = capitals(state);
    if (word != "ON" && word != "OFF") {
      warn(line, "{$MODESWITCH NESTEDCOMMENTS} wants +, -, ON or OFF; ignored");
      return;
    }
    on = word == "ON";
  }
  nestedComments_ = on;
}

bool DirectiveState::globalAllowed(std::string_view name, std::uint64_t line) {
  if (place_ != Place::Body) return true;
  warn(line, "{$" + std::string(name) + "} after the first declaration is ignored");
  return false;
}

// The place only moves forward. "PROGRAM", "X", ";" leads to AfterHeading, where a mode is still
// accepted, and the next token ends that. A source without a heading reaches Body at its first
// token.
void DirectiveState::token(std::string_view word) {
  switch (place_) {
    case Place::Start:
      if (word == "PROGRAM" || word == "LIBRARY" || word == "PACKAGE") {
        place_ = Place::ProgramHeading;
      } else if (word == "UNIT") {
        place_ = Place::UnitHeading;
      } else {
        place_ = Place::Body;
      }
      break;
    case Place::ProgramHeading:
      if (word == ";") place_ = Place::AfterHeading;
      break;
    case Place::UnitHeading:
      // The semicolon after the unit's name does not count here; only INTERFACE ends the heading.
      if (word == "INTERFACE") place_ = Place::AfterHeading;
      break;
    case Place::AfterHeading:
      place_ = Place::Body;
      break;
    case Place::Body:
      break;
  }
}

void DirectiveState::commentLeftOpen(std::uint64_t line) {
  warn(line, "comment not closed before the end of the file");
}

void DirectiveState::finish() {
  for (const Branch& branch : branches_) {
    warn(branch.line,
         "{$" + std::string(openingName(branch.opening)) +
             (branch.argument.empty() ? "" : " " + branch.argument) + "} is not closed",
         branch.file);
  }
  // Emptied so that a second call would not repeat the warnings.
  branches_.clear();
}

}  // namespace kelda
