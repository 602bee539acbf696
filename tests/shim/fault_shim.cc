// Preloaded into the program under test: allocations of at least
// KELDA_FAIL_ALLOCATION_SIZE bytes fail, once the first
// KELDA_FAIL_ALLOCATION_SKIP of them have been given.
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" void* __libc_malloc(std::size_t size);

namespace {

long number(const char* name) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::strtol(text, nullptr, 10) : -1;
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
  static bool read = false;
  static long threshold = -1;
  static long skip = 0;
  if (!read) {
    read = true;
    threshold = number("KELDA_FAIL_ALLOCATION_SIZE");
    skip = number("KELDA_FAIL_ALLOCATION_SKIP");
  }
  if (threshold > 0 && size >= static_cast<std::size_t>(threshold)) {
    if (skip <= 0) {
      errno = ENOMEM;
      return nullptr;
    }
    --skip;
  }
  return __libc_malloc(size);
}
