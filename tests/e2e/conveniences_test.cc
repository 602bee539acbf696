// --help and --version: answered before anything else happens.
#include <gtest/gtest.h>

#include "e2e/process_run.h"

namespace kelda::e2e {
namespace {

TEST(Conveniences, HelpAndVersionPrintToStandardOutputAndEndWithStatusZero) {
  ScratchDir dir;
  ProcessRequest request;
  request.directory = dir.path();
  request.arguments = {"--help"};
  ProcessResult help = runProcess(request);
  ASSERT_EQ(help.exitStatus, 0) << help.describe();
  EXPECT_EQ(help.output.rfind("Usage: kelda", 0), 0u);
  for (const char* word :
       {"/BUILTIN", "/NORESERVED", "/UNREF", "/LL=n", "/PL=n", "KELDA.DAT", "MSBUILT.DAT", "/FPC",
        "FPCRESERV.DAT", "FPCBUILT.DAT", "KELDA_LPT1", "Exit status"}) {
    EXPECT_NE(help.output.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(help.output.find('\x1b'), std::string::npos);

  request.arguments = {"--version"};
  ProcessResult version = runProcess(request);
  ASSERT_EQ(version.exitStatus, 0) << version.describe();
  EXPECT_EQ(version.output, "kelda " KELDA_VERSION "\n");
  // Nothing of a run: no listing, no configuration read, no screen.
  EXPECT_FALSE(dir.exists("PROG.LST"));

  // After a name too: an option anywhere reads the command line the Unix way.
  request.arguments = {"prog", "--help"};
  help = runProcess(request);
  EXPECT_EQ(help.exitStatus, 0) << help.describe();
  EXPECT_EQ(help.output.rfind("Usage: kelda", 0), 0u);
  EXPECT_FALSE(dir.exists("--HELP.LST") || dir.exists("PROG.LST"));
}

}  // namespace
}  // namespace kelda::e2e
