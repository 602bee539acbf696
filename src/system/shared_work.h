#pragma once
// Independent pieces of one job shared among threads: each thread takes the
// next piece not yet begun, so that pieces of uneven sizes still keep every
// thread busy to the end.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace kelda {

// Runs `piece(i)` for every i below `count` on up to `threads` threads, the
// caller's among them, and returns once all are done. The pieces must not
// depend on each other's order.
template <typename Piece>
void shareOut(std::size_t count, std::size_t threads, const Piece& piece) {
  std::atomic<std::size_t> next{0};
  const auto take = [&] {
    for (std::size_t i = next++; i < count; i = next++) piece(i);
  };
  const std::size_t running = std::min(threads, count);
  std::vector<std::thread> helpers;
  for (std::size_t i = 1; i < running; ++i) helpers.emplace_back(take);
  take();
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace kelda
