#pragma once
// Helpers shared by the end-to-end tests of the screens: a directory to run
// in, the banner as each locale shows it, and the check that the terminal was
// left as the program found it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "e2e/process_run.h"
#include "e2e/terminal_session.h"

namespace kelda::e2e {

inline const std::string Utf8Banner =
    "════════════════ Pascal Cross Reference Utility - Version 1.0 ════════════════";
inline const std::string AsciiBanner =
    "================ Pascal Cross Reference Utility - Version 1.0 ================";

// A small program: 7 symbols and 8 references.
inline const std::string SmallProgram =
    "program P;\nvar Count: integer;\nbegin\n  Count := 1\nend.\n";

// A fresh directory for one run, removed with everything in it.
class RunDir : public ScratchDir {
 public:
  // A copy of the program alone, in bin/ of this directory: it finds no data
  // directory beside itself.
  std::string copyOfTheBinary() const {
    std::filesystem::create_directory(*this / "bin");
    const std::string copy = *this / "bin/kelda";
    std::filesystem::copy_file(keldaBinary(), copy);
    return copy;
  }
};

inline SessionOptions runIn(const RunDir& dir, std::vector<std::string> arguments = {}) {
  SessionOptions options;
  options.directory = dir.path();
  options.arguments = std::move(arguments);
  return options;
}

// The parameters of the last SGR sequence in the bytes, or "none".
inline std::string lastSgr(const std::string& bytes) {
  std::string last = "none";
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < bytes.size() &&
           (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';')) {
      ++end;
    }
    if (end < bytes.size() && bytes[end] == 'm') last = bytes.substr(at + 2, end - at - 2);
  }
  return last;
}

// The terminal as it was before the run: its settings, the cursor shown, and
// (with colours) the attributes reset after the program's last colours.
inline void expectTerminalRestored(const TerminalSession& session, bool colors = true) {
  const termios now = session.currentTermios();
  const termios& before = session.initialTermios();
  EXPECT_EQ(now.c_lflag, before.c_lflag);
  EXPECT_EQ(now.c_iflag, before.c_iflag);
  EXPECT_EQ(now.c_oflag, before.c_oflag);
  EXPECT_EQ(now.c_cc[VMIN], before.c_cc[VMIN]);
  EXPECT_EQ(now.c_cc[VTIME], before.c_cc[VTIME]);
  EXPECT_TRUE(session.cursorVisible());
  EXPECT_EQ(lastSgr(session.output()), colors ? "0" : "none");
}

}  // namespace kelda::e2e
