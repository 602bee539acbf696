// Real Pascal sources cut short or with one byte inserted or deleted: every
// such run must end by itself and write a whole listing, however the damage
// leaves comments, strings and numbers open.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/process_run.h"

namespace kelda::e2e {
namespace {

using namespace std::chrono_literals;

constexpr int Cuts = 60;

struct Subject {
  const char* label;
  const char* path;  // below the source tree, or below the fpc source's version directory
  bool fromFpcSource;
};

void PrintTo(const Subject& subject, std::ostream* out) {
  *out << subject.path;
}

const Subject Subjects[] = {
    {"Payroll", "examples/payroll.pas", false},
    {"FpcMaskUtils", "packages/fcl-base/src/maskutils.pp", true},
    {"FpcAsmBase", "compiler/aasmbase.pas", true},
    {"FpcHeapTrace", "rtl/inc/heaptrc.pp", true},
};

// Debian installs the Free Pascal sources as /usr/share/fpcsrc/<version>/.
std::string fpcSourceDirectory() {
  const std::filesystem::path root = "/usr/share/fpcsrc";
  std::error_code error;
  std::vector<std::string> versions;
  for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
    if (entry.is_directory()) versions.push_back(entry.path().string());
  }
  if (versions.empty()) return {};
  std::sort(versions.begin(), versions.end());
  return versions.back();
}

// Bytes that open or close what the scanner tracks, line ends, and bytes
// that no Pascal text holds.
constexpr char NoiseBytes[] = {'{',    '}',    '\'', '(', '*', ')', '\n', '\r', '\0',
                               '\xff', '\x1a', ';',  ':', '=', '.', '$',  '#',  ' '};

class ChopNoise : public ::testing::TestWithParam<Subject> {
 protected:
  void SetUp() override {
    const Subject& subject = GetParam();
    std::string path;
    if (subject.fromFpcSource) {
      const std::string base = fpcSourceDirectory();
      if (base.empty()) GTEST_SKIP() << "no Free Pascal sources under /usr/share/fpcsrc";
      path = base + "/" + subject.path;
    } else {
      path = std::string(KELDA_SOURCE_DIR) + "/" + subject.path;
    }
    original_ = readWholeFile(path);
    if (original_.empty() && subject.fromFpcSource) GTEST_SKIP() << path << " is absent";
    ASSERT_FALSE(original_.empty()) << path;
  }

  // One run on these bytes; false once it has failed, to stop the series.
  bool runsToAListing(const std::string& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    dir_.write("prog.pas", bytes);
    std::filesystem::remove(dir_ / "PROG.LST");
    ProcessRequest request;
    request.directory = dir_.path();
    request.arguments = {"prog", "/l", "/b", "/r"};
    const ProcessResult result = runProcess(request);
    EXPECT_FALSE(result.timedOut) << result.describe();
    EXPECT_EQ(result.termSignal, 0) << result.describe();
    const bool tablesFull = result.output.find("Tables full: ") != std::string::npos;
    EXPECT_EQ(result.exitStatus, tablesFull ? 1 : 0) << result.describe();
    EXPECT_EQ(result.errors, "") << result.describe();
    // The last list's heading comes only after everything before it.
    EXPECT_NE(dir_.read("PROG.LST").find("KELDA Reserved Words List"), std::string::npos)
        << result.describe();
    EXPECT_TRUE(dir_.read("prog.pas") == bytes) << "the source was changed";
    return !::testing::Test::HasFailure();
  }

  std::size_t place(int k) const { return original_.size() * static_cast<std::size_t>(k) / Cuts; }

  std::string original_;
  ScratchDir dir_;
};

TEST_P(ChopNoise, EveryPrefixEndsWithAListing) {
  for (int k = 0; k < Cuts; ++k) {
    const std::size_t length = place(k) + static_cast<std::size_t>(k % 7);
    if (!runsToAListing(original_.substr(0, length), "prefix of " + std::to_string(length))) break;
  }
}

TEST_P(ChopNoise, OneInsertedByteEndsWithAListing) {
  for (int k = 0; k < Cuts; ++k) {
    const std::size_t at = std::min(place(k) + static_cast<std::size_t>(k % 5), original_.size());
    const char noise = NoiseBytes[static_cast<std::size_t>(k) % sizeof NoiseBytes];
    std::string bytes = original_;
    bytes.insert(at, 1, noise);
    if (!runsToAListing(bytes, "byte " + std::to_string(static_cast<unsigned char>(noise)) +
                                   " inserted at " + std::to_string(at))) {
      break;
    }
  }
}

TEST_P(ChopNoise, OneDeletedByteEndsWithAListing) {
  for (int k = 0; k < Cuts; ++k) {
    const std::size_t at =
        std::min(place(k) + static_cast<std::size_t>(k % 3), original_.size() - 1);
    std::string bytes = original_;
    bytes.erase(at, 1);
    if (!runsToAListing(bytes, "byte deleted at " + std::to_string(at))) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, ChopNoise, ::testing::ValuesIn(Subjects),
                         [](const ::testing::TestParamInfo<Subject>& param) {
                           return std::string(param.param.label);
                         });

}  // namespace
}  // namespace kelda::e2e
