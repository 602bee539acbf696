#include "report/page_layout.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

namespace kelda {

namespace {

// The last second of 9999: later years no longer have four digits, which
// every form of the date expects.
constexpr long long LastEpochSecond = 253402300799;

}  // namespace

bool sourceDateEpoch(std::time_t& when) {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  if (text == nullptr || *text == '\0') return false;
  long long seconds = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, failure] = std::from_chars(text, end, seconds);
  if (failure != std::errc() || stop != end || seconds < 0 || seconds > LastEpochSecond) {
    return false;
  }
  when = static_cast<std::time_t>(seconds);
  return true;
}

bool sourceDateEpochInvalid() {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  std::time_t when = 0;
  return text != nullptr && *text != '\0' && !sourceDateEpoch(when);
}

StartStamp stampFromClock() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  StartStamp stamp{"00-00-0000", "00:00"};
  // A given epoch is shown in UTC, so that the same value gives the same
  // heading whatever the time zone of the machine.
  const bool fixed = sourceDateEpoch(now);
  if ((fixed ? gmtime_r(&now, &local) : localtime_r(&now, &local)) == nullptr) return stamp;
  char date[16];
  char time[8];
  if (std::strftime(date, sizeof date, "%m-%d-%Y", &local) == 10) stamp.startDate = date;
  if (std::strftime(time, sizeof time, "%H:%M", &local) == 5) stamp.startTime = time;
  return stamp;
}

PageState::PageState(ListingSink& sink, const RunOptions& options, std::string inputFileName,
                     StartStamp stamp)
    : sink_(sink),
      options_(options),
      inputFileName_(std::move(inputFileName)),
      stamp_(std::move(stamp)) {}

void PageState::writeRule() {
  const int width = options_.lineWidth - 1;
  if (width > 0) sink_.writeText(std::string(static_cast<std::size_t>(width), '='));
  sink_.endLine();
}

void PageState::writeHeadingLines() {
  const int lineWidth = options_.lineWidth;
  sink_.writeText("Source file: ");
  sink_.writeText(inputFileName_);
  // A long name pushes the page field onto a line of its own; advanceToColumn
  // ends the line for it.
  sink_.advanceToColumn(lineWidth - 8);
  sink_.writeText("Page ");
  sink_.writeNumberField(pageNumber_, 3);
  sink_.endLine();

  const std::size_t title = static_cast<std::size_t>(listNumber_);
  sink_.writeText(title < listTitles.size() ? listTitles[title] : std::string_view{});
  sink_.advanceToColumn(lineWidth - 18);
  sink_.writeText(stamp_.startTime);
  sink_.writeText("   ");
  sink_.writeText(stamp_.startDate);
  sink_.endLine();

  writeRule();
  lineCount_ = 4;
}

void PageState::writeListHeader() {
  ++pageNumber_;
  if (options_.printerMode) {
    if (pageNumber_ > 1) {
      sink_.writeFormFeed();
      sink_.endLine();
    }
  } else {
    writeRule();
  }
  writeHeadingLines();
}

void PageState::breakPage() {
  if (!options_.printerMode) return;
  ++pageNumber_;
  sink_.writeFormFeed();
  sink_.endLine();
  writeHeadingLines();
}

}  // namespace kelda
