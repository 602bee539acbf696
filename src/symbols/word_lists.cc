#include "symbols/word_lists.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "console/line_editor.h"
#include "system/descriptor_io.h"
#include "system/file_system.h"
#include "system/line_reader.h"

namespace kelda {

namespace {

constexpr WordListFiles msFiles{"MSRESERV.DAT", "MSBUILT.DAT"};
constexpr WordListFiles tpFiles{"TPRESERV.DAT", "TPBUILT.DAT"};
constexpr WordListFiles fpcFiles{"FPCRESERV.DAT", "FPCBUILT.DAT"};

constexpr std::string_view reservedNotice =
    "Pascal reserved words will be included in the cross reference list.";
constexpr std::string_view builtinNotice =
    "Pascal Builtin functions will be included in the cross reference list.";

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
  std::string keyText;
  int keyCode = 0;
  waitForKey(console, keyText, keyCode);
}

// Reads up to the shape's capacity of lines into positions 1 onwards, each cut
// to the shape's width. Only the first piece of a line is looked at: it holds
// far more than a field, and the rest of a long line is passed over. False on
// an open or read error.
bool readList(std::string_view fileName, const std::string& path, WordListShape shape,
              std::vector<SymbolKey>& entries, int& count, std::string& error) {
  count = 0;
  const int fd = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "Cannot open " + std::string(fileName) + ": " + std::strerror(errno);
    return false;
  }
  LineReader reader(fd);
  const auto width = static_cast<std::size_t>(shape.width);
  std::string_view piece;
  bool lineEnds = true;
  for (int position = 1; position <= shape.capacity; ++position) {
    if (!reader.nextPiece(piece, lineEnds)) break;
    entries[static_cast<std::size_t>(position)] = makeField(piece.substr(0, width));
    count = position;
    while (!lineEnds && reader.nextPiece(piece, lineEnds)) {
    }
  }
  if (reader.failed()) {
    count = 0;
    error = "Cannot read " + std::string(fileName) + ": " + reader.error();
    return false;
  }
  return true;
}

bool loadList(std::string_view fileName, std::string_view notice, std::string_view dataDirectory,
              WordListShape shape, std::vector<SymbolKey>& entries, int& count, Console& console,
              std::string& error) {
  count = 0;
  entries.assign(static_cast<std::size_t>(shape.capacity) + 1, makeField(""));
  const std::string path = findWordListFile(fileName, dataDirectory);
  if (path.empty()) {
    showMissingFile(console, fileName, notice);
    return true;
  }
  return readList(fileName, path, shape, entries, count, error);
}

}  // namespace

WordListShapes wordListShapes(Dialect dialect) {
  if (dialect == Dialect::FPC) return {ModernReservedShape, ModernBuiltinShape};
  return {ClassicReservedShape, ClassicBuiltinShape};
}

WordLists::WordLists(Dialect dialect)
    : shapes(wordListShapes(dialect)),
      reservedWords(static_cast<std::size_t>(shapes.reserved.capacity) + 1, makeField("")),
      builtinNames(static_cast<std::size_t>(shapes.builtins.capacity) + 1, makeField("")) {}

WordListFiles wordListFiles(Dialect dialect) {
  switch (dialect) {
    case Dialect::TP:
      return tpFiles;
    case Dialect::FPC:
      return fpcFiles;
    case Dialect::MS:
      break;
  }
  return msFiles;
}

std::string programDataDirectory() {
  std::string executable(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", executable.data(), executable.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= executable.size()) return {};
  executable.resize(static_cast<std::size_t>(length));
  const std::size_t slash = executable.rfind('/');
  if (slash == std::string::npos) return {};
  return executable.substr(0, slash) + "/../share/kelda/";
}

std::string findWordListFile(std::string_view fileName) {
  return findWordListFile(fileName, programDataDirectory());
}

std::string findWordListFile(std::string_view fileName, std::string_view dataDirectory) {
  std::string here = resolveName(fileName);
  if (isRegularFile(here)) return here;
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
  lists.shapes = wordListShapes(dialect);
  lists.builtinCount = 0;
  if (!loadList(files.reserved, reservedNotice, dataDirectory, lists.shapes.reserved,
                lists.reservedWords, lists.reservedCount, console, error)) {
    return false;
  }
  return loadList(files.builtins, builtinNotice, dataDirectory, lists.shapes.builtins,
                  lists.builtinNames, lists.builtinCount, console, error);
}

}  // namespace kelda
