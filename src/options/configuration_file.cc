#include "options/configuration_file.h"

#include <string>
#include <utility>
#include <vector>

#include "options/option_words.h"
#include "system/file_names.h"
#include "system/file_system.h"
#include "system/line_reader.h"

namespace kelda {

namespace {

bool isBlank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

// The longest tail of a piece kept for the next one: the longest option word
// with a few blanks and digits of its number.
constexpr std::size_t MaxCarriedTail = 32;

void applyLine(RunOptions& options, std::string& text, std::vector<std::string>* unknownWords) {
  // Refused numbers are ignored here, and left-over text unless asked for.
  if (isBlank(text)) return;
  std::vector<std::string> unknown;
  applyOptionWords(options, text, unknownWords != nullptr ? &unknown : nullptr);
  if (unknownWords != nullptr)
    unknownWords->insert(unknownWords->end(), unknown.begin(), unknown.end());
}

FileError configurationError(FileOperation operation, std::string_view fileName,
                             std::string reason) {
  return {FailedFile::Configuration, operation, std::string(fileName), std::move(reason), 0};
}

}  // namespace

bool readConfigurationFile(RunOptions& options, FileError& error, std::string_view fileName,
                           std::vector<std::string>* unknownWords, DirectoryEntries* entries) {
  // A directory, a FIFO or a failed test of that name counts as no file.
  if (fileExists(fileName, entries) != FileFound) return true;
  std::string reason;
  const int fd = openForReading(fileName, reason, entries);
  if (fd < 0) {
    error = configurationError(FileOperation::Open, fileName, std::move(reason));
    return false;
  }
  LineReader reader(fd);
  std::string_view piece;
  bool lineEnds = false;
  std::string text;
  std::string carried;  // the start of a word cut by the end of a piece
  while (reader.nextPiece(piece, lineEnds)) {
    text.assign(carried);
    text.append(piece);
    carried.clear();
    if (!lineEnds) {
      // A word may go on in the next piece: the text from the last "/" on
      // waits for it, unless it is too long to be the start of one.
      const std::size_t slash = text.rfind('/');
      if (slash != std::string::npos && text.size() - slash <= MaxCarriedTail) {
        carried.assign(text, slash);
        text.resize(slash);
      }
    }
    applyLine(options, text, unknownWords);
  }
  if (reader.failed()) {
    error = configurationError(FileOperation::Read, fileName, reader.error());
    return false;
  }
  return true;
}

}  // namespace kelda
