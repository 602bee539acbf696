#pragma once
// Headings and page accounting of the listing.
#include <array>
#include <ctime>
#include <string>
#include <string_view>

#include "options/run_options.h"
#include "system/listing_sink.h"

namespace kelda {

// The headings by list number: the program listing, the four lexical lists,
// then the lists that only resolved names have.
inline constexpr std::array<std::string_view, 12> listTitles = {
    "KELDA Program Listing",
    "KELDA Variables List",
    "KELDA Procedures and Functions List",
    "KELDA Builtin Procedures List",
    "KELDA Reserved Words List",
    "KELDA Units List",
    "KELDA Types List",
    "KELDA Constants List",
    "KELDA Fields and Properties List",
    "KELDA Parameters List",
    "KELDA Labels List",
    "KELDA Unresolved and External Names List",
};
// The numbers of the lists only resolved names have.
enum ResolvedListNumber : int {
  UnitsList = 5,
  TypesList,
  ConstantsList,
  FieldsList,
  ParametersList,
  LabelsList,
  UnresolvedList,
};
static_assert(UnresolvedList + 1 == static_cast<int>(listTitles.size()));

// The start of the run as the headings show it.
struct StartStamp {
  std::string startDate;  // MM-DD-YYYY
  std::string startTime;  // HH:MM
};
// SOURCE_DATE_EPOCH, the seconds since 1970 that reproducible output is to
// show, when it is set to a plain decimal number within the years 1970 to
// 9999; false otherwise, and the clock is then used by every form alike.
bool sourceDateEpoch(std::time_t& when);
// True when SOURCE_DATE_EPOCH is set and not empty but no such number: a
// value to warn of.
bool sourceDateEpochInvalid();
// The local date and time now, or the time SOURCE_DATE_EPOCH gives (in UTC).
StartStamp stampFromClock();

class PageState {
 public:
  PageState(ListingSink& sink, const RunOptions& options, std::string inputFileName,
            StartStamp stamp);

  // The heading of the program listing (list 0) or a list; in printer mode a
  // heading after the first starts a new page.
  void writeListHeader();
  // Called before a writer begins a line (the previous one may still be
  // open); breaks the page when it is full.
  void countLine() {
    if (++lineCount_ > options_.pageLength) breakPage();
  }

  int listNumber() const { return listNumber_; }
  void setListNumber(int number) { listNumber_ = number; }
  int pageNumber() const { return pageNumber_; }
  int lineCount() const { return lineCount_; }

 private:
  void breakPage();
  void writeHeadingLines();
  void writeRule();

  ListingSink& sink_;
  const RunOptions& options_;
  std::string inputFileName_;
  StartStamp stamp_;
  int pageNumber_ = 0;
  int lineCount_ = 0;
  int listNumber_ = 0;
};

}  // namespace kelda
