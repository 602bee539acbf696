#include "report/file_lines.h"

#include <algorithm>

namespace kelda {

std::vector<FileLines> linesByFile(std::span<const LineNumber> positions, const SourceMap* map) {
  std::vector<FileLines> files;
  if (map == nullptr || map->sourceOnly()) {
    files.push_back({0, {positions.begin(), positions.end()}});
    return files;
  }
  // Only the files the name occurs in cost anything: a source with hundreds
  // of include files has thousands of names each in one or two of them.
  std::vector<SourcePlace> places;
  places.reserve(positions.size());
  for (const LineNumber position : positions) places.push_back(map->place(position));
  // A file read twice gives its lines twice, and not in order.
  std::sort(places.begin(), places.end(), [](const SourcePlace& a, const SourcePlace& b) {
    return a.file != b.file ? a.file < b.file : a.line < b.line;
  });
  // The source stays first even without lines of its own.
  files.push_back({0, {}});
  for (const SourcePlace& place : places) {
    if (place.file != files.back().file) files.push_back({place.file, {}});
    std::vector<LineNumber>& lines = files.back().lines;
    if (lines.empty() || lines.back() != place.line) lines.push_back(place.line);
  }
  return files;
}

}  // namespace kelda
