#pragma once
// The forms a listing can take, as the option layer names them: one row per
// form, in the order of OutputFormat. The form itself is made in report/.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "options/run_options.h"

namespace kelda {

struct OutputFormatRow {
  OutputFormat format;
  std::string_view unixName;       // the value of --format
  std::string_view unixExtension;  // of a listing name derived on the Unix command line
  std::string_view pcExtension;    // of a listing name derived or offered on the PC command line
  bool deviceTakes;                // a printer or serial line may get it; if not, it gets the text
};

inline constexpr std::array<OutputFormatRow, 3> OutputFormatRows = {{
    {OutputFormat::Text, "text", ".lst", "LST", true},
    {OutputFormat::Html, "html", ".html", "HTM", false},
    {OutputFormat::Json, "json", ".json", "LST", false},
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

// The --format names as a refusal lists them: "text, html or json", or with
// last false "text, html, json" for a list that goes on.
inline std::string formatNames(bool last = true) {
  std::string names;
  for (std::size_t i = 0; i < OutputFormatRows.size(); ++i) {
    if (i > 0) names += last && i + 1 == OutputFormatRows.size() ? " or " : ", ";
    names += OutputFormatRows[i].unixName;
  }
  return names;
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
