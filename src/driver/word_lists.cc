/*
 * Finds the two word-list files of a dialect and reads them into the fixed-width tables of
 * WordLists. loadWordLists picks the file names and takes the reserved words first, then the
 * builtin names; for each, loadList looks the file up and readList fills the table. A file that is
 * not found is told on the console and counts as success with an empty list, while one that cannot
 * be opened or read ends the load with an error text. The count beside each table says how many
 * entries are valid, so entries beyond it must not be used.
 */
#include "driver/word_lists.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "console/file_system.h"
#include "console/line_editor.h"
#include "console/line_reader.h"

namespace kelda {

namespace {

constexpr WordListFiles msFiles{"MSRESERV.DAT", "MSBUILT.DAT"};
constexpr WordListFiles tpFiles{"TPRESERV.DAT", "TPBUILT.DAT"};

// Each notice is shown below the "is missing" line and tells the user what running without that
// list means for the output.
constexpr std::string_view reservedNotice =
    "Pascal reserved words will be included in the cross reference list.";
constexpr std::string_view builtinNotice =
    "Pascal Builtin functions will be included in the cross reference list.";

// stat follows symbolic links, so a link to a regular file counts, while a directory of the same
// name does not.
bool isRegularFile(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void showMissingFile(Console& console, std::string_view fileName, std::string_view notice) {
  console.endLine();
  console.endLine();
  console.writeText("The file ");
  console.writeText(fileName);
  console.writeText(" is missing.");
  console.endLine();
  console.writeText(notice);
  console.endLine();
  console.writeText("Press any key to continue...");
  console.endLine();
  // The wait needs somewhere to put the key, but its value is dropped: whichever key ends the
  // wait, the load goes on.
  std::string keyText;
  int keyCode = 0;
  waitForKey(console, keyText, keyCode);
}

// Reads up to Size - 1 lines into positions 1 onwards, each cut or filled with
// blanks to the field width. False on an open or read error.
template <std::size_t Width, std::size_t Size>
bool readList(std::string_view fileName, const std::string& path,
              std::array<std::array<char, Width>, Size>& entries, int& count, std::string& error) {
  count = 0;
  int fd = -1;
  // A signal can interrupt open before it finishes; that is no fault of the file, so the call is
  // repeated.
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = "Cannot open " + std::string(fileName) + ": " + std::strerror(errno);
    return false;
  }
  LineReader reader(fd);
  std::string_view line;
  // Position 0 stays unused, so a table of Size 101 takes 100 lines and further ones are left
  // unread. An empty line still takes a position, as an entry of blanks.
  for (std::size_t position = 1; position < Size; ++position) {
    if (!reader.nextLine(line)) break;
    std::array<char, Width>& entry = entries[position];
    // Blanks go in first so that a short word is padded and nothing of an earlier load shows
    // through: at width 8, "WRITE" is followed by three blanks, and a word of ten letters keeps
    // its first eight.
    entry.fill(' ');
    std::copy_n(line.begin(), std::min(line.size(), Width), entry.begin());
    count = static_cast<int>(position);
  }
  // nextLine also returns false when reading fails, so only this check tells an error from the end
  // of the file. The count goes back to 0 so that a half-read list is not used.
  if (reader.failed()) {
    count = 0;
    error = "Cannot read " + std::string(fileName) + ": " + reader.error();
    return false;
  }
  return true;
}

template <std::size_t Width, std::size_t Size>
bool loadList(std::string_view fileName, std::string_view notice, std::string_view dataDirectory,
              std::array<std::array<char, Width>, Size>& entries, int& count, Console& console,
              std::string& error) {
  // Cleared here too, since a missing file returns before readList is reached.
  count = 0;
  const std::string path = findWordListFile(fileName, dataDirectory);
  if (path.empty()) {
    showMissingFile(console, fileName, notice);
    return true;
  }
  return readList(fileName, path, entries, count, error);
}

}  // namespace

WordListFiles wordListFiles(Dialect dialect) {
  return dialect == Dialect::TP ? tpFiles : msFiles;
}

std::string programDataDirectory() {
  std::string executable(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", executable.data(), executable.size());
  // readlink adds no end mark and cuts a long path without saying so; a result that fills the
  // buffer may be cut and is refused.
  if (length <= 0 || static_cast<std::size_t>(length) >= executable.size()) return {};
  executable.resize(static_cast<std::size_t>(length));
  const std::size_t slash = executable.rfind('/');
  if (slash == std::string::npos) return {};
  // For /usr/bin/kelda this gives "/usr/bin/../share/kelda/".
  return executable.substr(0, slash) + "/../share/kelda/";
}

std::string findWordListFile(std::string_view fileName) {
  return findWordListFile(fileName, programDataDirectory());
}

std::string findWordListFile(std::string_view fileName, std::string_view dataDirectory) {
  std::string here = resolveName(fileName);
  if (isRegularFile(here)) return here;
  // This must come before back(), which is undefined on an empty string.
  if (dataDirectory.empty()) return {};
  std::string installed(dataDirectory);
  if (installed.back() != '/') installed += '/';
  installed += fileName;
  if (isRegularFile(installed)) return installed;
  return {};
}

bool loadWordLists(WordLists& lists, Dialect dialect, Console& console, std::string& error) {
  return loadWordLists(lists, dialect, console, error, programDataDirectory());
}

bool loadWordLists(WordLists& lists, Dialect dialect, Console& console, std::string& error,
                   std::string_view dataDirectory) {
  const WordListFiles files = wordListFiles(dialect);
  // An error here returns before the builtin names are tried, leaving their table and count as
  // they were.
  if (!loadList(files.reserved, reservedNotice, dataDirectory, lists.reservedWords,
                lists.reservedCount, console, error)) {
    return false;
  }
  return loadList(files.builtins, builtinNotice, dataDirectory, lists.builtinNames,
                  lists.builtinCount, console, error);
}

}  // namespace kelda
