/*
 * Runs fpc through a shell pipe on a source written to a temporary directory and gathers its
 * output line by line, error output included. A missing compiler or a pipe that cannot be opened
 * gives an empty optional.
 */
#include "support/fpc_judge.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "support/temp_dir.h"

namespace kelda::test {

bool fpcAvailable() {
  // The shell is asked once per process; later calls reuse the answer.
  static const bool available = std::system("command -v fpc >/dev/null 2>&1") == 0;
  return available;
}

std::optional<FpcVerdict> judgeWithFpc(std::string_view source, std::string_view options) {
  if (!fpcAvailable()) return std::nullopt;
  const TempDir dir;
  dir.write("judged.pas", source);
  // -s stops before the assembler: the whole source is read, nothing is built.
  const std::string command = "fpc -vcw -s " + std::string(options) + " judged.pas 2>&1 </dev/null";
  // Declared after dir and so destroyed before it: pclose waits for fpc to end while the directory
  // object still exists.
  const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return std::nullopt;
  FpcVerdict verdict;
  std::string line;
  for (int c = std::fgetc(pipe.get()); c != EOF; c = std::fgetc(pipe.get())) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    constexpr std::string_view info = "User defined: ";
    if (line.starts_with(info)) verdict.messages.push_back(line.substr(info.size()));
    verdict.lines.push_back(std::move(line));
    // A moved-from string has no specified content, so it is emptied before the next line is
    // gathered.
    line.clear();
  }
  return verdict;
}

}  // namespace kelda::test
