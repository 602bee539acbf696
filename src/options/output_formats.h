#pragma once
// The forms a listing can take, as the option layer names them: one row per
// form, in the order of OutputFormat. The form itself is made in report/.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "options/run_options.h"

namespace kelda {

struct OutputFormatRow {
  OutputFormat format;
  std::string_view unixName;       // the value of --format
  std::string_view unixExtension;  // of a listing name derived on the Unix command line
  std::string_view pcExtension;    // of a listing name derived or offered on the PC command line
  bool deviceTakes;                // a printer or serial line may get it; if not, it gets the text
  std::string_view helpNote;       // what --help says of it after its name
};

inline constexpr std::array<OutputFormatRow, 3> OutputFormatRows = {{
    {OutputFormat::Text, "text", ".lst", "LST", true, "default, .lst"},
    {OutputFormat::Html, "html", ".html", "HTM", false, ".html"},
    {OutputFormat::Json, "json", ".json", "LST", false, ".json"},
}};

constexpr bool rowsFollowTheFormats() {
  for (std::size_t i = 0; i < OutputFormatRows.size(); ++i) {
    if (static_cast<std::size_t>(OutputFormatRows[i].format) != i) return false;
  }
  return OutputFormatRows[0].format == OutputFormat::Text && OutputFormatRows[0].deviceTakes;
}
static_assert(rowsFollowTheFormats(), "one row per format, in order, the text first and printable");

constexpr const OutputFormatRow& formatRow(OutputFormat format) {
  return OutputFormatRows[static_cast<std::size_t>(format)];
}

// The format whose --format name this is, if any.
constexpr std::optional<OutputFormat> formatNamed(std::string_view name) {
  for (const OutputFormatRow& row : OutputFormatRows) {
    if (row.unixName == name) return row.format;
  }
  return std::nullopt;
}

// The forms of a run that makes one output of all its files, one row each
// in the order of RunForm: --find's lines, the stream of JSON documents, the
// tags files of vi and of Emacs, and the index as text, as JSON or as a site
// of pages. The form itself is made in report/.
enum class RunForm { Find, JsonLines, Ctags, Etags, TextIndex, JsonIndex, SiteIndex };

struct RunFormRow {
  RunForm form;
  std::string_view unixName;           // the value of --format, or empty: another option asks
  std::string_view helpNote;           // what --help says of it after its name
  std::string_view output;             // its output when none is named; "-" is standard output
  std::string_view outputInDirectory;  // its output under --output-dir
  // A query answers as grep does: status 0 when found, 1 when not, 2 on an
  // error, and no closing line.
  bool query;
};

inline constexpr std::array<RunFormRow, 7> RunFormRows = {{
    {RunForm::Find, "", "", "-", "-", true},
    {RunForm::JsonLines, "jsonl", "a JSON document a line, to standard output", "-", "index.jsonl",
     false},
    {RunForm::Ctags, "ctags", "tags", "tags", "tags", false},
    {RunForm::Etags, "etags", "TAGS", "TAGS", "TAGS", false},
    {RunForm::TextIndex, "", "", "index.lst", "index.lst", false},
    {RunForm::JsonIndex, "", "", "index.json", "index.json", false},
    {RunForm::SiteIndex, "", "", "index.html", "index.html", false},
}};

constexpr bool runRowsFollowTheForms() {
  for (std::size_t i = 0; i < RunFormRows.size(); ++i) {
    if (static_cast<std::size_t>(RunFormRows[i].form) != i) return false;
    if (RunFormRows[i].unixName.empty() != RunFormRows[i].helpNote.empty()) return false;
    for (const OutputFormatRow& row : OutputFormatRows) {
      if (row.unixName == RunFormRows[i].unixName) return false;
    }
  }
  return RunFormRows.back().form == RunForm::SiteIndex;
}
static_assert(runRowsFollowTheForms(),
              "one row per run form, in order; a --format name has its help and is no per-file "
              "form's name");

constexpr const RunFormRow& runFormRow(RunForm form) {
  return RunFormRows[static_cast<std::size_t>(form)];
}

// The run form whose --format name this is, if any.
constexpr std::optional<RunForm> runFormNamed(std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (const RunFormRow& row : RunFormRows) {
    if (row.unixName == name) return row.form;
  }
  return std::nullopt;
}

// Every --format name, per-file forms first, as a refusal lists them:
// "text, html, json, jsonl, ctags or etags".
inline std::string formatNames() {
  std::vector<std::string_view> names;
  for (const OutputFormatRow& row : OutputFormatRows) names.push_back(row.unixName);
  for (const RunFormRow& row : RunFormRows) {
    if (!row.unixName.empty()) names.push_back(row.unixName);
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

// The extension of a listing name derived or offered on the PC command line
// and at its prompt.
constexpr std::string_view pcListingExtension(OutputFormat format) {
  return formatRow(format).pcExtension;
}

// What a printer or serial line gets when the format is asked for: the text
// unless the form may go to a device.
constexpr OutputFormat deviceFormat(OutputFormat format) {
  return formatRow(format).deviceTakes ? format : OutputFormat::Text;
}

}  // namespace kelda
