#pragma once
// Hands the scanner the source one character at a time, a line separator
// (code 13) after every line holding characters, then the end of input. Every
// piece of the source read goes to the source listener, and every line begun
// to the scan's control as progress. Asked to, it inserts an include file's
// lines where its directive ends, then goes on with the rest of the line.
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/directive_state.h"
#include "scanner/include_finder.h"
#include "scanner/scan_control.h"
#include "scanner/source_listener.h"
#include "scanner/token.h"
#include "scanner/transition_table.h"
#include "symbols/line_number.h"
#include "symbols/source_map.h"
#include "system/line_reader.h"

namespace kelda {

constexpr int LineSeparator = 13;

class SourceReader {
 public:
  // The listener is watched so that a failed listing write stops the reading.
  SourceReader(LineReader& input, SourceListener& listener, ScanControl& control);
  ~SourceReader();
  SourceReader(const SourceReader&) = delete;
  SourceReader& operator=(const SourceReader&) = delete;

  // From now on include() follows the files the finder finds, from the
  // source at sourcePath, and the map learns where each position's line is.
  // Without it include() does nothing: the source is read alone.
  void followIncludes(const IncludeFinder& finder, SourceMap& map, std::string sourcePath);
  // An include file's text from elsewhere than its path (an editor's unsaved
  // copy): the opener gives a descriptor reading it, or -1 for the file itself.
  void openIncludesWith(std::function<int(const std::string& path)> opener) {
    following_.opener = std::move(opener);
  }
  // After an include directive on the current line, with nothing delivered
  // past it: the named file's lines come next, then the rest of this line. A
  // file not found, one that includes itself or one nested too deep is a
  // warning instead. The listener hears the file begin, its lines, and its
  // end.
  void include(std::string_view name);
  // What the conditionals make of the code from here on: whether it is
  // compiled, and whether a branch-ending directive ({$ELSE}, {$ENDIF}, ...)
  // now would end the branch left out. The lines begun from here on are told
  // compiled or not by it. Without it every line is compiled.
  void conditionals(bool compiled, bool endable) {
    compiled_ = compiled;
    endable_ = endable;
  }
  // The lines the conditionals left out, in runs of consecutive lines of a
  // file in the order read; empty when every line was compiled.
  const std::vector<InactiveLines>& inactiveLines() const { return inactive_; }
  // The warnings of the scan in the order they were given: what include()
  // could not follow, each at its directive, then those the lexer adds.
  const std::vector<DirectiveWarning>& warnings() const { return warnings_; }
  void addWarnings(std::span<const DirectiveWarning> more) {
    warnings_.insert(warnings_.end(), more.begin(), more.end());
  }

  // The next byte (0 to 255), LineSeparator, or EndOfInput from then on.
  int nextChar() {
    if (column_ < line_.size()) return static_cast<unsigned char>(line_[column_++]);
    return afterPiece();
  }
  // Passes over the characters before the next `stop` on the current line
  // and delivers that one, or, when the line holds none, what follows the
  // line. For the bodies of comments and strings, where only the end counts.
  int skipTo(char stop) {
    if (column_ < line_.size()) {
      const void* hit = std::memchr(line_.data() + column_, stop, line_.size() - column_);
      if (hit != nullptr) {
        column_ = static_cast<std::size_t>(static_cast<const char*>(hit) - line_.data()) + 1;
        return static_cast<unsigned char>(stop);
      }
      column_ = line_.size();
    }
    return afterPiece();
  }
  // The rest of the current piece of the line from the character delivered
  // last, which must have been a character of the line (not a separator);
  // and a step over characters of it. Together they let a whole identifier
  // be taken straight from the line. A very long line comes in pieces:
  // lineGoesOn() tells that the piece is not the line's last.
  std::string_view restOfLine() const { return line_.substr(column_ - 1); }
  void skip(std::size_t count) { column_ += count; }
  bool lineGoesOn() const { return lineGoesOn_; }
  // The column on its line (from 0) of the character delivered last, or
  // LineEnd when that was the separator or the end of the input.
  std::size_t currentColumn() const {
    return separatorDelivered_ ? LineEnd : pieceStart_ + column_ - 1;
  }

  // One character of lookahead after a character of a line: what nextChar()
  // will deliver, without taking it. It never reads past the line's end (the
  // separator comes first), but may read the line's next piece.
  int peekChar() {
    if (column_ < line_.size()) return static_cast<unsigned char>(line_[column_]);
    return peekAfterPiece();
  }
  // The characters of the current piece not yet delivered; skip() passes over
  // them.
  std::string_view pending() const { return line_.substr(column_); }
  // With nothing pending: moves on to what follows the piece. Answers
  // LineSeparator (delivered) at the line's end, EndOfInput at the input's,
  // or 0 when a further piece or line is there, its characters all pending.
  int moveOn();
  // The position within its line (from 0) of the character nextChar() would
  // deliver next; long lines count on across their pieces.
  std::size_t column() const { return pieceStart_ + column_; }
  // The number of the last line read in its file; that of the line being
  // scanned.
  LineNumber lineNumber() const { return lineNumber_; }
  // The lines read so far in all files (and one more for the rest of each
  // line an include file interrupted): the scan's position, which never goes
  // back. The source's line number when nothing is included.
  LineNumber position() const { return position_; }
  // The most lines any include file read had (0 without includes).
  LineNumber longestFile() const { return longestFile_; }
  // The file of the line being scanned (0: the source).
  FileNumber fileNumber() const { return file_; }
  // A read error of the source, or a failed listing write.
  bool failed() const;

 private:
  // Past the piece's last character: the line's separator when it is due,
  // without a call, as it comes once a line; else what nextLine() reads.
  [[gnu::always_inline]] int afterPiece() {
    if (!lineGoesOn_ && haveLine_ && !separatorDelivered_) {
      separatorDelivered_ = true;
      return LineSeparator;
    }
    return nextLine();
  }
  int nextLine();
  int peekAfterPiece();
  int endOfInput();
  // Reads the next piece of the source; false at its end or on a failure.
  bool readPiece();
  // At the end of an include file: back to the file that included it, where
  // it stopped. False when the source itself ended.
  bool resumeIncluder();
  // Whether the line begun is compiled, as conditionals() said; a line the
  // compiler does not compile joins the inactive runs.
  bool lineCompiled();

  // A file that include() interrupted, to go on with afterwards.
  struct Suspended {
    LineReader* input;
    std::string path;
    std::string_view line;
    std::size_t column, pieceStart;
    LineNumber lineNumber;
    FileNumber file;
    bool haveLine, separatorDelivered, lineGoesOn;
  };
  struct Following {
    const IncludeFinder* finder = nullptr;
    SourceMap* map = nullptr;
    std::function<int(const std::string&)> opener;
    std::string path;  // of the file being read
    std::vector<Suspended> suspended;
    std::vector<std::unique_ptr<LineReader>> inputs;                  // of the include files open
    std::vector<std::pair<std::uint64_t, std::uint64_t>> identities;  // device, inode
    bool sourceIdentified = false;  // the source's own identity, taken at the first include
  };

  LineReader* input_;
  SourceListener& listener_;
  ScanControl& control_;
  std::string_view line_;       // the current piece of the current line
  std::size_t column_ = 0;      // 0-based position of the next character
  std::size_t pieceStart_ = 0;  // the line's column of the piece's first character
  LineNumber lineNumber_ = 0;
  LineNumber position_ = 0;
  LineNumber longestFile_ = 0;
  FileNumber file_ = 0;
  Following following_;
  std::vector<DirectiveWarning> warnings_;
  std::vector<InactiveLines> inactive_;
  bool compiled_ = true;
  bool endable_ = false;
  bool lineIsCompiled_ = true;  // of the line being read
  bool haveLine_ = false;
  bool separatorDelivered_ = true;
  bool ended_ = false;
  bool lineGoesOn_ = false;  // the current piece is not the line's last
};

}  // namespace kelda
