// The file-name check and the PC-to-Linux name resolution on arbitrary names,
// in a directory holding a few entries of each kind the existence test tells
// apart.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "system/file_names.h"
#include "system/file_system.h"

namespace {

using kelda::fuzz::WorkDirectory;

// No two entries differ only in case, so a name finds the same entry
// whatever case it is written in.
void makeWorkDirectory() {
  static WorkDirectory* directory = [] {
    auto* made = new WorkDirectory("kelda-fuzz-names");
    made->write("TEST.PAS", "program test;\n");
    made->write("prog.pas", "");
    mkdir("work", 0700);
    made->write("work/Sub.Pas", "");
    mkdir("work/Deeper", 0700);
    if (symlink("TEST.PAS", "LINK.PAS") != 0 || symlink("MISSING.PAS", "DANGLE.PAS") != 0 ||
        mkfifo("PIPE", 0600) != 0) {
      __builtin_trap();
    }
    return made;
  }();
  (void)directory;
}

void check(bool holdsTrue) {
  if (!holdsTrue) __builtin_trap();
}

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

char smallLetter(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The name with each run of separators made one "/", in small letters.
std::string separatorsJoined(std::string_view name) {
  std::string result;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (isSeparator(name[i])) {
      if (i == 0 || !isSeparator(name[i - 1])) result += '/';
    } else {
      result += smallLetter(name[i]);
    }
  }
  return result;
}

bool allowedInName(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '\\' || c == ':';
}

std::string capitals(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  makeWorkDirectory();
  const std::string_view name(reinterpret_cast<const char*>(data), size);

  const int result = kelda::FileNameValidator(name);
  check(result >= kelda::FileRefused && result <= kelda::FileFound);
  bool allowed = !name.empty();
  for (char c : name) allowed = allowed && allowedInName(static_cast<unsigned char>(c));
  if (!allowed) check(result == kelda::FileRefused);
  // An accepted form is answered by the existence test alone.
  if (result != kelda::FileRefused) check(result == kelda::fileExists(name));
  // Names below the work directory find the same entries in any case. (Names
  // from the root may meet entries that differ only in case, or that change.)
  if (!name.empty() && name[0] != '\\') {
    check(kelda::FileNameValidator(capitals(name)) == result);
  }

  // The existence test takes any bytes.
  const int exists = kelda::fileExists(name);
  check(exists >= kelda::FileFailed && exists <= kelda::FileFound);

  // Resolving changes separators and the case of letters, nothing else.
  const std::string path = kelda::resolveName(name);
  if (kelda::hasDriveDesignator(name)) {
    check(path.empty());
  } else {
    check(separatorsJoined(path) == separatorsJoined(name));
  }
  return 0;
}
