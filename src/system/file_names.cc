#include "system/file_names.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>

#include "system/ascii_text.h"
#include "system/file_system.h"

namespace kelda {

namespace {

enum NameClass : int {
  InvalidChar = 0,
  NameChar = 1,
  DotChar = 2,
  BackslashChar = 3,
  ColonChar = 4,
  WildcardChar = 5,
  EndOfName = 6,
};
constexpr int NameClassCount = 7;

enum NameState : int {
  Refused = 0,
  AtStart = 1,
  FirstChar = 2,
  AfterDrive = 3,
  InName = 4,
  AfterBackslash = 5,
  InExtension = 6,
  CurrentDirectory = 7,  // a part "." so far
  ParentDirectory = 8,   // a part ".."
  Accepted = 9,
};
constexpr int NameRowCount = 9;  // Accepted is never looked up

constexpr std::string_view nameCharSet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890-_";
static_assert(nameCharSet.size() == 64);

using NameRow = std::array<NameState, NameClassCount>;

// Rows are states 0 to 8, columns the classes in their order. A directory
// part may be "." or "..", as in DOS, wherever a part may begin; such a part
// is followed by a backslash, as a file is never named by one.
constexpr std::array<NameRow, NameRowCount> NameTransitionTable = {{
    {Refused, Refused, Refused, Refused, Refused, Refused, Refused},
    {Refused, FirstChar, CurrentDirectory, AfterBackslash, Refused, Refused, Refused},
    {Refused, InName, InExtension, AfterBackslash, AfterDrive, Refused, Accepted},
    {Refused, InName, CurrentDirectory, AfterBackslash, Refused, Refused, Refused},
    {Refused, InName, InExtension, AfterBackslash, Refused, Refused, Accepted},
    {Refused, InName, CurrentDirectory, Refused, Refused, Refused, Accepted},
    {Refused, InExtension, Refused, Refused, Refused, Refused, Accepted},
    {Refused, Refused, ParentDirectory, AfterBackslash, Refused, Refused, Refused},
    {Refused, Refused, Refused, AfterBackslash, Refused, Refused, Refused},
}};
static_assert(NameTransitionTable.size() == NameRowCount);

NameClass classOf(char c) {
  if (nameCharSet.find(c) != std::string_view::npos) return NameChar;
  switch (c) {
    case '.':
      return DotChar;
    case '\\':
      return BackslashChar;
    case ':':
      return ColonChar;
    case '?':
    case '*':
      return WildcardChar;
    default:
      return InvalidChar;
  }
}

}  // namespace

int FileNameValidator(std::string_view name) {
  NameState state = AtStart;
  for (char c : name) {
    state = NameTransitionTable[state][classOf(c)];
    if (state == Refused) break;
  }
  state = NameTransitionTable[state][EndOfName];
  if (state == Refused) return FileRefused;
  return fileExists(name);
}

int fileExists(std::string_view name, DirectoryEntries* entries) {
  if (hasDriveDesignator(name) || name.find('\0') != std::string_view::npos) return FileFailed;
  std::string path = resolveName(name, entries);
  // stat, not open: a FIFO must not block and a device must not be touched.
  struct stat info;
  if (stat(path.c_str(), &info) == 0) return S_ISREG(info.st_mode) ? FileFound : FileFailed;
  // Nothing of that name only where its directory is there to hold it: a
  // missing directory, or a file in a directory's place (ENOTDIR), is a
  // name nothing can be created under.
  if (errno != ENOENT) return FileFailed;
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  return stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? FileAbsent : FileFailed;
}

bool isDeviceName(std::string_view name) {
  for (std::string_view device : DeviceNames) {
    if (name == device) return true;
  }
  return false;
}

std::string withDeviceColon(std::string_view text) {
  std::string name(text);
  if (isDeviceName(name + ':')) name += ':';
  return name;
}

bool isPascalSourceName(std::string_view name) {
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return false;
  const std::size_t part = name.find_last_of("\\/:");
  if (part != std::string_view::npos && part > dot) return false;
  std::string extension(name.substr(dot + 1));
  capitalise(extension);
  for (std::string_view pascal : {"PAS", "PP", "INC", "DPR", "LPR"}) {
    if (extension == pascal) return true;
  }
  return false;
}

}  // namespace kelda
