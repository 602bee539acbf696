#include "system/message_quoting.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace kelda {
namespace {

using namespace std::string_literals;

// What a POSIX shell makes of the text as a word: the quoting must give the
// name back byte for byte.
std::string readByShell(const std::string& word) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "(no pipe)";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    const std::string command = "printf %s " + word;
    execl("/bin/bash", "bash", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  std::string out;
  char buffer[256];
  for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, got);
  close(pipeFds[0]);
  waitpid(pid, nullptr, 0);
  return out;
}

TEST(MessageQuoting, NamesWithControlsAreQuotedAsTheShellReadsThem) {
  struct Case {
    std::string name;
    std::string quoted;
  };
  const std::vector<Case> cases = {
      // Printable names, UTF-8 included, stay as they are, blanks and
      // apostrophes too.
      {"prog.pas", "prog.pas"},
      {"src/my prog's.pas", "src/my prog's.pas"},
      {"caf\xc3\xa9.pas", "caf\xc3\xa9.pas"},
      {"new\nline.pas", "'new'$'\\n''line.pas'"},
      {"esc\x1b[31mred.pas", "'esc'$'\\033''[31mred.pas'"},
      {"\r\tlead", "$'\\r\\t''lead'"},
      {"trail\x7f", "'trail'$'\\177'"},
      {"it's\n", "'it'\\''s'$'\\n'"},
      // C1 controls, bytes that are no UTF-8, a cut sequence, a surrogate.
      {"c1\xc2\x9b", "'c1'$'\\302\\233'"},
      {"latin\xe9.pas", "'latin'$'\\351''.pas'"},
      {"cut\xe2\x82", "'cut'$'\\342\\202'"},
      {"\xed\xa0\x80", "$'\\355\\240\\200'"},
      {"nul\0x"s, "'nul'$'\\000''x'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quoted);
    const std::string quoted = quotedName(c.name);
    EXPECT_EQ(quoted, c.quoted);
    for (const char byte : quoted) {
      const auto code = static_cast<unsigned char>(byte);
      EXPECT_TRUE(code >= 0x20 && code != 0x7f) << "a control byte " << int{code};
    }
    // NUL cannot pass through a shell's word.
    if (c.name.find('\0') == std::string::npos && quoted != c.name) {
      EXPECT_EQ(readByShell(quoted), c.name);
    }
  }
}

}  // namespace
}  // namespace kelda
