// A scan's digest as the files it read, and the digests of one file made
// one: what the whole run's forms list an include file by.
#include "report/file_digest.h"

#include "report/whole_run_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelda {
namespace {

// main.pas, whose line 2 includes inc.inc (2 lines): positions 1 and 2 are
// its lines, 3 and 4 the include file's, 5 and 6 its lines 3 and 4.
SourceMap includingMap() {
  SourceMap map("main.pas");
  const FileNumber included = map.fileNumber("inc.inc");
  map.resume(3, included, 1);
  map.resume(5, 0, 3);
  return map;
}

DigestName named(std::string key, std::vector<LineNumber> lines, std::vector<NameSite> sites,
                 SymbolClass list = VariableClass) {
  DigestName name;
  name.name = key;
  name.key = std::move(key);
  name.list = list;
  name.lines = std::move(lines);
  name.sites = std::move(sites);
  if (!name.sites.empty()) name.first = name.sites.front();
  return name;
}

TEST(FileDigest, AScanIsSplitIntoItsFilesWithTheirOwnLines) {
  const SourceMap map = includingMap();
  FileDigest scan;
  scan.path = "main.pas";
  scan.lineCount = 4;
  scan.unrecorded = 2;
  // Declared in the include file, used after it; another name only in main.
  DigestName bump = named("BUMP", {4, 6}, {{4, 11}, {6, 3}}, RoutineClass);
  bump.routine = RoutineWord::Procedure;
  scan.names = {bump, named("MAIN", {1}, {{1, 9}})};

  const std::vector<FileDigest> files = digestsByFile(scan, map, 7, 6);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].path, "main.pas");
  EXPECT_EQ(files[1].path, "inc.inc");
  EXPECT_EQ(files[0].lineCount, 4u);
  EXPECT_EQ(files[1].lineCount, 2u);
  EXPECT_EQ(files[0].unrecorded, 2);
  EXPECT_EQ(files[1].unrecorded, 0);
  EXPECT_EQ(files[1].scan, 7u);
  EXPECT_EQ(files[1].number, 1u);

  ASSERT_EQ(files[0].names.size(), 2u);
  EXPECT_EQ(files[0].names[0].key, "BUMP");
  EXPECT_EQ(files[0].names[0].lines, std::vector<LineNumber>{4});
  EXPECT_EQ(files[0].names[0].sites, (std::vector<NameSite>{{4, 3}}));
  // The word that declared it stays with the file it was declared in.
  EXPECT_EQ(files[0].names[0].routine, RoutineWord::None);
  EXPECT_EQ(files[0].names[1].key, "MAIN");

  ASSERT_EQ(files[1].names.size(), 1u);
  EXPECT_EQ(files[1].names[0].lines, std::vector<LineNumber>{2});
  EXPECT_EQ(files[1].names[0].first, (NameSite{2, 11}));
  EXPECT_EQ(files[1].names[0].routine, RoutineWord::Procedure);
}

TEST(FileDigest, OneFileReadByTwoScansIsListedOnce) {
  FileDigest byFirst;  // the include file as the first scan read it
  byFirst.path = "inc.inc";
  byFirst.scan = 0;
  byFirst.number = 1;
  byFirst.names = {named("A", {1, 2}, {{1, 1}, {2, 1}}), named("C", {3}, {{3, 1}})};
  FileDigest other;
  other.path = "other.pas";
  FileDigest asSource = byFirst;  // the same file given to the run as a source
  asSource.scan = 2;
  asSource.number = 0;
  asSource.names = {named("A", {2, 5}, {{2, 1}, {5, 4}}, RoutineClass), named("B", {4}, {{4, 1}})};

  std::vector<FileDigest> files = {byFirst, other, asSource};
  std::vector<std::string> paths = {"inc.inc", "other.pas", "inc.inc"};
  mergeSamePaths(files, paths);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(paths, (std::vector<std::string>{"inc.inc", "other.pas"}));
  // A source of the run keeps its own scan, so its page is its own.
  EXPECT_EQ(files[0].scan, 2u);
  EXPECT_EQ(files[0].number, 0u);
  ASSERT_EQ(files[0].names.size(), 3u);
  EXPECT_EQ(files[0].names[0].key, "A");
  EXPECT_EQ(files[0].names[0].lines, (std::vector<LineNumber>{1, 2, 5}));
  EXPECT_EQ(files[0].names[0].sites, (std::vector<NameSite>{{1, 1}, {2, 1}, {5, 4}}));
  EXPECT_EQ(files[0].names[0].list, RoutineClass);
  EXPECT_EQ(files[0].names[1].key, "B");
  EXPECT_EQ(files[0].names[2].key, "C");
}

// An include file read under several outcomes gives a list of each, and the
// scans that read it alike give none: each name is the union of all.
TEST(FileDigest, ManyReadingsOfOneFileAreUnitedOnce) {
  const auto reading = [](std::size_t scan, std::vector<DigestName> names) {
    FileDigest digest;
    digest.path = "inc.inc";
    digest.scan = scan;
    digest.number = 1;
    digest.names = std::move(names);
    return digest;
  };
  std::vector<FileDigest> files = {
      reading(0, {named("A", {3, 7}, {{3, 2}, {7, 1}}), named("C", {9}, {{9, 1}})}),
      reading(1, {}),
      reading(2, {named("A", {1, 7}, {{1, 5}, {7, 1}}, BuiltinClass)}),
      reading(3, {named("A", {2}, {{2, 1}}, RoutineClass), named("B", {4}, {{4, 1}})}),
      reading(4, {}),
  };
  std::vector<std::string> paths(files.size(), "inc.inc");
  mergeSamePaths(files, paths);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].scan, 0u);
  ASSERT_EQ(files[0].names.size(), 3u);
  const DigestName& a = files[0].names[0];
  EXPECT_EQ(a.key, "A");
  EXPECT_EQ(a.lines, (std::vector<LineNumber>{1, 2, 3, 7}));
  EXPECT_EQ(a.sites, (std::vector<NameSite>{{1, 5}, {2, 1}, {3, 2}, {7, 1}}));
  EXPECT_EQ(a.first, (NameSite{1, 5}));
  EXPECT_EQ(a.list, RoutineClass);
  EXPECT_EQ(files[0].names[1].key, "B");
  EXPECT_EQ(files[0].names[2].key, "C");
}

// Several paths united at once: each path's files alone, a path whose first
// reading gave no names taking the one list another gave, whatever the
// number of threads.
TEST(FileDigest, EachPathIsUnitedApartOnAnyNumberOfThreads) {
  const auto reading = [](std::string path, std::size_t scan, std::vector<DigestName> names) {
    FileDigest digest;
    digest.path = std::move(path);
    digest.scan = scan;
    digest.number = 1;
    digest.names = std::move(names);
    return digest;
  };
  for (const std::size_t threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    std::vector<FileDigest> files = {
        reading("a.inc", 0, {}),
        reading("b.inc", 0, {named("X", {1}, {{1, 1}})}),
        reading("c.pas", 1, {named("C", {2}, {{2, 2}})}),
        reading("a.inc", 1, {named("A", {3}, {{3, 1}}), named("B", {4}, {{4, 1}})}),
        reading("b.inc", 2, {named("X", {5}, {{5, 1}}), named("Y", {6}, {{6, 1}})}),
    };
    std::vector<std::string> paths;
    for (const FileDigest& file : files) paths.push_back(file.path);
    mergeSamePaths(files, paths, threads);
    ASSERT_EQ(paths, (std::vector<std::string>{"a.inc", "b.inc", "c.pas"}));
    ASSERT_EQ(files[0].names.size(), 2u);
    EXPECT_EQ(files[0].names[0].key, "A");
    EXPECT_EQ(files[0].names[1].lines, std::vector<LineNumber>{4});
    ASSERT_EQ(files[1].names.size(), 2u);
    EXPECT_EQ(files[1].names[0].lines, (std::vector<LineNumber>{1, 5}));
    EXPECT_EQ(files[1].names[1].key, "Y");
    ASSERT_EQ(files[2].names.size(), 1u);
    EXPECT_EQ(files[2].names[0].key, "C");
  }
}

TEST(FileDigest, TheRunsListIsTheStrongestOfTheFiles) {
  const struct {
    SymbolClass a, b, run;
  } cases[] = {
      {VariableClass, RoutineClass, RoutineClass},   {RoutineClass, VariableClass, RoutineClass},
      {BuiltinClass, VariableClass, VariableClass},  {ReservedClass, BuiltinClass, BuiltinClass},
      {ReservedClass, ReservedClass, ReservedClass},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runList(c.a, c.b), c.run) << int{c.a} << " " << int{c.b};
  }
}

// The workers take scans in any order: an include file's part equal to one
// held is not held again, and the part held moves to the earliest scan that
// gave it, with that scan's number for the file. A part of another key, or
// of another path, is held beside it.
TEST(IncludedParts, EachDistinctPartOnceWithTheFirstScanThatGaveIt) {
  IncludedParts<std::vector<LineNumber>, std::string> parts;
  std::string* wide = parts.claim("cond.inc", 9, 2, {2});
  ASSERT_NE(wide, nullptr);
  *wide = "wide";
  EXPECT_EQ(parts.claim("cond.inc", 3, 1, {2}), nullptr);
  EXPECT_EQ(parts.claim("cond.inc", 12, 4, {2}), nullptr);
  std::string* narrow = parts.claim("cond.inc", 5, 1, {4});
  ASSERT_NE(narrow, nullptr);
  *narrow = "narrow";
  ASSERT_NE(parts.claim("other.inc", 9, 1, {2}), nullptr);

  const auto byScan = parts.byScan(13);
  ASSERT_EQ(byScan[3].size(), 1u);
  EXPECT_EQ(byScan[3][0]->part, "wide");
  EXPECT_EQ(byScan[3][0]->number, 1u);
  ASSERT_EQ(byScan[5].size(), 1u);
  EXPECT_EQ(byScan[5][0]->part, "narrow");
  ASSERT_EQ(byScan[9].size(), 1u);
  EXPECT_EQ(byScan[9][0]->key, std::vector<LineNumber>{2});
  EXPECT_TRUE(byScan[12].empty());
}

}  // namespace
}  // namespace kelda
