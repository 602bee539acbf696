/*
 * Ties each output format to the function that builds its form, checks that table while compiling,
 * and supplies the default scan for forms that take no tokens.
 */
#include "report/report_form.h"

#include <array>
#include <cstddef>

#include "options/output_formats.h"
#include "report/html_page.h"
#include "report/json_report.h"
#include "report/text_form.h"

namespace kelda {

namespace {

using FormMaker = std::unique_ptr<ReportForm> (*)(const FormSetting&);

struct FormMakerRow {
  OutputFormat format;
  FormMaker make;
};

// Beside the option layer's row of each form (its names and extensions), the
// function that makes it.
constexpr std::array<FormMakerRow, 3> FormMakers = {{
    {OutputFormat::Text, makeTextForm},
    {OutputFormat::Html, makePageForm},
    {OutputFormat::Json, makeJsonForm},
}};

constexpr bool makersFollowTheRows() {
  // Sizes are compared first, so the loop's index stays inside both tables.
  if (FormMakers.size() != OutputFormatRows.size()) return false;
  for (std::size_t i = 0; i < FormMakers.size(); ++i) {
    if (FormMakers[i].format != OutputFormatRows[i].format) return false;
  }
  return true;
}
static_assert(makersFollowTheRows(), "one maker for each row of OutputFormatRows, in its order");

}  // namespace

ScanOutcome ReportForm::scan(const ScanParts& parts, resolve::LexemeTap* lexemes) {
  // This tap stands in for the form, so the scan drives the resolver's tap if there is one.
  NoTokenTap nobody;
  return scanWithForm(parts, nobody, lexemes);
}

std::unique_ptr<ReportForm> makeReportForm(const FormSetting& setting) {
  // The format's numeric value is the index, so a row out of place would build another form than
  // the one asked for.
  return FormMakers[static_cast<std::size_t>(setting.options.format)].make(setting);
}

}  // namespace kelda
