/*
 * Finds and reads a dialect's two word-list files and hands their words to the classifier.
 * loadWordLists() takes names and shapes from the dialect's row and runs loadList() for the
 * reserved words, then for the builtin names unless the first run failed. A file that is not found
 * is noted and loading goes on; an open or read error stops it. classifier() works from what the
 * lists hold when it is called, so it belongs after loading.
 */
#include "symbols/word_lists.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "system/descriptor_io.h"
#include "system/file_system.h"
#include "system/line_reader.h"

namespace kelda {

namespace {

// stat() follows symbolic links, so a link to a regular file counts, while a directory of the
// right name does not.
bool isRegularFile(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

FileError wordListError(FileOperation operation, std::string_view fileName, std::string reason,
                        int errorNumber) {
  return {FailedFile::WordList, operation, std::string(fileName), std::move(reason), errorNumber};
}

// Reads up to the shape's capacity of lines into positions 1 onwards, each cut
// to the shape's width. Only the first piece of a line is looked at: it holds
// far more than a field, and the rest of a long line is passed over. False on
// an open or read error.
bool readList(std::string_view fileName, const std::string& path, WordListShape shape,
              std::vector<SymbolKey>& entries, int& count, std::optional<FileError>& error) {
  count = 0;
  const int fd = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Saved at once, because the calls that build the error may change errno.
    const int failure = errno;
    error = wordListError(FileOperation::Open, fileName, std::strerror(failure), failure);
    return false;
  }
  LineReader reader(fd);
  const auto width = static_cast<std::size_t>(shape.width);
  std::string_view piece;
  bool lineEnds = true;
  for (int position = 1; position <= shape.capacity; ++position) {
    if (!reader.nextPiece(piece, lineEnds)) break;
    // With a width of 8, PROCEDURE is kept as PROCEDUR and blanks. An empty line takes up a
    // position too, as a blank entry.
    entries[static_cast<std::size_t>(position)] = makeField(piece.substr(0, width));
    count = position;
    // Passes over the rest of a long line, so that the next position starts on a new line and not
    // in the middle of this one.
    while (!lineEnds && reader.nextPiece(piece, lineEnds)) {
    }
  }
  // nextPiece() also returns false at a read failure, so the end of the loop alone does not prove
  // the file was read whole. The count goes back to 0 to keep a partly read list out of use.
  if (reader.failed()) {
    count = 0;
    error = wordListError(FileOperation::Read, fileName, reader.error(), 0);
    return false;
  }
  return true;
}

// Looks the file up and reads it; false when the loading is to stop.
bool loadList(WordListKind kind, std::string_view fileName, std::string_view dataDirectory,
              DirectoryEntries& here, WordListShape shape, std::vector<SymbolKey>& entries,
              int& count, WordListLoad& load) {
  count = 0;
  // Wipes what an earlier load left and fits the list to the new shape, with one entry more for
  // the blank position 0.
  entries.assign(static_cast<std::size_t>(shape.capacity) + 1, makeField(""));
  const std::string path = findWordListFile(fileName, dataDirectory, &here);
  // Not an error: the list stays at count 0 and the caller goes on to the next one.
  if (path.empty()) {
    load.missing.push_back({kind, fileName});
    return true;
  }
  return readList(fileName, path, shape, entries, count, load.error);
}

}  // namespace

WordListShapes wordListShapes(Dialect dialect) {
  const DialectRow& row = dialectRow(dialect);
  return {row.reservedShape, row.builtinShape};
}

// The vectors are sized from shapes, which must therefore stay declared ahead of them in the
// struct.
WordLists::WordLists(Dialect dialect)
    : shapes(wordListShapes(dialect)),
      reservedWords(static_cast<std::size_t>(shapes.reserved.capacity) + 1, makeField("")),
      builtinNames(static_cast<std::size_t>(shapes.builtins.capacity) + 1, makeField("")) {}

WordClassifier WordLists::classifier() const {
  // Positions 1 to the count, as read from the file.
  const auto listed = [](const std::vector<SymbolKey>& entries, int count) {
    // The members are public, so the count is held to what the vector really has: with 51 entries,
    // a count of 60 gives 50 words and a negative one gives none.
    const std::size_t words = entries.empty() ? 0 : entries.size() - 1;
    return std::span<const SymbolKey>(
        entries.data() + (words > 0 ? 1 : 0),
        std::min(static_cast<std::size_t>(std::max(count, 0)), words));
  };
  return WordClassifier(listed(builtinNames, builtinCount), listed(reservedWords, reservedCount));
}

WordListFiles wordListFiles(Dialect dialect) {
  const DialectRow& row = dialectRow(dialect);
  return {row.reservedFile, row.builtinFile};
}

std::string programDataDirectory() {
  std::string executable(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", executable.data(), executable.size());
  // readlink() cuts a long path without saying so and adds no terminator. A result that fills the
  // buffer may be cut, so it is refused.
  if (length <= 0 || static_cast<std::size_t>(length) >= executable.size()) return {};
  executable.resize(static_cast<std::size_t>(length));
  const std::size_t slash = executable.rfind('/');
  if (slash == std::string::npos) return {};
  // For /opt/bin/prog this gives /opt/bin/../share/kelda/.
  return executable.substr(0, slash) + "/../share/kelda/";
}

std::string findWordListFile(std::string_view fileName) {
  return findWordListFile(fileName, programDataDirectory());
}

std::string findWordListFile(std::string_view fileName, std::string_view dataDirectory,
                             DirectoryEntries* entries) {
  std::string here = resolveName(fileName, entries);
  if (isRegularFile(here)) return here;
  if (dataDirectory.empty()) return {};
  std::string installed(dataDirectory);
  if (installed.back() != '/') installed += '/';
  // The name is added exactly as given; only the working directory is searched through
  // resolveName().
  installed += fileName;
  if (isRegularFile(installed)) return installed;
  return {};
}

WordListLoad loadWordLists(WordLists& lists, Dialect dialect, DirectoryEntries* entries) {
  return loadWordLists(lists, dialect, programDataDirectory(), entries);
}

WordListLoad loadWordLists(WordLists& lists, Dialect dialect, std::string_view dataDirectory,
                           DirectoryEntries* entries) {
  const WordListFiles files = wordListFiles(dialect);
  lists.shapes = wordListShapes(dialect);
  // If the reserved words fail to load, the second loadList() never runs, and the count of an
  // earlier load would otherwise survive. The reserved count needs no such reset, as the first
  // call always makes it.
  lists.builtinCount = 0;
  WordListLoad load;
  // The working directory is read once for both lists.
  DirectoryEntries once;
  DirectoryEntries& here = entries != nullptr ? *entries : once;
  if (loadList(WordListKind::Reserved, files.reserved, dataDirectory, here, lists.shapes.reserved,
               lists.reservedWords, lists.reservedCount, load)) {
    // The result can be ignored: nothing follows to be stopped, and a failure is already in
    // load.error.
    loadList(WordListKind::Builtins, files.builtins, dataDirectory, here, lists.shapes.builtins,
             lists.builtinNames, lists.builtinCount, load);
  }
  return load;
}

}  // namespace kelda
