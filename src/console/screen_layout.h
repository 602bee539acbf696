#pragma once
// Where the lines of a run stand on the screen: the banner on row 1, every
// message and prompt from column 10.

namespace kelda {

constexpr int MessageColumn = 10;

enum ScreenRow : int {
  MessageRow = 10,  // the run's announcement, the prompts, refusals, the Escape stop
  ProgressRow = 12,
  ReportRow = 14,
  SummaryRow = 16,
  FinishedRow = 18,
};

}  // namespace kelda
