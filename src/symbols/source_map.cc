/*
 * Maps positions of a scan, which rise across included files, back to a file and its line. Each
 * segment holds where a stretch begins and runs until the next one; place and run find the last
 * segment starting at or before a position and add the distance. This needs segments in ascending
 * order, so resume must be called with rising positions.
 */
#include "symbols/source_map.h"

#include <algorithm>
#include <limits>

namespace kelda {

SourceMap::SourceMap(std::string sourceName) {
  files_.push_back(std::move(sourceName));
  segments_.push_back({1, 0, 1});
}

// Names are compared as spelled, so two spellings of one path get two numbers.
FileNumber SourceMap::fileNumber(const std::string& name) {
  const auto found = std::find(files_.begin(), files_.end(), name);
  if (found != files_.end()) return static_cast<FileNumber>(found - files_.begin());
  files_.push_back(name);
  return static_cast<FileNumber>(files_.size() - 1);
}

void SourceMap::resume(LineNumber position, FileNumber file, LineNumber line) {
  // A segment that never got a line of its own is replaced.
  if (!segments_.empty() && segments_.back().position >= position) segments_.pop_back();
  segments_.push_back({position, file, line});
}

SourcePlace SourceMap::place(LineNumber position) const {
  const auto after =
      std::upper_bound(segments_.begin(), segments_.end(), position,
                       [](LineNumber value, const Segment& s) { return value < s.position; });
  if (after == segments_.begin()) return {0, position};
  const Segment& s = *(after - 1);
  return {s.file, s.line + (position - s.position)};
}

SourceRun SourceMap::run(LineNumber position, std::size_t& cursor) const {
  const std::size_t count = segments_.size();
  // A cursor past the segments or ahead of the position starts again from the first segment.
  if (cursor >= count || position < segments_[cursor].position) {
    cursor = 0;
    if (position < segments_[0].position) return {0, position, position, segments_[0].position};
  }
  // Ahead a few segments at most, then a search over the rest.
  for (int step = 0; cursor + 1 < count && segments_[cursor + 1].position <= position; ++step) {
    if (step == 4) {
      const auto after = std::upper_bound(
          segments_.begin() + static_cast<std::ptrdiff_t>(cursor + 1), segments_.end(), position,
          [](LineNumber value, const Segment& s) { return value < s.position; });
      cursor = static_cast<std::size_t>(after - segments_.begin()) - 1;
      break;
    }
    ++cursor;
  }
  const Segment& s = segments_[cursor];
  // The last segment is open: the map does not know where the scan ends.
  const LineNumber end =
      cursor + 1 < count ? segments_[cursor + 1].position : std::numeric_limits<LineNumber>::max();
  return {s.file, s.position, s.line, end};
}

LineNumber SourceMap::fileLength(FileNumber file, LineNumber lastPosition) const {
  LineNumber length = 0;
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    const Segment& s = segments_[i];
    const LineNumber end = i + 1 < segments_.size() ? segments_[i + 1].position - 1 : lastPosition;
    // A file may have several segments, so the furthest line counts. A segment starting after
    // lastPosition had no line read; a file without lines gives 0.
    if (s.file == file && end >= s.position) length = std::max(length, s.line + (end - s.position));
  }
  return length;
}

}  // namespace kelda
