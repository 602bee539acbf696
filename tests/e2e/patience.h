#pragma once
// How long a test waits for what it expects before it calls the run hung.
// Every wait ends as soon as its condition holds, so a long limit costs a
// passing test nothing; the limits are sized for a sanitizer build on a
// machine loaded many times over, where a step can take a hundred times as
// long as alone. A test that needs more is given more, never a second try.
#include <chrono>

namespace kelda::e2e {

// A step of a run: a screen, a prompt, the end of a short run.
constexpr int PatienceMs = 120000;
constexpr std::chrono::milliseconds Patience{PatienceMs};
// A run over the long source of the fault tests, which a sanitizer build
// takes half a minute to scan on an idle machine.
constexpr std::chrono::milliseconds LongPatience{std::chrono::minutes(15)};

}  // namespace kelda::e2e
