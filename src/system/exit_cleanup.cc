#include "system/exit_cleanup.h"

#include <limits.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>

namespace kelda {

namespace {

enum SlotState : int {
  Free = 0,
  Filling = 1,  // taken by a thread that is writing its action
  Ready = 2,    // recorded
  Running = 3,  // taken by runExitCleanups: the process is ending
};

enum class Action : int { RemoveFile, KillProcess };

struct Slot {
  std::atomic<int> state{Free};
  Action action = Action::RemoveFile;
  pid_t pid = 0;
  char path[PATH_MAX] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "the record is read by signal handlers");

// The one record of the process: signal handlers reach no object, so it is
// process-wide by nature.
std::array<Slot, ExitCleanup::Capacity> record;
// Set when the clean-up begins; the number of SignalBlocks alive, which the
// clean-up waits for.
std::atomic<bool> ending{false};
std::atomic<int> openBlocks{0};
static_assert(std::atomic<bool>::is_always_lock_free);

// A free slot, now Filling; -1 when there is none.
int claimSlot() {
  for (int index = 0; index < ExitCleanup::Capacity; ++index) {
    int expected = Free;
    if (record[static_cast<std::size_t>(index)].state.compare_exchange_strong(
            expected, Filling, std::memory_order_acquire)) {
      return index;
    }
  }
  return -1;
}

}  // namespace

ExitCleanup& ExitCleanup::operator=(ExitCleanup&& other) noexcept {
  if (this != &other) {
    release();
    slot_ = other.slot_;
    other.slot_ = -1;
  }
  return *this;
}

ExitCleanup ExitCleanup::removingFile(std::string_view path) {
  if (path.empty() || path.size() >= PATH_MAX) return {};
  const int index = claimSlot();
  if (index < 0) return {};
  Slot& slot = record[static_cast<std::size_t>(index)];
  slot.action = Action::RemoveFile;
  std::copy(path.begin(), path.end(), slot.path);
  slot.path[path.size()] = '\0';
  slot.state.store(Ready, std::memory_order_release);
  return ExitCleanup(index);
}

ExitCleanup ExitCleanup::killingProcess(pid_t pid) {
  if (pid <= 0) return {};
  const int index = claimSlot();
  if (index < 0) return {};
  Slot& slot = record[static_cast<std::size_t>(index)];
  slot.action = Action::KillProcess;
  slot.pid = pid;
  slot.state.store(Ready, std::memory_order_release);
  return ExitCleanup(index);
}

void ExitCleanup::release() {
  if (slot_ < 0) return;
  int expected = Ready;
  // Fails only when the process is ending and the entry is being run.
  record[static_cast<std::size_t>(slot_)].state.compare_exchange_strong(expected, Free,
                                                                        std::memory_order_release);
  slot_ = -1;
}

bool processEnding() {
  return ending.load(std::memory_order_acquire);
}

void runExitCleanups() {
  const int savedErrno = errno;
  ending.store(true, std::memory_order_seq_cst);
  // Another thread may be between making a file and recording it; it sees
  // `ending` at its next block and makes nothing more. A block of this very
  // thread (an emergency stop inside one) is waited for only that second.
  for (int wait = 0; wait < 1000 && openBlocks.load(std::memory_order_seq_cst) > 0; ++wait) {
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  for (Slot& slot : record) {
    int expected = Ready;
    if (!slot.state.compare_exchange_strong(expected, Running, std::memory_order_acquire)) {
      continue;
    }
    // Left Running: an entry is run once, and the process does not go on.
    if (slot.action == Action::RemoveFile) {
      ::unlink(slot.path);
    } else {
      ::kill(slot.pid, SIGKILL);
    }
  }
  errno = savedErrno;
}

namespace {

// This thread's signals held by a ThreadSignalsHeld, and the mask before it.
thread_local bool signalsHeld = false;
thread_local sigset_t maskBeforeHeld;

}  // namespace

SignalBlock::SignalBlock() : changed_(!signalsHeld) {
  if (changed_) {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous_);
  } else {
    previous_ = maskBeforeHeld;
  }
  openBlocks.fetch_add(1, std::memory_order_seq_cst);
}

SignalBlock::~SignalBlock() {
  openBlocks.fetch_sub(1, std::memory_order_seq_cst);
  if (changed_) pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

ThreadSignalsHeld::ThreadSignalsHeld() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &maskBeforeHeld);
  signalsHeld = true;
}

ThreadSignalsHeld::~ThreadSignalsHeld() {
  signalsHeld = false;
  pthread_sigmask(SIG_SETMASK, &maskBeforeHeld, nullptr);
}

}  // namespace kelda
