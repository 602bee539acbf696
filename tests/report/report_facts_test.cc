/*
 * Checks that the generated stamp follows SOURCE_DATE_EPOCH when it holds a usable number and the
 * local clock otherwise, with each setting undone when its object ends.
 */
#include "report/report_facts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

namespace kelda {
namespace {

// Sets SOURCE_DATE_EPOCH for the life of the object.
struct EpochSetting {
  explicit EpochSetting(const char* value) {
    // Copied before setenv or unsetenv runs, since either may invalidate the pointer from getenv.
    if (const char* old = std::getenv("SOURCE_DATE_EPOCH")) saved = old;
    if (value != nullptr) {
      setenv("SOURCE_DATE_EPOCH", value, 1);
    } else {
      unsetenv("SOURCE_DATE_EPOCH");
    }
  }
  ~EpochSetting() {
    if (saved.empty()) {
      unsetenv("SOURCE_DATE_EPOCH");
    } else {
      setenv("SOURCE_DATE_EPOCH", saved.c_str(), 1);
    }
  }
  std::string saved;
};

TEST(ReportFacts, GeneratedStampHonoursSourceDateEpochInUtc) {
  EpochSetting epoch("1703419200");
  EXPECT_EQ(generatedStamp(), "2023-12-24T12:00:00Z");
}

TEST(ReportFacts, WithoutAUsableEpochTheLocalClockGivesItsOffset) {
  // The pattern demands a numeric offset and rejects Z, so an epoch wrongly accepted would fail.
  const std::regex local(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");
  for (const char* value : {static_cast<const char*>(nullptr), "", "soon", "12x", "-5"}) {
    EpochSetting epoch(value);
    EXPECT_TRUE(std::regex_match(generatedStamp(), local)) << (value ? value : "unset");
  }
}

}  // namespace
}  // namespace kelda
