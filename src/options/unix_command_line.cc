#include "options/unix_command_line.h"

#include <getopt.h>

#include <array>
#include <charconv>
#include <string_view>

#include "options/dialects.h"

namespace kelda {

namespace {

// Values of the long options that have no short form.
enum : int {
  WidthOption = 256,
  PageLengthOption,
  CrlfOption,
  NoConfigOption,
  FormatOption,
  VersionOption,
  ExcludeOption,
};

constexpr const char* ShortOptions = ":lbrupwd:o:O:j:qh";

const std::array<option, 20> LongOptions = {{
    {"list", no_argument, nullptr, 'l'},
    {"builtins", no_argument, nullptr, 'b'},
    {"reserved", no_argument, nullptr, 'r'},
    {"unreferenced", no_argument, nullptr, 'u'},
    {"paged", no_argument, nullptr, 'p'},
    {"wide", no_argument, nullptr, 'w'},
    {"width", required_argument, nullptr, WidthOption},
    {"page-length", required_argument, nullptr, PageLengthOption},
    {"dialect", required_argument, nullptr, 'd'},
    {"output", required_argument, nullptr, 'o'},
    {"output-dir", required_argument, nullptr, 'O'},
    {"jobs", required_argument, nullptr, 'j'},
    {"quiet", no_argument, nullptr, 'q'},
    {"crlf", no_argument, nullptr, CrlfOption},
    {"no-config", no_argument, nullptr, NoConfigOption},
    {"format", required_argument, nullptr, FormatOption},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, VersionOption},
    {"exclude", required_argument, nullptr, ExcludeOption},
    {nullptr, 0, nullptr, 0},
}};

// A whole decimal number from `low` to `high`; nothing else is a number here.
bool readNumber(std::string_view text, long low, long high, long& value) {
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, value);
  return !text.empty() && failure == std::errc() && stop == end && value >= low && value <= high;
}

const option* longOptionOf(int value) {
  for (const option& entry : LongOptions) {
    if (entry.name != nullptr && entry.val == value) return &entry;
  }
  return nullptr;
}

// The option as the user wrote it, for messages: "--width" or "-o".
std::string spelling(int value, const char* argument) {
  if (argument != nullptr && std::string_view(argument).starts_with("--")) {
    const option* entry = longOptionOf(value);
    if (entry != nullptr) return std::string("--") + entry->name;
  }
  return std::string("-") + static_cast<char>(value);
}

// The message for a long option that getopt_long did not take.
std::string unknownLongOption(std::string_view argument) {
  std::string_view name = argument.substr(2);
  name = name.substr(0, name.find('='));
  std::string matches;
  int count = 0;
  for (const option& entry : LongOptions) {
    if (entry.name == nullptr || !std::string_view(entry.name).starts_with(name)) continue;
    matches += std::string(count == 0 ? "" : ", ") + "--" + entry.name;
    ++count;
  }
  const std::string shown = "--" + std::string(name);
  if (count > 1) return "option '" + shown + "' is ambiguous (" + matches + ")";
  if (count == 1 && argument.find('=') != std::string_view::npos) {
    return "option '" + matches + "' takes no value";
  }
  return "unknown option '" + shown + "'";
}

bool takeNumber(std::string_view what, const char* text, long low, long high, long& value,
                std::string& error) {
  if (readNumber(text, low, high, value)) return true;
  error = "invalid " + std::string(what) + " '" + text + "': give a number from " +
          std::to_string(low) + " to " + std::to_string(high);
  return false;
}

// "ms, tp or fpc".
std::string dialectChoices() {
  std::string choices;
  for (std::size_t i = 0; i < DialectTable.size(); ++i) {
    if (i > 0) choices += i + 1 == DialectTable.size() ? " or " : ", ";
    choices += DialectTable[i].unixName;
  }
  return choices;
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
}

bool parseUnixCommandLine(int argc, const char* const* argv, UnixCommandLine& line,
                          std::string& error) {
  line = UnixCommandLine{};
  // getopt_long reorders what it is given: a copy of the pointers.
  std::vector<char*> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(const_cast<char*>(argv[i]));
  arguments.push_back(nullptr);
  optind = 0;  // a fresh scan, also after an earlier one
  opterr = 0;  // the messages are ours

  for (;;) {
    const int code = getopt_long(argc, arguments.data(), ShortOptions, LongOptions.data(), nullptr);
    if (code == -1) break;
    // The argument getopt_long has just dealt with.
    const char* current =
        optind - 1 < argc ? arguments[static_cast<std::size_t>(optind - 1)] : nullptr;
    long number = 0;
    switch (code) {
      case 'l':
        line.listSource = true;
        break;
      case 'b':
        line.includeBuiltins = true;
        break;
      case 'r':
        line.includeReserved = true;
        break;
      case 'u':
        line.unreferencedOnly = true;
        break;
      case 'p':
        line.printerMode = true;
        break;
      case 'w':
        line.lineWidth = 132;
        break;
      case WidthOption:
        if (!takeNumber("width", optarg, MinLineWidth, 32767, number, error)) return false;
        line.lineWidth = static_cast<std::int16_t>(number);
        break;
      case PageLengthOption:
        if (!takeNumber("page length", optarg, 1, 32767, number, error)) return false;
        line.pageLength = static_cast<std::int16_t>(number);
        break;
      case 'd': {
        const std::string_view value = optarg;
        const DialectRow* chosen = nullptr;
        for (const DialectRow& row : DialectTable) {
          if (row.unixName == value) chosen = &row;
        }
        if (chosen == nullptr) {
          error = "invalid dialect '" + std::string(value) + "': give " + dialectChoices();
          return false;
        }
        line.dialect = chosen->dialect;
        break;
      }
      case FormatOption: {
        const std::string_view value = optarg;
        if (value == "text") {
          line.format = OutputFormat::Text;
        } else if (value == "html") {
          line.format = OutputFormat::Html;
        } else if (value == "json") {
          line.format = OutputFormat::Json;
        } else {
          error = "invalid format '" + std::string(value) + "': give text, html or json";
          return false;
        }
        break;
      }
      case 'o':
        // An empty name would only fail later, as a file of no name.
        if (*optarg == '\0') {
          error = "option '--output' needs a file name ('-' for standard output)";
          return false;
        }
        line.output = optarg;
        break;
      case 'O':
        if (*optarg == '\0') {
          error = "option '--output-dir' needs a directory name";
          return false;
        }
        line.outputDirectory = optarg;
        break;
      case ExcludeOption:
        line.excludes.emplace_back(optarg);
        break;
      case 'j':
        if (!takeNumber("number of jobs", optarg, 0, MaxJobsAccepted, number, error)) return false;
        line.jobs = static_cast<int>(number);
        break;
      case 'q':
        line.quiet = true;
        break;
      case CrlfOption:
        line.crlf = true;
        break;
      case NoConfigOption:
        line.noConfig = true;
        break;
      case 'h':
        line.action = UnixCommandLine::Action::Help;
        break;
      case VersionOption:
        if (line.action != UnixCommandLine::Action::Help) {
          line.action = UnixCommandLine::Action::Version;
        }
        break;
      case ':':
        error = "option '" + spelling(optopt, current) + "' needs a value";
        return false;
      default:
        // getopt_long leaves optopt 0 for a long option it does not know, and
        // the option's value for a known one given a value it does not take;
        // an unknown short option is its letter.
        if (optopt == 0 || optopt >= WidthOption || longOptionOf(optopt) != nullptr) {
          error = unknownLongOption(current != nullptr ? current : "--");
        } else {
          error = std::string("unknown option '-") + static_cast<char>(optopt) + "'";
        }
        return false;
    }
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
  if (line.output && line.files.size() > 1) {
    error = "--output names the listing of one FILE, and " + std::to_string(line.files.size()) +
            " were given";
    return false;
  }
  for (const std::string& file : line.files) {
    if (file == "-") {
      error = "standard input is not read: name the source file";
      return false;
    }
  }
  return true;
}

}  // namespace kelda
