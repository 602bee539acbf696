#pragma once
// The signals whose default action ends the process and that a handler can
// catch, in one table for every face that cleans up before it ends.
#include <signal.h>

#include <iterator>
#include <vector>

namespace kelda {

// Requests to stop, a hang-up, an interrupt, timers and limits, and the
// crashes. SIGPIPE is not among them: whether a reader gone away ends the
// process is each face's choice. SIGXFSZ neither: every face ignores it, so
// that a file-size limit is a write that fails with its reason.
inline constexpr int EndingSignals[] = {
    SIGTERM, SIGHUP, SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
    SIGPOLL, SIGSYS, SIGTRAP, SIGSTKFLT, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,    SIGABRT};
static_assert(std::size(EndingSignals) == 19);

// The table's signals and the real-time ones, whose number the C library
// knows only at run time.
std::vector<int> endingSignals();

// True when the signal was ignored when the program started: it is to stay
// ignored, as whoever started us asked (nohup, a job started in the
// background).
bool ignoredAtStart(int signalNumber);

// Sets the action for every signal given but those ignored when the program
// started, at one system call a signal: each is set and, if it was ignored,
// put back, with every signal held off meanwhile.
void catchUnlessIgnored(const std::vector<int>& signals, const struct sigaction& action);

}  // namespace kelda
