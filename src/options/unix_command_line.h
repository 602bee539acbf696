#pragma once
// The Unix face's command line: GNU-style options (getopt_long) and file
// paths as the file system knows them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "options/output_formats.h"
#include "options/run_options.h"

namespace kelda {

// --jobs takes 0 to MaxJobsAccepted; more than MaxJobsAtOnce run as that many.
inline constexpr int MaxJobsAccepted = 1024;
inline constexpr int MaxJobsAtOnce = 32;

// The Unix face reads today's Pascal unless told otherwise; the PC face keeps
// the dialect of its design.
inline constexpr Dialect UnixDefaultDialect = Dialect::FPC;

// What a Unix command line asks for. The settings of RunOptions are kept
// apart from the record, because they go over those of the configuration
// file, which is read only once the command line has said whether to.
struct UnixCommandLine {
  enum class Action { Run, Help, Version };
  Action action = Action::Run;

  // Settings of RunOptions the command line names; unnamed ones stay unset.
  std::optional<bool> listSource, includeBuiltins, includeReserved, unreferencedOnly, printerMode,
      resolveNames;
  std::optional<std::int16_t> lineWidth, pageLength;
  std::optional<Dialect> dialect;
  std::optional<OutputFormat> format;
  std::optional<RunForm> streamForm;      // --format=jsonl, ctags or etags
  std::vector<std::string> finds;         // --find NAME, in the order given
  std::vector<std::string> roles;         // --role ROLE: declaration, write, read or call
  std::vector<std::string> includePaths;  // -I DIR, in the order given
  std::vector<std::string> unitPaths;     // --unit-path DIR, in the order given
  bool noIncludes = false;
  bool index = false;  // one cross-reference of all the run's files
  std::optional<std::size_t> compilerMode;
  std::optional<TextEncoding> encoding;
  std::vector<std::string> defines, undefines;

  std::vector<std::string> files;     // in the order given; "-" is standard input
  std::optional<std::string> output;  // the listing of the one file; "-" is standard output
  std::optional<std::string> outputDirectory;
  std::vector<std::string> excludes;  // globs of what a directory's walk leaves out
  int jobs = 1;                       // files asked to be run at once; 0: one per processor
  bool quiet = false;
  bool noWarnings = false;  // the scan's warnings are not written
  bool crlf = false;
  bool noConfig = false;
  bool binary = false;  // read a file that holds a NUL byte as any other

  // Whether the run makes one output for all its files.
  bool wholeRun() const { return index || streamForm.has_value() || !finds.empty(); }

  // Puts the named settings into the record.
  void applyTo(RunOptions& options) const;
  // Unsets every setting that applyTo puts into the record.
  void clearSettings();
};

// Parses argv[1] to argv[argc - 1] over `start`: what the command line gives
// goes over it, and lists (files, excludes) go on after its own. Returns false
// when the command line is refused, with the reason (without the program's
// name) in `error`.
bool parseUnixCommandLine(int argc, const char* const* argv, UnixCommandLine& line,
                          std::string& error, const UnixCommandLine& start = {});

// Applies the option of that whole long name (no "--", no shortening) with
// its value, or without one for a switch, as a line of the per-user
// configuration gives it. False, with the reason in `error`, for an unknown
// name, a missing or needless value, a refused value, or --help or --version.
bool applyNamedOption(std::string_view name, std::optional<std::string_view> value,
                      UnixCommandLine& line, std::string& error);

}  // namespace kelda
