/*
 * Checks how a PC name becomes a path of the host system and how that file is opened for reading.
 * resolveName matches the name part by part against the directory entries, ignoring case, and
 * gives an empty path for a name with a drive. openForReading returns a descriptor, or -1 with the
 * reason as text, and accepts regular files only.
 */
#include "system/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kelda {
namespace {

class FileSystemTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
};

TEST_F(FileSystemTest, ResolvesBackslashesAndLetterCase) {
  std::filesystem::create_directories("Src/lib");
  dir_.write("Src/lib/Prog.pas", "");
  dir_.write("Src/READ.ME", "");
  // Matching stops at the first part without an entry, and the rest stays as written: in
  // SRC\NEW\DEEP.LST, SRC becomes Src, while NEW and DEEP.LST are kept. A trailing backslash
  // survives as a slash.
  struct Case {
    const char* name;
    const char* path;
  } cases[] = {
      {"PROG.PAS", "PROG.PAS"},  // nothing matches: kept as written
      {"SRC\\LIB\\PROG.PAS", "Src/lib/Prog.pas"},
      {"Src\\lib\\Prog.pas", "Src/lib/Prog.pas"},
      {"SRC\\READ.ME", "Src/READ.ME"},
      {"SRC\\LIB\\NEW.LST", "Src/lib/NEW.LST"},
      {"SRC\\NEW\\DEEP.LST", "Src/NEW/DEEP.LST"},
      {"SRC\\", "Src/"},
      {"A:\\SRC", ""},
      {"A:", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveName(c.name), c.path) << c.name;
}

TEST_F(FileSystemTest, ExactEntryWinsOverOthersOfAnotherCase) {
  dir_.write("abc", "");
  dir_.write("Abc", "");
  dir_.write("ABC", "");
  EXPECT_EQ(resolveName("abc"), "abc");
  EXPECT_EQ(resolveName("Abc"), "Abc");
  // No entry is spelled aBC. Capitals sort before small letters in ASCII, so ABC comes before Abc
  // and abc.
  EXPECT_EQ(resolveName("aBC"), "ABC");  // the first in byte order
}

TEST_F(FileSystemTest, LeadingBackslashStartsAtTheRoot) {
  // The directory's own path, as a PC name in capitals.
  std::string upper;
  for (char c : dir_.path()) {
    upper += c == '/' ? '\\' : (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  dir_.write("Data.Txt", "");
  EXPECT_EQ(resolveName(upper + "\\DATA.TXT"), dir_.path() + "/Data.Txt");
  EXPECT_EQ(resolveName("\\"), "/");
}

TEST(DriveDesignator, IsACharacterAndAColonAtTheStart) {
  EXPECT_TRUE(hasDriveDesignator("A:"));
  EXPECT_TRUE(hasDriveDesignator("1:TEST"));
  EXPECT_FALSE(hasDriveDesignator("AB:TEST"));
  EXPECT_FALSE(hasDriveDesignator("A"));
  EXPECT_FALSE(hasDriveDesignator(""));
}

TEST_F(FileSystemTest, OpensARegularFileByItsPcName) {
  std::filesystem::create_directory("sub");
  dir_.write("sub/Prog.Pas", "begin end.\n");
  std::string error;
  int fd = openForReading("SUB\\PROG.PAS", error);
  ASSERT_GE(fd, 0) << error;
  char buffer[32] = {};
  // "begin end." and its line feed make 11 bytes. The zeroed rest of the buffer ends the string
  // for the next check.
  EXPECT_EQ(read(fd, buffer, sizeof buffer), 11);
  EXPECT_STREQ(buffer, "begin end.\n");
  // Callers get a descriptor that blocks as usual and is not inherited by programs started through
  // exec.
  EXPECT_FALSE(fcntl(fd, F_GETFL) & O_NONBLOCK);
  EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  close(fd);
}

TEST_F(FileSystemTest, RefusesWhatIsNoRegularFileWithAReason) {
  std::filesystem::create_directory("DIR");
  ASSERT_EQ(mkfifo("PIPE", 0600), 0);  // opening it blindly would block
  struct Case {
    const char* name;
    // A string rather than a pointer, because strerror may reuse its buffer on the next call.
    std::string reason;
  } cases[] = {
      {"MISSING.PAS", std::strerror(ENOENT)},
      {"DIR", std::strerror(EISDIR)},
      {"PIPE", "Not a regular file"},
      {"\\DEV\\NULL", "Not a regular file"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(openForReading(c.name, error), -1) << c.name;
    EXPECT_EQ(error, c.reason) << c.name;
  }
  std::string error;
  EXPECT_EQ(openForReading("C:PROG.PAS", error), -1);
  // Only the presence of a reason is fixed here, not its wording.
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace kelda
