/*
 * Keeps the Unix options in one table and makes the usage text from it. A row joins an option's
 * spelling, its kind of argument, the limits of a number and its help with a function that puts
 * the value into a UnixCommandLine. Such a function refuses a value by returning false with the
 * reason in the error string, but it stores a number without looking at the limits, so the number
 * must be held against the row's low and high first. The rows are checked while compiling, and the
 * code that lays out the help relies on that check.
 */
#include "options/unix_options.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "options/compiler_modes.h"
#include "options/dialects.h"
#include "options/output_formats.h"
#include "options/text_encodings.h"
#include "system/ascii_text.h"

namespace kelda {

namespace {

using Line = UnixCommandLine;
using Value = OptionValue;
using Error = std::string;
constexpr OptionArgument None = OptionArgument::None;
constexpr OptionArgument Text = OptionArgument::Text;
constexpr OptionArgument Number = OptionArgument::Number;

// "ms, tp or fpc", or with "(default)" after the one given.
std::string dialectChoices(std::optional<Dialect> marked = std::nullopt) {
  std::string choices;
  for (std::size_t i = 0; i < DialectTable.size(); ++i) {
    // With three rows, the second is joined by ", " and the last by " or ". The loop adds nothing
    // before the first row, so a single row would stand alone.
    if (i > 0) choices += i + 1 == DialectTable.size() ? " or " : ", ";
    choices += DialectTable[i].unixName;
    // An unset `marked` equals no dialect, so the refusal text gets no "(default)" while the help
    // text does.
    if (marked == DialectTable[i].dialect) choices += " (default)";
  }
  return choices;
}

// The name must match a row exactly, letter case included. The refusal lists the names from the
// same table, so a new dialect row is accepted and offered together.
bool takeDialect(Line& line, Value value, Error& error) {
  for (const DialectRow& row : DialectTable) {
    if (row.unixName == value.text) {
      line.dialect = row.dialect;
      return true;
    }
  }
  error = "invalid dialect '" + std::string(value.text) + "': give " + dialectChoices();
  return false;
}

// Letter case does not matter here: the value is put into capitals before the comparison, so
// "objfpc" is looked up as "OBJFPC". The names in compilerModes must therefore be in capitals to
// be found.
bool takeMode(Line& line, Value value, Error& error) {
  std::string name(value.text);
  for (char& c : name) c = asciiCapital(c);
  for (std::size_t row = 0; row < compilerModes.size(); ++row) {
    if (compilerModes[row].name == name) {
      // What is kept is the row's index, not its name, so it has a meaning only together with the
      // order of compilerModes.
      line.compilerMode = row;
      return true;
    }
  }
  // The value is quoted as it was typed, not in capitals. The choices are written out here and
  // again in the help of --mode, so a new mode row needs both texts changed.
  error = "invalid mode '" + std::string(value.text) +
          "': give fpc, objfpc, delphi, delphiunicode, tp, macpas or iso";
  return false;
}

// An unknown name leaves the record as it was. As with the modes, the choices are spelled out both
// here and in the option's help.
bool takeEncoding(Line& line, Value value, Error& error) {
  if (const std::optional<TextEncoding> encoding = encodingNamed(value.text)) {
    line.encoding = *encoding;
    return true;
  }
  error = "invalid encoding '" + std::string(value.text) +
          "': give utf-8, latin-1, windows-1252 or cp437";
  return false;
}

// A symbol's name: a letter or "_", then letters, digits and "_".
bool takeSymbol(std::vector<std::string>& symbols, Value value, Error& error) {
  // Only the part before the first ":=" is checked as a name: "SIZE:=10" gives "SIZE". Without
  // ":=" the find returns npos and substr takes the whole text.
  const std::string_view name = value.text.substr(0, value.text.find(":="));
  // The test for empty comes first, so name[0] is read only when there is a character. ":=3" is
  // refused for its empty name, and "9X" for its leading digit.
  bool valid = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
  // The ranges are spelled out in ASCII, so the locale has no say and a byte above ASCII makes the
  // name invalid.
  for (const char c : name) {
    valid = valid && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '_');
  }
  if (!valid) {
    error = "invalid symbol '" + std::string(value.text) + "': give a name, or NAME:=VALUE";
    return false;
  }
  // The whole text is kept, with any ":=VALUE" still on it; whoever uses the list has to split it
  // again.
  symbols.emplace_back(value.text);
  return true;
}

bool takeFormat(Line& line, Value value, Error& error) {
  // A later --format must win over an earlier one. Without this reset, "--format=jsonl
  // --format=json" would leave streamForm set, and wholeRun() would still answer true.
  line.streamForm.reset();
  if (const std::optional<OutputFormat> format = formatNamed(value.text)) {
    line.format = *format;
  } else if (const std::optional<RunForm> form = runFormNamed(value.text)) {
    // A format set by an earlier --format stays in the record beside streamForm, so streamForm has
    // to be looked at first.
    line.streamForm = *form;
  } else {
    error = "invalid format '" + std::string(value.text) + "': give " + formatNames();
    return false;
  }
  return true;
}

// The help begins after HelpColumn blanks, so a full line ends at column 25 + 51 = 76. A change to
// either number moves that edge.
constexpr std::size_t FormatHelpWidth = 51;  // the help of --format, wrapped as its neighbours

// "NAME (NOTE), NAME (NOTE) or NAME (NOTE)".
std::string formatChoices(const std::vector<std::pair<std::string_view, std::string_view>>& rows) {
  std::string text;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) text += i + 1 == rows.size() ? " or " : ", ";
    text += std::string(rows[i].first) + " (" + std::string(rows[i].second) + ")";
  }
  return text;
}

// The words wrapped on lines of at most FormatHelpWidth.
std::string wrapped(const std::string& words) {
  std::string text, line;
  std::size_t start = 0;
  while (start < words.size()) {
    // After the last blank, find returns npos; min turns that into the end of the text, so the
    // last word is taken like the others.
    const std::size_t end = std::min(words.find(' ', start), words.size());
    const std::string word = words.substr(start, end - start);
    // The 1 is the blank before the word. A line of 45 characters takes a word of 5, as 45 + 1 + 5
    // = 51, but a line of 46 is ended first. A word longer than the width gets a line of its own
    // and is not cut, because an empty line is never ended.
    if (!line.empty() && line.size() + 1 + word.size() > FormatHelpWidth) {
      text += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    // Steps over the blank. After the last word this passes the size, which ends the loop.
    start = end + 1;
  }
  // The last line gets no line end, so the caller decides what follows it.
  return text + line;
}

// The --format names of both kinds of form, from their rows.
std::string formatHelp() {
  std::vector<std::pair<std::string_view, std::string_view>> perFile, perRun;
  for (const OutputFormatRow& row : OutputFormatRows)
    perFile.emplace_back(row.unixName, row.helpNote);
  for (const RunFormRow& row : RunFormRows) {
    // A form without a Unix name cannot be asked for by --format, so the help leaves it out.
    if (!row.unixName.empty()) perRun.emplace_back(row.unixName, row.helpNote);
  }
  // The two parts are wrapped apart, so the forms for the whole run begin on a line of their own.
  return wrapped(formatChoices(perFile) + ";") + "\n" +
         wrapped("for the whole run: " + formatChoices(perRun));
}

// This is also the largest std::int16_t, so the casts in the rows for --width and --page-length
// lose nothing once the number is within the row's limits.
constexpr long MaxField = 32767;  // the largest width or page length a listing lays out

// clang-format off
constexpr std::array Options = std::to_array<UnixOption>({
    {"list", 'l', None, "", "", 0, 0,
     "write the numbered program listing first",
     [](Line& l, Value, Error&) { l.listSource = true; return true; }},
    {"builtins", 'b', None, "", "", 0, 0,
     "write the builtin procedures list",
     [](Line& l, Value, Error&) { l.includeBuiltins = true; return true; }},
    {"reserved", 'r', None, "", "", 0, 0,
     "write the reserved words list",
     [](Line& l, Value, Error&) { l.includeReserved = true; return true; }},
    {"unreferenced", 'u', None, "", "", 0, 0,
     "list only names that occur on at most one line",
     [](Line& l, Value, Error&) { l.unreferencedOnly = true; return true; }},
    {"paged", 'p', None, "", "", 0, 0,
     "lay the output out in pages for a printer",
     [](Line& l, Value, Error&) { l.printerMode = true; return true; }},
    {"wide", 'w', None, "", "", 0, 0,
     "132 columns",
     [](Line& l, Value, Error&) { l.lineWidth = 132; return true; }},
    {"width", 0, Number, "N", "width", MinLineWidth, MaxField,
     "N columns ({low} to {high}; default 80)",
     [](Line& l, Value v, Error&) { l.lineWidth = static_cast<std::int16_t>(v.number); return true; }},
    {"page-length", 0, Number, "N", "page length", 1, MaxField,
     "N lines a page ({low} to {high}; default 58)",
     [](Line& l, Value v, Error&) { l.pageLength = static_cast<std::int16_t>(v.number); return true; }},
    {"dialect", 'd', Text, "NAME", "", 0, 0,
     "word lists of {dialects}",
     takeDialect},
    {"mode", 0, Text, "MODE", "", 0, 0,
     "with -d fpc, the compiler mode a source starts in:\n"
     "fpc (default), objfpc, delphi, delphiunicode, tp,\n"
     "macpas or iso",
     takeMode},
    {"define", 'D', Text, "NAME", "", 0, 0,
     "with -d fpc, define NAME (or NAME:=VALUE) for the\n"
     "conditionals (may be repeated)",
     [](Line& l, Value v, Error& e) { return takeSymbol(l.defines, v, e); }},
    {"undefine", 0, Text, "NAME", "", 0, 0,
     "with -d fpc, leave NAME undefined, predefined or\n"
     "not (may be repeated)",
     [](Line& l, Value v, Error& e) { return takeSymbol(l.undefines, v, e); }},
    {"format", 0, Text, "FORM", "", 0, 0,
     "{formats}",
     takeFormat},
    {"encoding", 0, Text, "NAME", "", 0, 0,
     "how the page and the JSON document read bytes\n"
     "above ASCII: utf-8, latin-1, windows-1252 or cp437\n"
     "(default: UTF-8 where it is valid, else\n"
     "windows-1252)",
     takeEncoding},
    {"resolve", 0, None, "", "", 0, 0,
     "tie each name to what it declares (with -d fpc)",
     [](Line& l, Value, Error&) { l.resolveNames = true; return true; }},
    {"include-path", 'I', Text, "DIR", "", 0, 0,
     "with -d fpc, search DIR for include files after\n"
     "the including file's directory and the working\n"
     "directory (may be repeated)",
     [](Line& l, Value v, Error& e) {
       if (v.text.empty()) e = "option '--include-path' needs a directory name";
       // The value is added even when it is empty, so after a refusal the record holds an entry
       // that must not be used.
       l.includePaths.emplace_back(v.text);
       // The answer is read from the error string itself, so it must come in empty: text left
       // there by an earlier call would refuse a good directory. The other rows that end this way
       // need the same.
       return e.empty();
     }},
    {"unit-path", 0, Text, "DIR", "", 0, 0,
     "with --resolve, search DIR for the used units that\n"
     "are not FILEs of the run; DIR/* with its\n"
     "subdirectories (may be repeated)",
     [](Line& l, Value v, Error& e) {
       if (v.text.empty()) e = "option '--unit-path' needs a directory name";
       l.unitPaths.emplace_back(v.text);
       return e.empty();
     }},
    {"no-includes", 0, None, "", "", 0, 0,
     "read each FILE alone, without its include files",
     [](Line& l, Value, Error&) { l.noIncludes = true; return true; }},
    {"index", 0, None, "", "", 0, 0,
     "one cross-reference of all the FILEs (index.lst,\n"
     "index.json with --format=json, or with --format=html\n"
     "a site: index.html and a page per file in -O DIR)",
     [](Line& l, Value, Error&) { l.index = true; return true; }},
    {"find", 0, Text, "NAME", "", 0, 0,
     "print each occurrence of NAME (any letter case) as\n"
     "PATH:LINE:COLUMN: LINE; status 0 found, 1 not\n"
     "found, 2 error (may be repeated)",
     [](Line& l, Value v, Error& e) {
       if (v.text.empty()) e = "option '--find' needs a name";
       l.finds.emplace_back(v.text);
       return e.empty();
     }},
    {"role", 0, Text, "ROLE", "", 0, 0,
     "with --find and --resolve, only the occurrences of\n"
     "this role: declaration, write, read or call (may be\n"
     "repeated)",
     [](Line& l, Value v, Error& e) {
       constexpr std::array<std::string_view, 4> Roles = {"declaration", "write", "read", "call"};
       // The match is exact, so "Read" is refused. The role is added only after this test, and a
       // refusal leaves the list unchanged.
       if (std::find(Roles.begin(), Roles.end(), v.text) == Roles.end()) {
         e = "option '--role' takes declaration, write, read or call";
         return false;
       }
       l.roles.emplace_back(v.text);
       return true;
     }},
    {"output", 'o', Text, "FILE", "", 0, 0,
     "the listing of the one FILE; \"-\" is standard output",
     [](Line& l, Value v, Error& e) {
       // An empty name would only fail later, as a file of no name.
       if (v.text.empty()) e = "option '--output' needs a file name ('-' for standard output)";
       // A single value, not a list: a second --output replaces the first.
       l.output = std::string(v.text);
       return e.empty();
     }},
    {"output-dir", 'O', Text, "DIR", "", 0, 0,
     "write the listings into DIR, below their sources'\n"
     "paths (those under a directory FILE from its name)",
     [](Line& l, Value v, Error& e) {
       if (v.text.empty()) e = "option '--output-dir' needs a directory name";
       l.outputDirectory = std::string(v.text);
       return e.empty();
     }},
    {"exclude", 0, Text, "GLOB", "", 0, 0,
     "leave out what a directory's walk finds whose name\n"
     "or path matches GLOB (may be repeated)",
     [](Line& l, Value v, Error&) { l.excludes.emplace_back(v.text); return true; }},
    {"jobs", 'j', Number, "N", "number of jobs", 0, MaxJobsAccepted,
     "cross-reference up to N files at once (default 1;\n"
     "0: one per processor; N from {low} to {high}, of which at\n"
     "most {at-once} run at once)",
     [](Line& l, Value v, Error&) { l.jobs = static_cast<int>(v.number); return true; }},
    {"quiet", 'q', None, "", "", 0, 0,
     "no summary line after each file",
     [](Line& l, Value, Error&) { l.quiet = true; return true; }},
    {"no-warnings", 0, None, "", "", 0, 0,
     "do not write the warnings of the scan (include files\n"
     "not found, conditionals left open) on standard error",
     [](Line& l, Value, Error&) { l.noWarnings = true; return true; }},
    {"crlf", 0, None, "", "", 0, 0,
     "end listing lines with CR LF (default LF; paged\n"
     "output and devices always CR LF)",
     [](Line& l, Value, Error&) { l.crlf = true; return true; }},
    {"no-config", 0, None, "", "", 0, 0,
     "read neither ~/.config/kelda/config nor KELDA.DAT",
     [](Line& l, Value, Error&) { l.noConfig = true; return true; }},
    {"binary", 0, None, "", "", 0, 0,
     "read a FILE that holds a NUL byte as text too",
     [](Line& l, Value, Error&) { l.binary = true; return true; }},
    {"lsp", 0, None, "", "", 0, 0,
     "be a language server on standard input and output\n"
     "(given alone)",
     // Alone it never reaches the parse: the server starts before it.
     [](Line&, Value, Error& e) {
       e = "option '--lsp' takes no other argument";
       return false;
     }},
    {"help", 'h', None, "", "", 0, 0,
     "show this help and end",
     [](Line& l, Value, Error&) { l.action = Line::Action::Help; return true; }},
    {"version", 0, None, "", "", 0, 0,
     "show the version and end",
     [](Line& l, Value, Error&) {
       // Help wins in either order: after --help this leaves the action alone, and a --help that
       // comes later overwrites Version without asking.
       if (l.action != Line::Action::Help) l.action = Line::Action::Version;
       return true;
     }},
});
// clang-format on

constexpr bool knownFields(std::string_view help) {
  // Looks at each "{" in turn. One without a "}" after it, or with an unlisted field between,
  // fails. A new field needs its name here and a branch in expanded(), which would otherwise drop
  // it silently.
  for (std::size_t open = help.find('{'); open != std::string_view::npos;
       open = help.find('{', open + 1)) {
    const std::size_t close = help.find('}', open);
    if (close == std::string_view::npos) return false;
    const std::string_view field = help.substr(open + 1, close - open - 1);
    if (field != "low" && field != "high" && field != "at-once" && field != "dialects" &&
        field != "formats") {
      return false;
    }
  }
  return true;
}

// Runs at compile time for the static_assert below, so it can use only what a constant expression
// allows.
constexpr bool rowsAreSound() {
  for (std::size_t i = 0; i < Options.size(); ++i) {
    const UnixOption& row = Options[i];
    if (row.name.empty() || row.take == nullptr || !knownFields(row.help)) return false;
    // The value name is there exactly when the option takes a value, since the help prints "=" and
    // that name for such rows.
    if ((row.argument == None) != row.valueName.empty()) return false;
    if ((row.argument == Number) != !row.numberName.empty()) return false;
    if (row.argument == Number && row.low > row.high) return false;
    // Comparing with the earlier rows alone covers each pair once. Letter 0 means no short form
    // and may be shared by many rows.
    for (std::size_t j = 0; j < i; ++j) {
      if (Options[j].name == row.name) return false;
      if (row.letter != 0 && Options[j].letter == row.letter) return false;
    }
  }
  return true;
}
static_assert(rowsAreSound(),
              "each option has a name, an action and help that names only known fields, a value "
              "name when it takes a "
              "value, limits when it takes a number, and a name and letter of its own");

constexpr std::size_t HelpColumn = 25;  // where the help of every option line begins

// Replaces the fields with their values. For --jobs, "N from {low} to {high}" becomes "N from 0 to
// 1024", and "{at-once}" becomes 32.
std::string expanded(std::string_view help, const UnixOption& row) {
  std::string text;
  while (!help.empty()) {
    const std::size_t open = help.find('{');
    // When no "{" is left, open is npos and this takes all the remaining text, so the loop can end
    // on the next line.
    text += help.substr(0, open);
    if (open == std::string_view::npos) break;
    // The result is not tested: knownFields() has already made sure that each "{" in a row has its
    // "}".
    const std::size_t close = help.find('}', open);
    const std::string_view field = help.substr(open + 1, close - open - 1);
    if (field == "low") {
      text += std::to_string(row.low);
    } else if (field == "high") {
      text += std::to_string(row.high);
    } else if (field == "at-once") {
      text += std::to_string(MaxJobsAtOnce);
    } else if (field == "dialects") {
      text += dialectChoices(UnixDefaultDialect);
    } else if (field == "formats") {
      text += formatHelp();
    }
    help = help.substr(close + 1);
  }
  return text;
}

}  // namespace

// The span points at the constant table, which lives as long as the program, so callers may keep
// it.
std::span<const UnixOption> unixOptions() {
  return Options;
}

std::string unixOptionHelp() {
  std::string text;
  for (const UnixOption& row : Options) {
    std::string head = "  ";
    // A row without a letter gets four blanks, the width of "-x, ", so the long names line up.
    head += row.letter != 0 ? std::string("-") + row.letter + ", " : std::string("    ");
    head += "--" + std::string(row.name);
    if (row.argument != None) head += "=" + std::string(row.valueName);
    // At least one blank stays between option and help. "  -I, --include-path=DIR" has 24
    // characters and gets one; a head of 25 or more would put its help on the next line.
    head += head.size() < HelpColumn ? std::string(HelpColumn - head.size(), ' ')
                                     : "\n" + std::string(HelpColumn, ' ');
    // The fields are expanded before the text is split into lines, because "{formats}" brings line
    // ends of its own that need the indent too.
    const std::string help = expanded(row.help, row);
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = help.find('\n', start);
      // Only the first line carries the option itself; the later ones are indented by the same 25
      // columns.
      text += (start == 0 ? head : std::string(HelpColumn, ' ')) + help.substr(start, end - start) +
              "\n";
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return text;
}

}  // namespace kelda
