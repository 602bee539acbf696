/*
 * Turns each scanned file into a one-line JSON document and keeps the text in memory until the
 * whole run is written. take fills the slot of the file's index and write sends the slots in index
 * order, so the order in which files are taken does not affect the output.
 */
#include "report/json_lines_form.h"

#include "report/json_report.h"
#include "report/report_facts.h"

namespace kelda {

namespace {

class JsonLinesForm final : public WholeRunForm {
 public:
  explicit JsonLinesForm(const WholeRunSetting& setting)
      : setting_(setting), texts_(setting.files) {}

  std::string take(std::size_t index, const ScannedFile& file) override {
    ReportFacts facts;
    facts.inputFileName = file.path;
    facts.dialect = setting_.options.dialect;
    facts.generated = setting_.generated;
    facts.lineCount = file.lineCount;
    facts.unrecorded = file.unrecorded;
    facts.warnings = file.warnings;
    facts.sourceMap = &file.map;
    facts.inactive = file.inactive;
    // The empty argument passes no resolved names, so these documents have no "entities" array.
    texts_[index] = collectedText(setting_.lineEnds, [&](ListingSink& sink) {
      writeJsonReport(sink, file.entries, facts, {}, JsonLayout::OneLine,
                      setting_.options.encoding);
    });
    return {};
  }

  void write(ListingSink& sink) override {
    for (const std::string& text : texts_) sink.writeText(text);
  }

 private:
  const WholeRunSetting setting_;
  std::vector<std::string> texts_;
};

}  // namespace

std::unique_ptr<WholeRunForm> makeJsonLinesForm(const WholeRunSetting& setting) {
  return std::make_unique<JsonLinesForm>(setting);
}

}  // namespace kelda
