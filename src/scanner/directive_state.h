#pragma once
// What the directives of one source file make of it, as Free Pascal reads
// it: which code is compiled, the defined symbols, the mode and its comment
// nesting. The lexer hands it each directive and each token of active code.
#include <bitset>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "options/compiler_modes.h"
#include "scanner/directive.h"
#include "scanner/directive_expression.h"
#include "symbols/source_map.h"

namespace kelda {

struct DirectiveWarning {
  std::string file;
  std::uint64_t line = 0;
  std::string text;
  // The file of the scan it was met in, for a warning whose name the caller
  // fills in from its source map.
  FileNumber fileNumber = 0;
};

class DirectiveState {
 public:
  // The predefined symbols of the compiler and those of the mode, then the
  // defines ("NAME" or "NAME:=VALUE") and the undefines of the options.
  DirectiveState(std::string file, const CompilerMode& mode,
                 std::span<const std::string> defines = {},
                 std::span<const std::string> undefines = {});

  // Acts on the directive text (from its "$" up to the comment's close) met
  // on line, and answers it read: an include is for the caller to follow,
  // and only where the code is active.
  Directive directive(std::string_view text, std::uint64_t line);

  // Each token of active code, in capitals ("PROGRAM", ";"): the compiler
  // takes {$MODE} and {$MODESWITCH} only before the first one after the
  // program's or library's heading or a unit's INTERFACE.
  void token(std::string_view capitals);

  // Whether token() still matters: the place for {$MODE} is not yet past.
  bool placingMode() const { return place_ != Place::Body; }

  // The file of the scan the next directives are read in (0 until told).
  void inFile(FileNumber file) { fileNumber_ = file; }

  // Warns of a comment still open at the end of the file, opened on line.
  void commentLeftOpen(std::uint64_t line);

  // Warns of the conditionals still open at the end of the file.
  void finish();

  // Whether the code at this point is compiled.
  bool active() const { return branches_.empty() || branches_.back().active; }
  // Whether code is left out by the innermost branch alone, so that a
  // directive ending that branch is read where code is compiled.
  bool leftOutByInnermost() const { return !active() && branches_.back().enclosingActive; }
  bool nestedComments() const { return nestedComments_; }
  const CompilerMode& mode() const { return *mode_; }
  const MacroTable& macros() const { return macros_; }
  const std::vector<DirectiveWarning>& warnings() const { return warnings_; }

 private:
  struct Branch {
    DirectiveKind opening;
    std::string argument;
    std::uint64_t line;
    FileNumber file;
    bool enclosingActive;  // the code around the conditional is compiled
    bool taken;            // one of its branches was compiled already
    bool active;
    bool elseSeen;
  };
  enum class Place { Start, ProgramHeading, UnitHeading, AfterHeading, Body };

  void open(DirectiveKind kind, std::string_view argument, std::uint64_t line, bool condition);
  bool condition(std::string_view expression, std::uint64_t line);
  bool switchIsSet(std::string_view argument, std::uint64_t line);
  void setSwitches(std::string_view argument);
  void setMode(const CompilerMode& mode);
  void modeSwitch(std::string_view argument, std::uint64_t line);
  bool globalAllowed(std::string_view name, std::uint64_t line);
  void warn(std::uint64_t line, std::string text, FileNumber file);
  void warn(std::uint64_t line, std::string text) { warn(line, std::move(text), fileNumber_); }

  std::string file_;
  FileNumber fileNumber_ = 0;
  const CompilerMode* mode_;
  bool nestedComments_;
  MacroTable macros_;
  std::bitset<26> switches_;
  std::vector<Branch> branches_;
  std::vector<DirectiveWarning> warnings_;
  Place place_ = Place::Start;
  bool modeTaken_ = false;  // the compiler allows one {$MODE} a file
  bool unknowableWarned_ = false;
};

}  // namespace kelda
