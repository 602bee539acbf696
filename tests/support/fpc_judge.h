#pragma once
// The installed Free Pascal compiler as the judge of how a source is read:
// it compiles a source in a temporary directory and reports what it said.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelda::test {

struct FpcVerdict {
  std::vector<std::string> lines;     // everything the compiler wrote
  std::vector<std::string> messages;  // the texts of {$INFO}, in order
};

// Whether fpc can be run here.
bool fpcAvailable();

// Compiles source (a program) with -vcw and the options given, checking its
// syntax only; nothing when fpc is absent.
std::optional<FpcVerdict> judgeWithFpc(std::string_view source, std::string_view options = {});

}  // namespace kelda::test
