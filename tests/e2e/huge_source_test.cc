// A source of more than 2^31 lines through the real program: line numbers
// past the 32 bits of an int are counted, recorded and listed as they are.
// It writes a 2 GB file and takes minutes under the sanitizers, so it runs
// only when asked for:
//   KELDA_HUGE_TESTS=1 build/asan/bin/kelda_e2e_tests --gtest_filter='HugeSource.*'
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "e2e/process_run.h"

namespace kelda::e2e {
namespace {

using namespace std::chrono_literals;

constexpr long long TwoTo31 = 2147483648LL;

// Writes the whole text; false on any failure.
bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// "x;" on line 1, on line 2^31 and on line 2^31 + 1, empty lines between.
bool writeHugeSource(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = writeAll(fd, "x;\n");
  const std::string empties(1 << 20, '\n');
  long long left = TwoTo31 - 2;  // lines 2 to 2^31 - 1
  while (ok && left > 0) {
    const auto count = static_cast<std::size_t>(std::min<long long>(left, 1 << 20));
    ok = writeAll(fd, empties.substr(0, count));
    left -= static_cast<long long>(count);
  }
  ok = ok && writeAll(fd, "x;\nx;\n");
  return ::close(fd) == 0 && ok;
}

TEST(HugeSource, LinesPastTwoToThe31AreNumberedAsTheyAre) {
  if (std::getenv("KELDA_HUGE_TESTS") == nullptr) {
    GTEST_SKIP() << "writes 2 GB and runs for minutes; set KELDA_HUGE_TESTS=1 to run it";
  }
  ScratchDir dir;
  ASSERT_TRUE(writeHugeSource(dir / "huge.pas"));
  ProcessRequest request;
  request.directory = dir.path();
  request.arguments = {"huge"};
  request.timeout = 60min;
  const ProcessResult result = runProcess(request);
  ASSERT_TRUE(result.started);
  ASSERT_FALSE(result.timedOut) << result.describe();
  EXPECT_EQ(result.exitStatus, 0) << result.describe();
  EXPECT_EQ(result.errors, "") << result.describe();  // the sanitizers had nothing to say
  EXPECT_NE(result.output.find(" 1  symbols and  3  references were found."), std::string::npos)
      << result.describe();
  // Ten digits in the last line number: fields of eleven columns.
  const std::string listing = dir.read("HUGE.LST");
  EXPECT_NE(listing.find("\r\nx ------------          1 2147483648 2147483649\r\n"),
            std::string::npos)
      << listing;
}

}  // namespace
}  // namespace kelda::e2e
