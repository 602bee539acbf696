// Where each position of a scan that followed include files comes from.
#include "symbols/source_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kelda {
namespace {

TEST(SourceMap, RunsFoundWithACursorAgreeWithASearchInAnyOrder) {
  SourceMap map("main.pas");
  const FileNumber inc = map.fileNumber("inc.inc");
  // Many short segments, so that the cursor steps and also searches.
  for (LineNumber at = 3; at < 200; at += 3) map.resume(at, at % 2 == 0 ? 0 : inc, at);
  std::vector<LineNumber> order;
  for (LineNumber p = 0; p < 210; ++p) order.push_back(p);
  for (LineNumber p = 0; p < 210; p += 37) order.push_back(p);
  order.push_back(5);
  order.push_back(190);
  std::size_t cursor = 0;
  for (const LineNumber position : order) {
    const SourcePlace searched = map.place(position);
    const SourceRun run = map.run(position, cursor);
    ASSERT_TRUE(run.first <= position && position < run.end) << position;
    EXPECT_EQ(run.file, searched.file) << position;
    EXPECT_EQ(run.line + (position - run.first), searched.line) << position;
    // Every position of the run is where the search puts it.
    for (LineNumber p = run.first; p < std::min<LineNumber>(run.end, 210); ++p) {
      EXPECT_EQ(map.place(p).file, run.file) << p;
      EXPECT_EQ(map.place(p).line, run.line + (p - run.first)) << p;
    }
  }
}

}  // namespace
}  // namespace kelda
