#include "options/configuration_file.h"

#include <string>

#include "console/file_names.h"
#include "console/file_system.h"
#include "console/line_reader.h"
#include "options/option_words.h"

namespace kelda {

namespace {

bool isBlank(std::string_view line) {
  return line.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace

void readConfigurationFile(RunOptions& options, std::string_view fileName) {
  // A directory, a FIFO or a failed test of that name counts as no file.
  if (fileExists(fileName) != FileFound) return;
  std::string error;
  int fd = openForReading(fileName, error);
  // The file is optional and read silently: one that cannot be opened or read
  // leaves what has been applied so far.
  if (fd < 0) return;
  LineReader reader(fd);
  std::string_view line;
  std::string text;
  while (reader.nextLine(line)) {
    if (isBlank(line)) continue;
    text.assign(line);
    // Left-over text and refused numbers are ignored here.
    applyOptionWords(options, text);
  }
}

}  // namespace kelda
