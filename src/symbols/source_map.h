#pragma once
// Where each line of a scan comes from. The scan numbers the lines it reads
// on across the files it follows (the source, then its include files where
// they are inserted), so that the references of a name never go back; the
// map turns such a position into the file and its own line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "symbols/line_number.h"

namespace kelda {

// A file of the scan by number: 0 is the source given, the others its
// include files in the order they were first read.
using FileNumber = std::uint32_t;

struct SourcePlace {
  FileNumber file = 0;
  LineNumber line = 0;
};

// Positions from `first` up to before `end` that are lines of one file, the
// first of them its `line`.
struct SourceRun {
  FileNumber file = 0;
  LineNumber first = 0;
  LineNumber line = 0;
  LineNumber end = 0;
};

class SourceMap {
 public:
  // A map of one file, the source, whose positions are its lines.
  explicit SourceMap(std::string sourceName = {});

  // The number of the file as named, a new one the first time.
  FileNumber fileNumber(const std::string& name);
  const std::string& fileName(FileNumber file) const { return files_[file]; }
  std::size_t fileCount() const { return files_.size(); }

  // From position on, the lines are those of file from line on.
  void resume(LineNumber position, FileNumber file, LineNumber line);

  // The file and line of a position of the scan.
  SourcePlace place(LineNumber position) const;
  // The run of lines a position is in, for positions taken in ascending
  // order: `cursor` (0 at first) keeps the segment of the last one, so that
  // the next costs a step, not a search. Any order still gives the right run.
  SourceRun run(LineNumber position, std::size_t& cursor) const;

  // The last line of the file that a scan ending at `lastPosition` read.
  LineNumber fileLength(FileNumber file, LineNumber lastPosition) const;

  // Whether every position is a line of the source: nothing was included.
  bool sourceOnly() const { return segments_.size() == 1; }

 private:
  struct Segment {
    LineNumber position;  // the first position of the segment
    FileNumber file;
    LineNumber line;  // the line of that position
  };
  std::vector<std::string> files_;
  std::vector<Segment> segments_;  // by ascending position
};

}  // namespace kelda
