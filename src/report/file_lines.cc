#include "report/file_lines.h"

#include <algorithm>

namespace kelda {

std::vector<FileLines> linesByFile(std::span<const LineNumber> positions, const SourceMap* map) {
  std::vector<FileLines> files;
  if (map == nullptr || map->sourceOnly()) {
    files.push_back({0, {positions.begin(), positions.end()}});
    return files;
  }
  files.resize(map->fileCount());
  for (std::size_t file = 0; file < files.size(); ++file) {
    files[file].file = static_cast<FileNumber>(file);
  }
  for (const LineNumber position : positions) {
    const SourcePlace place = map->place(position);
    files[place.file].lines.push_back(place.line);
  }
  // A file read twice gives its lines twice, and not in order.
  for (FileLines& file : files) {
    std::sort(file.lines.begin(), file.lines.end());
    file.lines.erase(std::unique(file.lines.begin(), file.lines.end()), file.lines.end());
  }
  // The source stays first even without lines of its own.
  std::erase_if(files, [](const FileLines& f) { return f.file != 0 && f.lines.empty(); });
  return files;
}

}  // namespace kelda
