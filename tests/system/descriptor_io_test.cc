/*
 * Checks that writeAll rides out a full non-blocking pipe, and that failures arrive as errno
 * values: returned by writeAll, left in errno by openRetrying.
 */
#include "system/descriptor_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

namespace kelda {
namespace {

TEST(DescriptorIo, WriteAllWaitsOnANonBlockingPipeUntilEveryByteIsTaken) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
  const std::string text(1 << 20, 'x');  // many times what the pipe holds
  std::string received;
  std::thread reader([&] {
    const int flags = fcntl(ends[0], F_GETFL);
    // Each pipe end has its own status flags, so the reader blocks while the writing end stays
    // non-blocking.
    fcntl(ends[0], F_SETFL, flags & ~O_NONBLOCK);
    char piece[4096];
    ssize_t got = 0;
    while ((got = read(ends[0], piece, sizeof piece)) > 0) {
      received.append(piece, static_cast<std::size_t>(got));
    }
  });
  EXPECT_EQ(writeAll(ends[1], text.data(), text.size()), 0);
  // The reader's loop ends only at end of file, so this close must come before the join.
  close(ends[1]);
  reader.join();
  close(ends[0]);
  EXPECT_EQ(received.size(), text.size());
}

TEST(DescriptorIo, FailuresComeBackAsTheirErrno) {
  EXPECT_EQ(writeAll(-1, "x", 1), EBADF);
  const int full = openRetrying("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  EXPECT_EQ(writeAll(full, "x", 1), ENOSPC);
  close(full);
  EXPECT_EQ(openRetrying("no/such/dir/file", O_RDONLY), -1);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace kelda
