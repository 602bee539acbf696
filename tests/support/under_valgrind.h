#pragma once
// Whether the test runs under valgrind, whose own allocator and descriptor
// table stand in for the system's: a test of what those do stands aside.
#include <cstdlib>
#include <cstring>

namespace kelda::test {

inline bool underValgrind() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload != nullptr && std::strstr(preload, "vgpreload") != nullptr;
}

}  // namespace kelda::test
