#include "report/file_lines.h"

#include <algorithm>

namespace kelda {

std::span<const FileLines> FileLineGroups::group(std::span<const LineNumber> positions,
                                                 const SourceMap* map) {
  used_ = 0;
  const auto slot = [&](FileNumber file) -> std::size_t {
    if (used_ == files_.size()) files_.emplace_back();
    if (used_ == unsorted_.size()) unsorted_.push_back(false);
    files_[used_].file = file;
    files_[used_].lines.clear();
    unsorted_[used_] = false;
    return used_++;
  };
  // The source stays first even without lines of its own.
  slot(0);
  if (map == nullptr || map->sourceOnly()) {
    files_[0].lines.assign(positions.begin(), positions.end());
    return {files_.data(), used_};
  }
  if (slotOf_.size() < map->fileCount()) slotOf_.resize(map->fileCount(), -1);
  slotOf_[0] = 0;
  touched_.clear();
  touched_.push_back(0);
  // A name's positions ascend, so the segment of one is mostly that of the
  // one before; its file's slot too.
  std::size_t cursor = 0;
  std::size_t current = 0;
  for (std::size_t i = 0; i < positions.size();) {
    const SourceRun run = map->run(positions[i], cursor);
    if (files_[current].file != run.file) {
      std::int32_t& found = slotOf_[run.file];
      if (found < 0) {
        found = static_cast<std::int32_t>(slot(run.file));
        touched_.push_back(run.file);
      }
      current = static_cast<std::size_t>(found);
    }
    std::vector<LineNumber>& lines = files_[current].lines;
    // The positions within the run, its file's lines one for one.
    do {
      const LineNumber line = run.line + (positions[i] - run.first);
      if (lines.empty() || lines.back() < line) {
        lines.push_back(line);
      } else if (lines.back() != line) {
        // A file read twice gives its lines twice, and not in order.
        unsorted_[current] = true;
        lines.push_back(line);
      }
      ++i;
    } while (i < positions.size() && positions[i] >= run.first && positions[i] < run.end);
  }
  for (const FileNumber file : touched_) slotOf_[file] = -1;
  for (std::size_t i = 0; i < used_; ++i) {
    if (!unsorted_[i]) continue;
    std::vector<LineNumber>& lines = files_[i].lines;
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  }
  // The include files in the order of their numbers, the source before them.
  std::sort(files_.begin() + 1, files_.begin() + static_cast<std::ptrdiff_t>(used_),
            [](const FileLines& a, const FileLines& b) { return a.file < b.file; });
  return {files_.data(), used_};
}

std::vector<FileLines> linesByFile(std::span<const LineNumber> positions, const SourceMap* map) {
  FileLineGroups groups;
  const std::span<const FileLines> files = groups.group(positions, map);
  return {files.begin(), files.end()};
}

}  // namespace kelda
