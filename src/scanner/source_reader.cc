#include "scanner/source_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kelda {

namespace {

// The device and inode of a file, to know it again under another name.
std::pair<std::uint64_t, std::uint64_t> identityOf(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// Whether the line begins (after blanks) with a directive that ends a
// conditional's branch: {$ELSE}, {$ELSEIF ...}, {$ENDIF}, {$IFEND}.
bool beginsWithBranchEnd(std::string_view line) {
  // By hand: find_first_not_of asks memchr of every byte.
  std::size_t at = 0;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\f')) ++at;
  if (at == line.size()) return false;
  if (line.substr(at, 2) == "{$") {
    at += 2;
  } else if (line.substr(at, 3) == "(*$") {
    at += 3;
  } else {
    return false;
  }
  std::size_t end = at;
  while (end < line.size() && end - at < 6 &&
         ((line[end] >= 'A' && line[end] <= 'Z') || (line[end] >= 'a' && line[end] <= 'z'))) {
    ++end;
  }
  // Capitalised in place: a line left out costs no allocation.
  char word[6];
  const std::size_t length = end - at;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = line[at + i];
    word[i] = static_cast<char>(c >= 'a' ? c - ('a' - 'A') : c);
  }
  const std::string_view capitals(word, length);
  return capitals == "ELSE" || capitals == "ELSEIF" || capitals == "ENDIF" || capitals == "IFEND";
}

}  // namespace

SourceReader::SourceReader(LineReader& input, SourceListener& listener, ScanControl& control)
    : input_(&input), listener_(listener), control_(control) {}

SourceReader::~SourceReader() = default;

bool SourceReader::failed() const {
  return input_->failed() || listener_.failed();
}

void SourceReader::followIncludes(const IncludeFinder& finder, SourceMap& map,
                                  std::string sourcePath) {
  following_.finder = &finder;
  following_.map = &map;
  following_.path = std::move(sourcePath);
}

void SourceReader::include(std::string_view name) {
  if (following_.finder == nullptr) return;
  const auto warn = [&](std::string text) {
    warnings_.push_back(
        {following_.path, static_cast<std::uint64_t>(lineNumber_), std::move(text), file_});
  };
  const std::string shown(name);
  if (following_.suspended.size() >= MaxIncludeNesting) {
    warn("include file " + shown + " nested deeper than " + std::to_string(MaxIncludeNesting) +
         " files, not read");
    return;
  }
  // A source without include directives costs no stat of its own.
  if (!following_.sourceIdentified) {
    following_.sourceIdentified = true;
    struct stat source {};
    if (stat(following_.path.c_str(), &source) == 0) {
      following_.identities.push_back(identityOf(source));
    }
  }
  std::string path = following_.finder->find(name, following_.path);
  if (path.empty()) {
    warn("include file " + shown + " not found");
    return;
  }
  const int given = following_.opener ? following_.opener(path) : -1;
  const int fd = given >= 0 ? given : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat status {};
  // A text given elsewhere still has the identity of its path.
  if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      (given >= 0 && stat(path.c_str(), &status) != 0)) {
    warn("include file " + path + ": " + std::strerror(fd < 0 ? errno : EINVAL));
    if (fd >= 0) close(fd);
    return;
  }
  const auto identity = identityOf(status);
  if (std::find(following_.identities.begin(), following_.identities.end(), identity) !=
      following_.identities.end()) {
    // Followed, it would insert itself again and again.
    warn("include file " + path + " includes itself, not read again");
    close(fd);
    return;
  }
  following_.suspended.push_back({input_, following_.path, line_, column_, pieceStart_, lineNumber_,
                                  file_, haveLine_, separatorDelivered_, lineGoesOn_});
  following_.identities.push_back(identity);
  following_.inputs.push_back(std::make_unique<LineReader>(fd));
  input_ = following_.inputs.back().get();
  file_ = following_.map->fileNumber(path);
  following_.path = std::move(path);
  // The piece heard last stays where it is; the listener is done with it.
  listener_.endPiece();
  listener_.fileBegins(file_, following_.map->fileName(file_));
  following_.map->resume(position_ + 1, file_, 1);
  line_ = {};
  column_ = 0;
  pieceStart_ = 0;
  lineNumber_ = 0;
  haveLine_ = false;
  separatorDelivered_ = true;
  lineGoesOn_ = false;
}

bool SourceReader::resumeIncluder() {
  if (following_.suspended.empty()) return false;
  if (input_->failed()) {
    warnings_.push_back({following_.path, static_cast<std::uint64_t>(lineNumber_),
                         "include file not read whole: " + input_->error(), file_});
  }
  longestFile_ = std::max(longestFile_, lineNumber_);
  const FileNumber ended = file_;
  const Suspended& back = following_.suspended.back();
  input_ = back.input;
  following_.path = back.path;
  line_ = back.line;
  column_ = back.column;
  pieceStart_ = back.pieceStart;
  lineNumber_ = back.lineNumber;
  file_ = back.file;
  haveLine_ = back.haveLine;
  separatorDelivered_ = back.separatorDelivered;
  lineGoesOn_ = back.lineGoesOn;
  following_.suspended.pop_back();
  following_.inputs.pop_back();
  following_.identities.pop_back();
  // The rest of the interrupted line is a position of its own.
  ++position_;
  following_.map->resume(position_, file_, lineNumber_);
  listener_.fileEnds(ended, file_, following_.map->fileName(file_));
  return true;
}

int SourceReader::nextLine() {
  for (;;) {
    // A line's separator comes after its last piece, and only when the line
    // held at least one character.
    if (!lineGoesOn_ && haveLine_ && !separatorDelivered_) {
      separatorDelivered_ = true;
      return LineSeparator;
    }
    if (ended_) break;
    if (!readPiece()) {
      if (!resumeIncluder()) break;
      if (column_ < line_.size()) return static_cast<unsigned char>(line_[column_++]);
      continue;
    }
    if (!line_.empty()) {
      column_ = 1;
      return static_cast<unsigned char>(line_[0]);
    }
  }
  return endOfInput();
}

int SourceReader::moveOn() {
  for (;;) {
    if (!lineGoesOn_ && haveLine_ && !separatorDelivered_) {
      separatorDelivered_ = true;
      return LineSeparator;
    }
    if (ended_) break;
    if (!readPiece()) {
      if (!resumeIncluder()) break;
      if (column_ < line_.size()) return 0;
      continue;
    }
    if (!line_.empty()) return 0;
  }
  return endOfInput();
}

int SourceReader::peekAfterPiece() {
  // The line's next piece holds the next character, unless the line ends.
  while (lineGoesOn_) {
    if (!readPiece()) return endOfInput();
    if (!line_.empty()) return static_cast<unsigned char>(line_[0]);
  }
  if (haveLine_ && !separatorDelivered_) return LineSeparator;
  // Past a separator the next line is not read ahead: callers look ahead
  // only after a character of a line.
  return ended_ ? EndOfInput : LineSeparator;
}

int SourceReader::endOfInput() {
  ended_ = true;
  lineGoesOn_ = false;
  line_ = {};
  column_ = 0;
  separatorDelivered_ = true;
  return EndOfInput;
}

bool SourceReader::readPiece() {
  const bool newLine = !lineGoesOn_;
  bool lineEnds = true;
  // The piece is replaced by the read: whoever keeps it must be done with it.
  listener_.endPiece();
  pieceStart_ = newLine ? 0 : pieceStart_ + line_.size();
  if (!input_->nextPiece(line_, lineEnds)) return false;
  column_ = 0;
  lineGoesOn_ = !lineEnds;
  if (newLine) {
    ++lineNumber_;
    ++position_;
    haveLine_ = true;
    separatorDelivered_ = true;
  }
  if (!line_.empty()) separatorDelivered_ = false;
  if (newLine) lineIsCompiled_ = compiled_ || lineCompiled();
  listener_.sourcePiece(line_, {lineNumber_, file_, lineIsCompiled_}, newLine, lineEnds);
  // A listing that can no longer be written ends the input: the run stops.
  if (listener_.failed()) return false;
  if (newLine && following_.suspended.empty() && control_.linesWatched()) {
    control_.lineBegins(lineNumber_);
  }
  return true;
}

bool SourceReader::lineCompiled() {
  if (compiled_ || (endable_ && beginsWithBranchEnd(line_))) return true;
  if (!inactive_.empty() && inactive_.back().file == file_ &&
      inactive_.back().last + 1 == lineNumber_) {
    inactive_.back().last = lineNumber_;
  } else {
    inactive_.push_back({file_, lineNumber_, lineNumber_});
  }
  return false;
}

}  // namespace kelda
