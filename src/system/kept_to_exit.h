#pragma once
// Objects a run builds up to its end and never needs again once its output
// is written: handed here, they are never destroyed, and the process's exit
// gives their memory back at once instead of block by block. They stay
// reachable to the end, so a leak checker does not count them lost.
#include <memory>
#include <utility>

namespace kelda {

// Keeps `object` alive until the process ends. One thread at a time.
void keepToExit(std::shared_ptr<const void> object);

template <typename T>
void keepToExit(std::unique_ptr<T> object) {
  keepToExit(std::shared_ptr<const void>(std::move(object)));
}

}  // namespace kelda
