#include "options/unix_command_line.h"

#include <getopt.h>

#include <charconv>
#include <optional>
#include <span>
#include <string_view>

#include "options/unix_options.h"

namespace kelda {

namespace {

// getopt_long's code for a row: its letter, or past every letter for a row
// with a long name only.
constexpr int LongOnlyBase = 256;

int codeOf(std::size_t row) {
  const char letter = unixOptions()[row].letter;
  return letter != 0 ? letter : LongOnlyBase + static_cast<int>(row);
}

// The row of a getopt_long code, or null.
const UnixOption* rowOf(int code) {
  const std::span<const UnixOption> rows = unixOptions();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (codeOf(i) == code) return &rows[i];
  }
  return nullptr;
}

// getopt_long's tables, made once from the rows.
struct GetoptTables {
  std::string shortOptions = ":";  // ':' first: a missing value is told apart
  std::vector<option> longOptions;

  GetoptTables() {
    const std::span<const UnixOption> rows = unixOptions();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const bool value = rows[i].argument != OptionArgument::None;
      if (rows[i].letter != 0) shortOptions += std::string(1, rows[i].letter) + (value ? ":" : "");
      longOptions.push_back(
          {rows[i].name.data(), value ? required_argument : no_argument, nullptr, codeOf(i)});
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});
  }
};

const GetoptTables& getoptTables() {
  static const GetoptTables tables;
  return tables;
}

// A whole decimal number from `low` to `high`; nothing else is a number here.
bool readNumber(std::string_view text, long low, long high, long& value) {
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, value);
  return !text.empty() && failure == std::errc() && stop == end && value >= low && value <= high;
}

// The option as the user wrote it, for messages: "--width" or "-o".
std::string spelling(int value, const char* argument) {
  if (argument != nullptr && std::string_view(argument).starts_with("--")) {
    const UnixOption* row = rowOf(value);
    if (row != nullptr) return "--" + std::string(row->name);
  }
  return std::string("-") + static_cast<char>(value);
}

// The message for a long option that getopt_long did not take.
std::string unknownLongOption(std::string_view argument) {
  std::string_view name = argument.substr(2);
  name = name.substr(0, name.find('='));
  std::string matches;
  int count = 0;
  for (const UnixOption& row : unixOptions()) {
    if (!row.name.starts_with(name)) continue;
    matches += std::string(count == 0 ? "" : ", ") + "--" + std::string(row.name);
    ++count;
  }
  const std::string shown = "--" + std::string(name);
  if (count > 1) return "option '" + shown + "' is ambiguous (" + matches + ")";
  if (count == 1 && argument.find('=') != std::string_view::npos) {
    return "option '" + matches + "' takes no value";
  }
  return "unknown option '" + shown + "'";
}

// Reads the value of a row and hands it to the row.
bool takeRow(const UnixOption& row, const char* text, UnixCommandLine& line, std::string& error) {
  OptionValue value{text != nullptr ? text : ""};
  if (row.argument == OptionArgument::Number &&
      !readNumber(value.text, row.low, row.high, value.number)) {
    error = "invalid " + std::string(row.numberName) + " '" + std::string(value.text) +
            "': give a number from " + std::to_string(row.low) + " to " + std::to_string(row.high);
    return false;
  }
  return row.take(line, value, error);
}

}  // namespace

void UnixCommandLine::applyTo(RunOptions& options) const {
  if (listSource) options.listSource = *listSource;
  if (includeBuiltins) options.includeBuiltins = *includeBuiltins;
  if (includeReserved) options.includeReserved = *includeReserved;
  if (unreferencedOnly) options.unreferencedOnly = *unreferencedOnly;
  if (printerMode) options.printerMode = *printerMode;
  if (lineWidth) options.lineWidth = *lineWidth;
  if (pageLength) options.pageLength = *pageLength;
  if (dialect) options.dialect = *dialect;
  if (format) options.format = *format;
  if (resolveNames) options.resolveNames = *resolveNames;
  if (noIncludes) options.followIncludes = false;
  options.includePaths.insert(options.includePaths.end(), includePaths.begin(), includePaths.end());
  options.unitPaths.insert(options.unitPaths.end(), unitPaths.begin(), unitPaths.end());
  if (compilerMode) options.compilerMode = *compilerMode;
  if (encoding) options.encoding = *encoding;
  options.defines.insert(options.defines.end(), defines.begin(), defines.end());
  options.undefines.insert(options.undefines.end(), undefines.begin(), undefines.end());
}

void UnixCommandLine::clearSettings() {
  listSource.reset();
  includeBuiltins.reset();
  includeReserved.reset();
  unreferencedOnly.reset();
  printerMode.reset();
  lineWidth.reset();
  pageLength.reset();
  dialect.reset();
  format.reset();
  resolveNames.reset();
  encoding.reset();
}

bool applyNamedOption(std::string_view name, std::optional<std::string_view> value,
                      UnixCommandLine& line, std::string& error) {
  for (const UnixOption& row : unixOptions()) {
    if (row.name != name) continue;
    const bool takesValue = row.argument != OptionArgument::None;
    if (takesValue != value.has_value()) {
      error =
          "option '" + std::string(name) + (takesValue ? "' needs a value" : "' takes no value");
      return false;
    }
    const std::string text(value.value_or(""));
    const UnixCommandLine::Action before = line.action;
    if (!takeRow(row, text.c_str(), line, error)) return false;
    if (line.action != before) {
      line.action = before;
      error = "option '" + std::string(name) + "' is no setting";
      return false;
    }
    return true;
  }
  error = "unknown option '" + std::string(name) + "'";
  return false;
}

bool parseUnixCommandLine(int argc, const char* const* argv, UnixCommandLine& line,
                          std::string& error, const UnixCommandLine& start) {
  line = start;
  // getopt_long reorders what it is given: a copy of the pointers.
  std::vector<char*> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(const_cast<char*>(argv[i]));
  arguments.push_back(nullptr);
  optind = 0;  // a fresh scan, also after an earlier one
  opterr = 0;  // the messages are ours

  const GetoptTables& tables = getoptTables();
  for (;;) {
    const int code = getopt_long(argc, arguments.data(), tables.shortOptions.c_str(),
                                 tables.longOptions.data(), nullptr);
    if (code == -1) break;
    // The argument getopt_long has just dealt with.
    const char* current =
        optind - 1 < argc ? arguments[static_cast<std::size_t>(optind - 1)] : nullptr;
    if (code == ':') {
      error = "option '" + spelling(optopt, current) + "' needs a value";
      return false;
    }
    const UnixOption* row = code == '?' ? nullptr : rowOf(code);
    if (row == nullptr) {
      // getopt_long leaves optopt 0 for a long option it does not know, and
      // the option's code for a known one given a value it does not take;
      // an unknown short option is its letter.
      if (optopt == 0 || rowOf(optopt) != nullptr) {
        error = unknownLongOption(current != nullptr ? current : "--");
      } else {
        error = std::string("unknown option '-") + static_cast<char>(optopt) + "'";
      }
      return false;
    }
    if (!takeRow(*row, optarg, line, error)) return false;
  }
  for (int i = optind; i < argc; ++i)
    line.files.emplace_back(arguments[static_cast<std::size_t>(i)]);
  if (line.action != UnixCommandLine::Action::Run) return true;

  if (line.files.empty()) {
    error = "no FILE to cross-reference";
    return false;
  }
  if (line.output && line.outputDirectory) {
    error = "--output and --output-dir cannot be given together";
    return false;
  }
  if (!line.finds.empty() &&
      (line.index || line.streamForm || line.format || line.output || line.outputDirectory)) {
    error = "--find writes its lines on standard output, without --index, --format or an output";
    return false;
  }
  if (line.index && line.streamForm) {
    error = "--index is written as text, json or html";
    return false;
  }
  // The page of the index is a site: its own page and one for every file.
  if (line.index && line.format == OutputFormat::Html && !line.outputDirectory) {
    error = "--index as html writes a site of pages: give its directory with --output-dir";
    return false;
  }
  if (line.output && line.files.size() > 1 && !line.wholeRun()) {
    error = "--output names the listing of one FILE, and " + std::to_string(line.files.size()) +
            " were given";
    return false;
  }
  return true;
}

}  // namespace kelda
