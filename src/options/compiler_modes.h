#pragma once
// The compiler modes of Free Pascal, as its -M option and {$MODE} know them:
// one row a mode, with what the reading of a source depends on.
#include <array>
#include <string_view>

namespace kelda {

// Which string type a mode takes by default; it decides UNICODE and
// FPC_UNICODESTRINGS.
enum class DefaultString { Short, Ansi, Unicode };

struct CompilerMode {
  std::string_view name;    // as {$MODE} and --mode spell it, in capitals
  bool nestedComments;      // comments of one kind nest
  std::string_view symbol;  // the mode's own symbol; empty for none
  DefaultString strings;
  std::string_view switchesOn;  // the one-letter switches on at the start ({$IFOPT})
  bool ifOpt;                   // whether {$IFOPT} is a directive in the mode
  // Reads as Delphi does where Free Pascal 3.2 does not: UTF-8 letters in
  // names, "_" between the digits of a number, ''' multi-line strings.
  bool delphiText;
};

inline constexpr std::array<CompilerMode, 7> compilerModes{{
    {"FPC", true, "", DefaultString::Short, "GIJXZ", true, false},
    {"OBJFPC", true, "FPC_OBJFPC", DefaultString::Short, "GIJXZ", true, false},
    {"DELPHI", false, "FPC_DELPHI", DefaultString::Ansi, "GHIJVX", true, true},
    {"DELPHIUNICODE", false, "FPC_DELPHI", DefaultString::Unicode, "GHIJVX", true, true},
    {"TP", false, "FPC_TP", DefaultString::Short, "GIJVX", true, false},
    {"MACPAS", false, "FPC_MACPAS", DefaultString::Short, "GIJXZ", false, false},
    {"ISO", false, "FPC_ISO", DefaultString::Short, "GIJXZ", true, false},
}};
static_assert(compilerModes[0].name == "FPC" && compilerModes[0].symbol.empty(),
              "the first row is the compiler's default mode");

// The mode of that name (capitals), or nullptr. {$MODE DEFAULT} is FPC.
constexpr const CompilerMode* findCompilerMode(std::string_view name) {
  if (name == "DEFAULT") return &compilerModes[0];
  for (const CompilerMode& mode : compilerModes) {
    if (mode.name == name) return &mode;
  }
  return nullptr;
}
static_assert(findCompilerMode("DEFAULT") == findCompilerMode("FPC"));

}  // namespace kelda
