#include "system/ending_signals.h"

namespace kelda {

std::vector<int> endingSignals() {
  std::vector<int> signals(std::begin(EndingSignals), std::end(EndingSignals));
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) signals.push_back(number);
  return signals;
}

bool ignoredAtStart(int signalNumber) {
  struct sigaction previous {};
  return sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN;
}

void catchUnlessIgnored(const std::vector<int>& signals, const struct sigaction& action) {
  // Held off, a signal ignored at start cannot reach the handler in the
  // moment before it is put back, and one pending is dropped by SIG_IGN.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  for (const int number : signals) {
    struct sigaction previous {};
    if (sigaction(number, &action, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      sigaction(number, &previous, nullptr);
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace kelda
