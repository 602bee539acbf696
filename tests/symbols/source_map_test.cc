// Where each position of a scan that followed include files comes from.
#include "symbols/source_map.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelda {
namespace {

TEST(SourceMap, PlacingWithACursorAgreesWithASearchInAnyOrder) {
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
    const SourcePlace stepped = map.place(position, cursor);
    EXPECT_EQ(stepped.file, searched.file) << position;
    EXPECT_EQ(stepped.line, searched.line) << position;
  }
}

}  // namespace
}  // namespace kelda
