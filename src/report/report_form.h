#pragma once
// One form of the report (the text listing, the web page, the JSON document,
// and any added later), behind the interface the run drives: the form hears
// the source as it is read and, if it asks for them, the scan's tokens; at
// the end it gets the classified entries and the facts of the run.
#include <memory>

#include "options/run_options.h"
#include "report/cross_reference.h"
#include "report/page_layout.h"
#include "report/report_facts.h"
#include "report/site_links.h"
#include "resolve/lexeme.h"
#include "resolve/lexeme_tap.h"
#include "resolve/resolution.h"
#include "scanner/scan_source.h"
#include "scanner/source_listener.h"
#include "symbols/symbol_table.h"
#include "system/listing_sink.h"

namespace kelda {

// What every form is made from. All of it must outlive the form; the facts
// hold the file name, dialect and stamp when the form is made, and the counts
// once the scan has ended.
struct FormSetting {
  ListingSink& sink;
  SymbolTable& table;
  const RunOptions& options;
  const ReportFacts& facts;
  const StartStamp& stamp;
  // When the form is a page of a site: its links to the rest of the site.
  const SiteLinks* site = nullptr;
};

// The names of a source tied to their declarations, when they were resolved
// (resolution null otherwise), and the tokens they were resolved from.
struct ResolvedNames {
  const resolve::Resolution* resolution = nullptr;
  const resolve::LexemeList* lexemes = nullptr;
};

// What the run hands the form at the end; a later stage of the run adds its
// own results here.
struct RunReport {
  const CrossReference& entries;  // the classified entries in key order
  const ReportFacts& facts;       // the counts of the finished scan
  const ResolvedNames& resolved;  // the names tied to their declarations, when asked
};

class ReportForm : public SourceListener {
 public:
  explicit ReportForm(ListingSink& sink) : sink_(sink) {}

  // Before the scan: whatever precedes the program.
  virtual void begin() {}
  // The whole scan, heard by this form and by the resolver's tap when names
  // are resolved: by default the form hears no tokens, so that it pays
  // nothing per token. A form that wants them overrides it with
  // scanWithForm(parts, *this, lexemes).
  virtual ScanOutcome scan(const ScanParts& parts, resolve::LexemeTap* lexemes);
  // After a finished scan: the rest of the form.
  virtual void finish(const RunReport& report) = 0;

  // A form that shows no program ignores the source.
  void sourcePiece(std::string_view, const SourceLine&, bool, bool) override {}
  void endPiece() override {}
  bool failed() const final { return sink_.failed(); }

 protected:
  ListingSink& sink_;
};

// The scan with the tap (a form, or NoTokenTap) and the resolver's tap when
// there is one; each case is instantiated on its own.
template <typename Tap>
ScanOutcome scanWithForm(const ScanParts& parts, Tap& tap, resolve::LexemeTap* lexemes) {
  if (lexemes == nullptr) return scanHearing(parts, tap);
  if constexpr (Tap::wanted) {
    TapPair<Tap, resolve::LexemeTap> both{tap, *lexemes};
    return scanHearing(parts, both);
  } else {
    return scanHearing(parts, *lexemes);
  }
}

// The form the options ask for: the only place that chooses by the format.
std::unique_ptr<ReportForm> makeReportForm(const FormSetting& setting);

}  // namespace kelda
