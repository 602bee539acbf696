#pragma once
// A name's lines by file: the source's first, then each include file's in
// the order the files were first read, each ascending and each line once.
#include <cstdint>
#include <span>
#include <vector>

#include "symbols/line_number.h"
#include "symbols/source_map.h"

namespace kelda {

struct FileLines {
  FileNumber file = 0;
  std::vector<LineNumber> lines;
};

// Groups one name's positions after another, its buffers kept from name to
// name: a list of thousands of names allocates nothing once warm.
class FileLineGroups {
 public:
  // The positions of the scan as lines of their files, valid until the next
  // call; with no map (or one of the source alone) the positions are the
  // source's lines.
  std::span<const FileLines> group(std::span<const LineNumber> positions, const SourceMap* map);

 private:
  std::vector<FileLines> files_;      // the first used_ hold this name's files
  std::vector<bool> unsorted_;        // by slot: a line came before an earlier one
  std::vector<std::int32_t> slotOf_;  // by file number, -1 where none yet
  std::vector<FileNumber> touched_;   // the file numbers given a slot
  std::size_t used_ = 0;
};

// The same as a copy of its own, for callers that keep the lines.
std::vector<FileLines> linesByFile(std::span<const LineNumber> positions, const SourceMap* map);

}  // namespace kelda
