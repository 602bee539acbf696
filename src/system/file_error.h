#pragma once
// A failed file operation as a value: which file of the run failed, in what
// operation, at what path and why. The layers below the faces only report
// it; each face words it in its own way.
#include <cstdint>
#include <string>
#include <string_view>

namespace kelda {

// Which of the run's files failed.
enum class FailedFile : std::uint8_t { Input, Listing, WordList, Configuration };

enum class FileOperation : std::uint8_t { Open, Create, Read, Write };

struct FileError {
  FailedFile file = FailedFile::Input;
  FileOperation operation = FileOperation::Open;
  std::string path;     // as the face named the file (or device) to the run
  std::string reason;   // the system's reason, or the program's own
  int errorNumber = 0;  // errno when the system gave the reason, else 0

  bool operator==(const FileError&) const = default;
};

// "open", "create", "read", "write".
constexpr std::string_view operationVerb(FileOperation operation) {
  switch (operation) {
    case FileOperation::Open:
      return "open";
    case FileOperation::Create:
      return "create";
    case FileOperation::Read:
      return "read";
    case FileOperation::Write:
      return "write";
  }
  return "open";
}

}  // namespace kelda
