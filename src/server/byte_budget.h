#pragma once
// A budget of bytes shared by threads: the sources being indexed at once are
// held to it, since reading one takes some forty times its size while it
// lasts.
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace kelda::server {

class ByteBudget {
 public:
  explicit ByteBudget(std::size_t limit) : limit_(limit) {}

  // Takes the bytes once they fit beside those taken; a source larger than
  // the whole budget is taken when nothing else is.
  void take(std::size_t bytes) {
    std::unique_lock lock(mutex_);
    returned_.wait(lock, [&] { return fits(bytes); });
    taken_ += bytes;
  }
  // Takes the bytes if they fit now.
  bool tryTake(std::size_t bytes) {
    const std::lock_guard lock(mutex_);
    if (!fits(bytes)) return false;
    taken_ += bytes;
    return true;
  }
  // Gives back bytes taken before.
  void give(std::size_t bytes) {
    {
      const std::lock_guard lock(mutex_);
      taken_ -= bytes;
    }
    returned_.notify_all();
  }

 private:
  bool fits(std::size_t bytes) const { return taken_ == 0 || taken_ + bytes <= limit_; }

  const std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::size_t taken_ = 0;
};

}  // namespace kelda::server
