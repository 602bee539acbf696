// The run's index written by ranges of names on several threads: the same
// bytes as on one, whatever the ranges cut.
#include "report/run_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/whole_run_form.h"

namespace kelda {
namespace {

// Files enough for many ranges, most names in several of them (so that a
// cut between two files' copies of one key would show), a few in one only.
std::vector<FileDigest> manyFiles() {
  std::vector<FileDigest> files(5);
  for (std::size_t f = 0; f < files.size(); ++f) {
    files[f].path = "f" + std::to_string(f) + ".pas";
    files[f].lineCount = 9000;
    for (int n = 0; n < 4000; ++n) {
      if ((n + static_cast<int>(f)) % 3 == 0 && f > 0) continue;
      DigestName name;
      name.key = "N" + std::to_string(n * 7919 % 100000);
      name.name = f % 2 == 0 ? name.key : "n" + name.key.substr(1);
      name.list = n % 5 == 0 ? RoutineClass : VariableClass;
      name.lines = {static_cast<LineNumber>(n + 1), static_cast<LineNumber>(n + 2 + f)};
      name.sites = {{name.lines[0], 3}, {name.lines[1], 7}};
      name.first = name.sites[0];
      files[f].names.push_back(std::move(name));
    }
    std::sort(files[f].names.begin(), files[f].names.end(),
              [](const DigestName& a, const DigestName& b) { return a.key < b.key; });
  }
  return files;
}

TEST(RunIndex, ByRangesOnThreadsAsOnOne) {
  const std::vector<FileDigest> files = manyFiles();
  std::vector<std::string> paths;
  for (const FileDigest& file : files) paths.push_back(file.path);
  RunOptions options;
  ReportFacts facts;
  for (const LineEnds ends : {LineEnds::Lf, LineEnds::CrLf}) {
    const auto text = [&](std::size_t threads) {
      return collectedText(ends, [&](ListingSink& sink) {
        writeTextIndex(sink, files, paths, options, 0, threads, ends);
      });
    };
    const auto json = [&](std::size_t threads) {
      return collectedText(ends, [&](ListingSink& sink) {
        writeJsonIndex(sink, files, paths, paths, facts, {}, threads, ends);
      });
    };
    const std::string one = text(1);
    ASSERT_NE(one.find(ends == LineEnds::Lf ? "\nN7919\n  f0" : "\r\nN7919\r\n  f0"),
              std::string::npos);
    EXPECT_EQ(text(4), one);
    EXPECT_EQ(text(15), one);
    const std::string jsonOne = json(1);
    EXPECT_EQ(json(4), jsonOne);
    EXPECT_EQ(json(15), jsonOne);
  }
}

}  // namespace
}  // namespace kelda
