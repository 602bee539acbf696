/*
 * Exercises a process-wide record of what to undo when the process ends: files to remove and
 * children to kill. An ExitCleanup object holds one entry, and its destruction releases the entry
 * without carrying it out. runExitCleanups(), or a signal caught by the console's handlers,
 * carries out what is still recorded. Each test works in a forked child, because the signals and
 * early exits would otherwise end the test runner, and the parent judges the child by its wait
 * status.
 */
#include "system/exit_cleanup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "console/system_console.h"
#include "support/temp_dir.h"

namespace kelda {
namespace {

// Runs the body in a child (whose record of cleanups is its own) and returns
// its wait status.
int inChild(const std::function<void()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    body();
    // _exit skips the exit handlers and stdio buffers that fork copied from the runner, which
    // would otherwise run or be flushed twice.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

void touch(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) ::close(fd);
}

TEST(ExitCleanup, ThreadsAddAndReleaseAtOnceAndOnlyWhatIsStillRecordedIsRemoved) {
  test::TempDir dir;
  constexpr int Threads = 8;
  constexpr int Rounds = 2000;
  const int status = inChild([&] {
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread assigns its own element and the vector never
    // moves. It also outlives the threads, which keeps their last entries recorded.
    std::vector<ExitCleanup> kept(Threads);
    for (int t = 0; t < Threads; ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < Rounds; ++round) {
          // Each thread reuses three names, so the same path is recorded and released hundreds of
          // times.
          const std::string path =
              dir.path() + "/done" + std::to_string(t) + "-" + std::to_string(round % 3);
          touch(path);
          ExitCleanup cleanup = ExitCleanup::removingFile(path);
          if (!cleanup.active()) _exit(3);
          // Finished: released, the file stays.
        }
        const std::string open = dir.path() + "/open" + std::to_string(t);
        touch(open);
        kept[static_cast<std::size_t>(t)] = ExitCleanup::removingFile(open);
      });
    }
    for (std::thread& thread : threads) thread.join();
    // Runs after the join, when all eight open files are recorded, and before kept is destroyed,
    // which would release them.
    runExitCleanups();
    _exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int t = 0; t < Threads; ++t) {
    SCOPED_TRACE(t);
    EXPECT_FALSE(dir.exists("open" + std::to_string(t)));
    for (int round = 0; round < 3; ++round) {
      EXPECT_TRUE(dir.exists("done" + std::to_string(t) + "-" + std::to_string(round)));
    }
  }
}

TEST(ExitCleanup, FullRecordOrOverlongPathGivesAnInactiveEntry) {
  const int status = inChild([] {
    std::vector<ExitCleanup> entries;
    // Fills every slot. The files need not exist, as nothing is carried out in this test.
    for (int i = 0; i < ExitCleanup::Capacity; ++i) {
      entries.push_back(ExitCleanup::removingFile("x" + std::to_string(i)));
      if (!entries.back().active()) _exit(2);
    }
    if (ExitCleanup::removingFile("one more").active()) _exit(3);
    entries.pop_back();
    // The temporary entry is released as soon as the condition is evaluated, so process 1 is
    // recorded but never signalled.
    if (!ExitCleanup::killingProcess(1).active()) _exit(4);  // a slot is free again
    // 5000 characters exceed Linux's PATH_MAX of 4096.
    if (ExitCleanup::removingFile(std::string(5000, 'a')).active()) _exit(5);
    if (ExitCleanup::removingFile("").active()) _exit(6);
    entries.clear();  // released: nothing runs at the end
    _exit(0);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(ExitCleanup, RecordedChildIsKilled) {
  const int status = inChild([] {
    const pid_t sleeper = fork();
    if (sleeper == 0) {
      pause();
      _exit(0);
    }
    ExitCleanup cleanup = ExitCleanup::killingProcess(sleeper);
    runExitCleanups();
    int sleeperStatus = 0;
    // The sleeper is reaped here, so the cleanup must only kill it. If it also waited, this call
    // would find no child and the status would stay 0.
    waitpid(sleeper, &sleeperStatus, 0);
    _exit(WIFSIGNALED(sleeperStatus) && WTERMSIG(sleeperStatus) == SIGKILL ? 0 : 1);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The console's handlers run the record before the signal ends the process,
// whether the output is a terminal or not.
TEST(ExitCleanup, SignalsThatEndTheProcessRemoveWhatIsRecorded) {
  test::TempDir dir;
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPROF,
                           SIGVTALRM, SIGXCPU, SIGPOLL, SIGSYS, SIGTRAP, SIGRTMIN + 1}) {
    SCOPED_TRACE(signalNumber);
    const std::string path = dir.path() + "/temp";
    const int status = inChild([&] {
      const int nothing = ::open("/dev/null", O_RDWR);
      // With /dev/null as input and output, the console opens without a terminal and leaves the
      // runner's own one alone.
      dup2(nothing, STDIN_FILENO);
      dup2(nothing, STDOUT_FILENO);
      // The test runner may have set some of these to be ignored.
      signal(signalNumber, SIG_DFL);
      auto console = openSystemConsole();
      touch(path);
      ExitCleanup cleanup = ExitCleanup::removingFile(path);
      // The handler must clean up and then let the signal end the process. If raise returned, the
      // child would exit normally and WIFSIGNALED would fail.
      raise(signalNumber);
      _exit(0);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signalNumber);
    EXPECT_FALSE(dir.exists("temp"));
  }
}

TEST(ExitCleanup, BrokenPipeAndFileSizeLimitAreIgnored) {
  const int status = inChild([] {
    const int nothing = ::open("/dev/null", O_RDWR);
    dup2(nothing, STDIN_FILENO);
    dup2(nothing, STDOUT_FILENO);
    auto console = openSystemConsole();
    raise(SIGPIPE);
    raise(SIGXFSZ);
    // Both signals end a process by default, so status 7 shows that control came back from each
    // raise.
    _exit(7);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
}

}  // namespace
}  // namespace kelda
