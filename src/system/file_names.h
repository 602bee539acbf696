#pragma once
// The file-name form check and the file-existence test.
#include <array>
#include <string>
#include <string_view>

#include "system/file_system.h"

namespace kelda {

// Answers of the file checks.
enum FileCheckResult : int {
  FileFound = 1,     // the form is accepted and the name is an existing file
  FileAbsent = 0,    // the form is accepted and nothing of that name exists
  FileFailed = -1,   // the existence test failed, or the name is a directory
  FileRefused = -2,  // the form of the name is refused
};

// Checks the form of a PC file name with the name automaton and, when it is
// accepted, tests its existence. Writes nothing.
int FileNameValidator(std::string_view name);

// 1 for a regular file (or a link to one), 0 when its directory exists and
// holds nothing of that name, -1 for a directory, anything else that is not a
// regular file, a directory part that is missing or no directory, a drive
// designator or any failure. The whole name is tested, whatever its length.
// Directories are read through `entries` when given.
int fileExists(std::string_view name, DirectoryEntries* entries = nullptr);

// The four names that are devices, not files, as they are stored.
inline constexpr std::array<std::string_view, 4> DeviceNames = {"LPT1:", "LPT2:", "COM1:", "COM2:"};

// True for exactly "LPT1:", "LPT2:", "COM1:" and "COM2:".
bool isDeviceName(std::string_view name);

// A device name typed without its colon ("LPT1") gets it; any other text is
// returned as it is.
std::string withDeviceColon(std::string_view text);

// True when the extension of the name's last part is that of a Pascal source
// (PAS, PP, INC, DPR or LPR, in any letter case): such a name is never taken
// as a listing, which would replace a source.
bool isPascalSourceName(std::string_view name);

}  // namespace kelda
