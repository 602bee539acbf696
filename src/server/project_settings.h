#pragma once
// The settings of a workspace: from a project file at its root, the client's
// initializationOptions and workspace/didChangeConfiguration, in that order,
// each over the one before.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "options/run_options.h"
#include "options/unix_command_line.h"

namespace kelda::server {

// The project file looked for at the workspace's root.
inline constexpr std::string_view ProjectFileName = "kelda.toml";

struct Settings {
  Dialect dialect = UnixDefaultDialect;
  std::string mode;  // a row of compilerModes, in small letters; empty: FPC's default
  std::vector<std::string> defines;       // NAME or NAME:=VALUE, as --define takes them
  std::vector<std::string> undefines;     // symbols the source starts without
  std::vector<std::string> includePaths;  // relative to the root unless absolute
  bool followIncludes = true;
  std::vector<std::string> unitPaths;
  std::vector<std::string> excludes;  // globs, as --exclude takes them
  int jobs = 0;                       // indexing threads; 0: one per processor

  bool operator==(const Settings&) const = default;
};

// Applies the keys of a JSON object (dialect, mode, defines, undefines,
// includePaths, followIncludes, unitPaths, exclude, jobs); the keys it cannot use are said in
// `problems` and leave the setting as it was. A value that is not an object is ignored.
void applySettings(const nlohmann::json& object, Settings& settings,
                   std::vector<std::string>& problems);

// Applies a project file: lines of `key = value` where a value is a quoted
// string, a whole number, or a list of strings in brackets on its line; `#`
// starts a comment; keys as above, also in snake case (include_paths).
void applyProjectFile(std::string_view text, Settings& settings,
                      std::vector<std::string>& problems);

// The run the index reads each source with: names resolved under FPC, the
// mode and symbols it starts with, and the include and unit paths made absolute
// against the workspace's root.
RunOptions runOptionsOf(const Settings& settings, std::string_view root);

}  // namespace kelda::server
