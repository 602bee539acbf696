#pragma once
// The paged text listing as a form of the report: the numbered program
// listing while the source is read (when asked for), then the lists the
// options show (by kind when names were resolved) and the tables-full line.
#include <memory>

#include "report/program_listing.h"
#include "report/report_form.h"

namespace kelda {

class TextForm final : public ReportForm {
 public:
  explicit TextForm(const FormSetting& setting);

  // The program listing's heading when the program is listed.
  void begin() override;
  // The scan; without the resolver nobody reads where a token's name is filed.
  ScanOutcome scan(const ScanParts& parts, resolve::LexemeTap* lexemes) override;
  void sourcePiece(std::string_view piece, const SourceLine& line, bool startsLine,
                   bool endsLine) override {
    listing_.sourcePiece(piece, line, startsLine, endsLine);
  }
  void fileBegins(FileNumber file, std::string_view name) override {
    listing_.fileBegins(file, name);
  }
  void fileEnds(FileNumber file, FileNumber resumed, std::string_view resumedName) override {
    listing_.fileEnds(file, resumed, resumedName);
  }
  void finish(const RunReport& report) override;

 private:
  SymbolTable& table_;
  const RunOptions& options_;
  PageState pages_;
  ProgramListing listing_;
};

std::unique_ptr<ReportForm> makeTextForm(const FormSetting& setting);

}  // namespace kelda
