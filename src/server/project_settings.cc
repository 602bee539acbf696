/*
 * Turns loosely typed input into Settings, and Settings into the RunOptions of a run. JSON objects
 * and project-file text take the same path: camelKey settles the spelling of a key, then applyKey
 * checks the value and stores it; project lines first become JSON through projectValue. A refused
 * value becomes a line in `problems` and the work goes on with the next key, so one mistake does
 * not cost the other settings. Since values are written over the Settings passed in, the order of
 * the calls decides which source wins.
 */
#include "server/project_settings.h"

#include <array>
#include <charconv>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "options/compiler_modes.h"
#include "options/dialects.h"

namespace kelda::server {
namespace {

// The two spellings of a key made of several words. A key of one word is the same in both and
// needs no row.
struct KeyRow {
  std::string_view camel;
  std::string_view snake;
};
constexpr std::array<KeyRow, 3> keyRows{{
    {"includePaths", "include_paths"},
    {"followIncludes", "follow_includes"},
    {"unitPaths", "unit_paths"},
}};

// Changes ASCII letters only, whatever the locale; other bytes pass through as they are.
std::string lowerCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

std::string capitals(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

// A key without a row comes back unchanged, so camel case passes straight through and an unknown
// key reaches applyKey, which refuses it.
std::string camelKey(std::string_view key) {
  for (const KeyRow& row : keyRows) {
    if (key == row.snake) return std::string(row.camel);
  }
  return std::string(key);
}

// The items are gathered aside and moved over at the end, so a list with one wrong item, such as
// ["A", 3], leaves the old setting whole. A good list replaces the old one; it is not appended to
// it.
bool stringList(const nlohmann::json& value, std::vector<std::string>& into) {
  if (!value.is_array()) return false;
  std::vector<std::string> items;
  for (const nlohmann::json& item : value) {
    if (!item.is_string()) return false;
    items.push_back(item.get<std::string>());
  }
  into = std::move(items);
  return true;
}

// One key's value, already as JSON; false when it does not fit the key.
bool applyKey(const std::string& key, const nlohmann::json& value, Settings& settings) {
  if (key == "dialect") {
    if (!value.is_string()) return false;
    const std::string name = lowerCase(value.get<std::string>());
    for (const DialectRow& row : DialectTable) {
      if (name == row.unixName) {
        settings.dialect = row.dialect;
        return true;
      }
    }
    return false;
  }
  if (key == "mode") {
    if (!value.is_string()) return false;
    std::string name = lowerCase(value.get<std::string>());
    // An empty name is accepted and takes back a mode set earlier. Any other must be a known mode:
    // it is looked up in capitals but kept in small letters, so "Delphi" is sought as "DELPHI" and
    // stored as "delphi".
    if (!name.empty() && findCompilerMode(capitals(name)) == nullptr) return false;
    settings.mode = std::move(name);
    return true;
  }
  if (key == "defines") return stringList(value, settings.defines);
  if (key == "undefines") return stringList(value, settings.undefines);
  if (key == "includePaths") return stringList(value, settings.includePaths);
  if (key == "followIncludes") {
    if (!value.is_boolean()) return false;
    settings.followIncludes = value.get<bool>();
    return true;
  }
  if (key == "unitPaths") return stringList(value, settings.unitPaths);
  if (key == "exclude") return stringList(value, settings.excludes);
  if (key == "jobs") {
    // A number with a fraction is refused, not rounded. The range is checked on the wide type,
    // before the cast to int could cut the number.
    if (!value.is_number_integer()) return false;
    const auto jobs = value.get<long long>();
    if (jobs < 0 || jobs > 32) return false;
    settings.jobs = static_cast<int>(jobs);
    return true;
  }
  return false;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// A quoted string at the start of `text` (basic or literal quotes, with \" and
// \\ in basic ones); the rest after it in `rest`. False when there is none.
bool quoted(std::string_view text, std::string& value, std::string_view& rest) {
  if (text.empty() || (text[0] != '"' && text[0] != '\'')) return false;
  const char quote = text[0];
  value.clear();
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] == quote) {
      rest = text.substr(i + 1);
      return true;
    }
    // Steps over the backslash so that the character after it is taken as text: in "a\"b" the
    // inner quote does not end the string. Literal quotes keep their backslashes.
    if (quote == '"' && text[i] == '\\' && i + 1 < text.size()) ++i;
    value.push_back(text[i]);
  }
  return false;
}

// The value of a project-file line as JSON; null when it is not one.
nlohmann::json projectValue(std::string_view text) {
  std::string item;
  std::string_view rest;
  // After the closing quote only blanks or a comment may follow, so `"fpc" x` gives null. A #
  // inside the quotes is part of the string, which is why quotes are tried before the search for a
  // comment below.
  if (quoted(text, item, rest)) {
    rest = trimmed(rest);
    return rest.empty() || rest[0] == '#' ? nlohmann::json(item) : nlohmann::json();
  }
  if (!text.empty() && text[0] == '[') {
    nlohmann::json list = nlohmann::json::array();
    rest = trimmed(text.substr(1));
    while (!rest.empty() && rest[0] != ']') {
      // `rest` can be both input and output because quoted takes its text by value. Each turn uses
      // up at least a pair of quotes or leaves with null, so the loop ends; a comma before the
      // closing bracket is accepted.
      if (!quoted(rest, item, rest)) return {};
      list.push_back(item);
      rest = trimmed(rest);
      if (!rest.empty() && rest[0] == ',') rest = trimmed(rest.substr(1));
    }
    if (rest.empty()) return {};
    rest = trimmed(rest.substr(1));
    return rest.empty() || rest[0] == '#' ? list : nlohmann::json();
  }
  // What is left is a bare word: `4 # threads` is cut to `4`. The number must use up the whole
  // word, so `4x` gives null. A negative number is still a value here; the range is for applyKey
  // to judge.
  const std::size_t hash = text.find('#');
  const std::string_view number = trimmed(text.substr(0, hash));
  if (number == "true" || number == "false") return number == "true";
  long long whole = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), whole);
  if (number.empty() || error != std::errc() || end != number.data() + number.size()) return {};
  return whole;
}

}  // namespace

void applySettings(const nlohmann::json& object, Settings& settings,
                   std::vector<std::string>& problems) {
  if (!object.is_object()) return;
  for (const auto& [key, value] : object.items()) {
    if (!applyKey(camelKey(key), value, settings)) {
      problems.push_back("setting " + key + ": not a value KELDA can use: " + value.dump());
    }
  }
}

void applyProjectFile(std::string_view text, Settings& settings,
                      std::vector<std::string>& problems) {
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    // Moves on before the line is looked at, so that each `continue` below is already at the next
    // line. The last line may lack its LF. Blank and comment lines are counted too, which keeps
    // the numbers in `problems` those of the file.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line[0] == '#') continue;
    const std::string where = std::string(ProjectFileName) + ":" + std::to_string(number) + ": ";
    // The first = divides the line, so a value may hold others: `defines = ["A:=1"]` splits after
    // `defines`.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      problems.push_back(where + "not key = value");
      continue;
    }
    const std::string key = camelKey(trimmed(line.substr(0, equals)));
    const nlohmann::json value = projectValue(trimmed(line.substr(equals + 1)));
    if (value.is_null() || !applyKey(key, value, settings)) {
      problems.push_back(where + "not a value KELDA can use for " + key);
    }
  }
}

RunOptions runOptionsOf(const Settings& settings, std::string_view root) {
  RunOptions options;
  options.dialect = settings.dialect;
  options.resolveNames = settings.dialect == Dialect::FPC;
  if (const CompilerMode* mode = findCompilerMode(capitals(settings.mode))) {
    // The option is the row's index in compilerModes, taken from the pointer into that table. With
    // no row found, the default of RunOptions stays.
    options.compilerMode = static_cast<std::size_t>(mode - compilerModes.data());
  }
  options.defines = settings.defines;
  options.undefines = settings.undefines;
  options.followIncludes = settings.followIncludes;
  // Plain paths, since the files found there are named to the client by them.
  const auto rooted = [&](const std::string& path) {
    const std::filesystem::path whole =
        path.starts_with('/') || root.empty() ? path : std::string(root) + "/" + path;
    // Under root /w, `src/../lib/` becomes /w/src/../lib/, then /w/lib/, and loses its last slash
    // to give /w/lib. The size test keeps the root directory "/" from becoming empty.
    std::string plain = whole.lexically_normal().string();
    if (plain.size() > 1 && plain.back() == '/') plain.pop_back();
    return plain;
  };
  for (const std::string& path : settings.includePaths)
    options.includePaths.push_back(rooted(path));
  for (const std::string& path : settings.unitPaths) options.unitPaths.push_back(rooted(path));
  return options;
}

}  // namespace kelda::server
