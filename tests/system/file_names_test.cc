/*
 * Checks the answers given about PC-style names: whether the form is acceptable, whether a regular
 * file is there, and whether the extension marks Pascal source. FileNameValidator judges the form
 * first and passes on the existence answer for accepted names, so a refusal stays distinct from an
 * absent file. Backslashes separate parts and letter case is ignored. The fixtures make real
 * entries and then use relative names, so they depend on TempDir having made its directory the
 * current one.
 */
#include "system/file_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kelda {
namespace {

struct NameCase {
  std::string name;
  int expected;
};

class FileNameValidatorTest : public ::testing::Test {
 protected:
  FileNameValidatorTest() {
    dir_.write("TEST.PAS", "program t;\n");
    dir_.write("TEST", "");
    std::filesystem::create_directory("WORK");
    dir_.write("WORK/TEST.PAS", "");
  }
  test::TempDir dir_;
};

// The last part of the working directory, in capitals as a PC name gives it.
std::string currentName() {
  std::string name = std::filesystem::current_path().filename().string();
  // toupper is undefined for negative values, hence the cast to unsigned char first.
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

TEST_F(FileNameValidatorTest, AcceptedFormsGetTheExistenceAnswer) {
  const std::string longName(100, 'N');
  dir_.write(longName, "");
  // "TEST." is absent although TEST exists, so a trailing dot counts as part of the name.
  // "\TEST.PAS" is looked for in the root, not here. The 100-character name shows that no 8.3
  // limit applies.
  const NameCase cases[] = {
      {"C:\\WORK\\TEST.PAS", FileFailed},  // a drive names nothing here
      {"TEST", FileFound},
      {"TEST.", FileAbsent},
      {"\\TEST.PAS", FileAbsent},
      {"A:TEST.PAS", FileFailed},
      {"A:\\", FileFailed},
      {"\\", FileFailed},  // the root directory
      {"WORK\\", FileFailed},
      {"WORK\\TEST.PAS", FileFound},
      {"1:TEST", FileFailed},
      {"test.pas", FileFound},
      {"OTHER.PAS", FileAbsent},
      {"-_.x", FileAbsent},
      {longName, FileFound},
      // "." and ".." parts, as in DOS, matched like any other part.
      {".\\TEST.PAS", FileFound},
      {"WORK\\..\\TEST.PAS", FileFound},
      {"work\\.\\..\\WORK\\test.pas", FileFound},
      {"..\\" + currentName() + "\\TEST.PAS", FileFound},
      {"WORK\\.\\TEST", FileAbsent},
      {"\\..\\TEST.PAS", FileAbsent},  // the root's parent is the root
  };
  for (const auto& c : cases) EXPECT_EQ(FileNameValidator(c.name), c.expected) << c.name;
}

TEST_F(FileNameValidatorTest, RefusedFormsNeverReachTheExistenceTest) {
  // Files that carry some of the refused names show that the form decides.
  dir_.write("TEST.PAS.BAK", "");
  dir_.write("MY FILE.PAS", "");
  dir_.write("TEST?.PAS", "");
  dir_.write(".PAS", "");
  // "." and ".." are refused as the last part, though they are accepted as directories on the way.
  // A second dot, a dot in a directory's name, and a doubled backslash are refused too. The NUL
  // case needs its explicit length, since the literal alone would stop at "TE".
  const std::string refused[] = {
      "",
      "A:",
      "AB:TEST",
      "A:B:C",
      ".",
      "..",
      "WORK\\..",
      "...\\TEST.PAS",
      "..X\\TEST.PAS",
      ".X\\TEST.PAS",
      ".PAS",
      "A:.X",
      "TEST.PAS.BAK",
      "WORK.OLD\\TEST.PAS",
      "*.PAS",
      "TEST?.PAS",
      "MY FILE.PAS",
      "A:\\\\TEST",
      "WORK\\\\TEST",
      "\\.",
      "TEST.P\\X",
      "WORK/TEST.PAS",  // "/" is no separator of the form
      "TEST$.PAS",
      std::string("TE\0ST", 5),
  };
  for (const auto& name : refused) EXPECT_EQ(FileNameValidator(name), FileRefused) << name;
}

class FileExistsTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
};

TEST_F(FileExistsTest, AnswersByTheKindOfEntry) {
  dir_.write("PROG.PAS", "x");
  std::filesystem::create_directory("DIR");
  // Opening a FIFO for reading waits for a writer, so the test would hang if the answer came from
  // opening the entry.
  ASSERT_EQ(mkfifo("PIPE", 0600), 0);
  ASSERT_EQ(symlink("PROG.PAS", "LINK"), 0);
  ASSERT_EQ(symlink("MISSING", "DANGLING"), 0);
  // Two links that name each other give an error other than "not there", so the answer is failed.
  // The dangling link above leads to a missing file and counts as absent.
  ASSERT_EQ(symlink("LOOP2", "LOOP1"), 0);
  ASSERT_EQ(symlink("LOOP1", "LOOP2"), 0);
  const NameCase cases[] = {
      {"PROG.PAS", FileFound},  {"LINK", FileFound},        {"NOTHING", FileAbsent},
      {"DANGLING", FileAbsent}, {"DIR", FileFailed},        {"PIPE", FileFailed},
      {"LOOP1", FileFailed},    {"X:PROG.PAS", FileFailed}, {"", FileAbsent},
  };
  for (const auto& c : cases) EXPECT_EQ(fileExists(c.name), c.expected) << c.name;
}

TEST_F(FileExistsTest, NothingThereCountsOnlyInADirectoryThatExists) {
  dir_.write("NOTES", "x");
  std::filesystem::create_directories("Sub/Deep");
  // Absent means that a file of this name could be made there, so each directory on the way must
  // exist. SUB\OUT is absent because Sub is there, while NODIR\OUT is failed.
  const NameCase cases[] = {
      {"NOTES\\OUT", FileFailed},  // a file in a directory's place
      {"NOTES\\OUT\\MORE", FileFailed},
      {"NODIR\\OUT", FileFailed},  // a directory that is not there
      {"NODIR\\", FileFailed},
      {"SUB\\NODIR\\OUT", FileFailed},
      {"SUB\\OUT", FileAbsent},
      {"SUB\\DEEP\\OUT", FileAbsent},
      {"\\NOSUCHTOPDIR\\OUT", FileFailed},
  };
  for (const auto& c : cases) EXPECT_EQ(fileExists(c.name), c.expected) << c.name;
}

TEST_F(FileExistsTest, CharacterDeviceIsNoFile) {
  EXPECT_EQ(fileExists("\\DEV\\NULL"), FileFailed);
}

TEST_F(FileExistsTest, TestsTheWholeOfALongName) {
  const std::string stem(29, 'A');
  dir_.write(stem, "");
  // 29 + 80 + 4 gives 113 characters, of which the first 29 equal the existing stem. A test that
  // cut names short would take one for the other.
  const std::string longName = stem + std::string(80, 'B') + ".PAS";
  EXPECT_EQ(fileExists(stem + "XYZ"), FileAbsent);  // shares the first 29 characters only
  dir_.write(longName, "");
  EXPECT_EQ(fileExists(longName), FileFound);
  EXPECT_EQ(fileExists(std::string(300, 'C')), FileFailed);  // longer than any entry can be
}

TEST_F(FileExistsTest, MatchesNamesWithoutRegardToCase) {
  std::filesystem::create_directories("src/Units");
  dir_.write("src/Units/Prog.Pas", "");
  // The file lies two directories down, and a bare name is looked for in the current directory
  // only.
  EXPECT_EQ(fileExists("PROG.PAS"), FileAbsent);
  EXPECT_EQ(fileExists("SRC\\UNITS\\PROG.PAS"), FileFound);
  EXPECT_EQ(fileExists("src\\units\\prog.pas"), FileFound);
  EXPECT_EQ(fileExists("SRC\\UNITS"), FileFailed);
  EXPECT_EQ(fileExists("SRC\\UNITS\\OTHER.PAS"), FileAbsent);
}

TEST_F(FileExistsTest, UnreadableDirectoryIsAFailedTest) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  std::filesystem::create_directory("LOCKED");
  dir_.write("LOCKED/F", "");
  // Mode 0 takes away the right to search the directory, so whether F exists cannot be told:
  // failed, not absent.
  ASSERT_EQ(chmod("LOCKED", 0), 0);
  EXPECT_EQ(fileExists("LOCKED\\F"), FileFailed);
  // Gives the rights back so that the directory can be emptied and removed.
  chmod("LOCKED", 0700);
}

TEST(PascalSourceName, TheExtensionOfTheLastPartDecides) {
  struct Case {
    const char* name;
    bool pascal;
  };
  // The whole extension must match, so PROG.P and PROG.PASCAL do not count. In OLD.PAS\OUT the
  // extension belongs to the directory, whichever separator follows it.
  const Case cases[] = {
      {"UNIT2.PAS", true}, {"unit2.pas", true},     {"A.PP", true},         {"DEFS.INC", true},
      {"P.DPR", true},     {"P.Lpr", true},         {"SRC\\P.PAS", true},   {"src/p.pas", true},
      {"PROG.LST", false}, {"PAS", false},          {"PROG.", false},       {"PROG.PASCAL", false},
      {"PROG.P", false},   {"OLD.PAS\\OUT", false}, {"old.pas/out", false}, {"LPT1:", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isPascalSourceName(c.name), c.pascal) << c.name;
}

}  // namespace
}  // namespace kelda
