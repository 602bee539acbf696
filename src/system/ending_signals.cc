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

}  // namespace kelda
