#pragma once
// A name's lines by file: the source's first, then each include file's in
// the order the files were first read, each ascending and each line once.
#include <span>
#include <vector>

#include "symbols/line_number.h"
#include "symbols/source_map.h"

namespace kelda {

struct FileLines {
  FileNumber file = 0;
  std::vector<LineNumber> lines;
};

// The positions of the scan as lines of their files; with no map (or one of
// the source alone) the positions are the source's lines.
std::vector<FileLines> linesByFile(std::span<const LineNumber> positions, const SourceMap* map);

}  // namespace kelda
