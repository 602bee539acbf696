#pragma once
// What must be undone however the process ends: temporary files to remove and
// child processes to end. The record is fixed storage without locks, so that
// the handlers of the signals that end the process can run it; any thread may
// add and release entries at any time.
#include <signal.h>
#include <sys/types.h>

#include <string_view>

namespace kelda {

// One entry of the record, taken off it when the entry is destroyed or
// released. Entries are only ever run by an end of the process that skips
// the normal way out (a signal, an emergency stop); a normal end releases
// them first.
class ExitCleanup {
 public:
  ExitCleanup() = default;  // records nothing
  ~ExitCleanup() { release(); }
  ExitCleanup(ExitCleanup&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
  ExitCleanup& operator=(ExitCleanup&& other) noexcept;

  // The file of this path is removed. Inactive when the record is full or the
  // path too long for it.
  static ExitCleanup removingFile(std::string_view path);
  // The process is sent SIGKILL. Inactive when the record is full.
  static ExitCleanup killingProcess(pid_t pid);

  bool active() const { return slot_ >= 0; }
  // Takes the entry off the record without running it; safe to call twice.
  void release();

  // Entries the record holds at once.
  static constexpr int Capacity = 64;

 private:
  explicit ExitCleanup(int slot) : slot_(slot) {}

  int slot_ = -1;
};

// Runs every entry of the record once, in any thread: async-signal-safe.
// From then on the process is ending: it first waits (a second at most) for
// the SignalBlocks of other threads to end, so that nothing they made is
// left off the record.
void runExitCleanups();

// True once runExitCleanups has begun: the process is about to end, and a
// failure seen now may be one the clean-up caused.
bool processEnding();

// Blocks every signal in this thread for its life, so that what is made (a
// file, a child) is on the record before a signal can end the process; an
// ending process waits for it.
class SignalBlock {
 public:
  SignalBlock();
  ~SignalBlock();
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

  // The mask to put back, e.g. in a child before it runs another program.
  const sigset_t& previous() const { return previous_; }
  // Nothing is to be made: the clean-up has begun or is about to.
  bool processEnding() const { return kelda::processEnding(); }

 private:
  sigset_t previous_;
  bool changed_;  // false in a thread whose signals are held for its life
};

// Blocks every signal in this thread until the object ends, for a thread that
// works for another which takes the signals: its SignalBlocks then change no
// mask at all, instead of twice a file. Made first in the thread, one at most.
class ThreadSignalsHeld {
 public:
  ThreadSignalsHeld();
  ~ThreadSignalsHeld();
  ThreadSignalsHeld(const ThreadSignalsHeld&) = delete;
  ThreadSignalsHeld& operator=(const ThreadSignalsHeld&) = delete;
};

}  // namespace kelda
