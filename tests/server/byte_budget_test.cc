#include "server/byte_budget.h"

#include <gtest/gtest.h>

#include <thread>

namespace kelda::server {
namespace {

TEST(ByteBudget, HoldsWhatDoesNotFitAndLetsALargeOneGoAlone) {
  ByteBudget budget(10);
  EXPECT_TRUE(budget.tryTake(6));
  EXPECT_TRUE(budget.tryTake(4));
  EXPECT_FALSE(budget.tryTake(1));
  budget.give(6);
  EXPECT_FALSE(budget.tryTake(7));
  budget.give(4);
  // More than the whole budget, with nothing else taken.
  EXPECT_TRUE(budget.tryTake(25));
  EXPECT_FALSE(budget.tryTake(1));
  budget.give(25);
  EXPECT_TRUE(budget.tryTake(10));
  // A waiting taker goes on once the bytes come back.
  std::thread waiter([&] {
    budget.take(5);
    budget.give(5);
  });
  budget.give(10);
  waiter.join();
  EXPECT_TRUE(budget.tryTake(10));
}

}  // namespace
}  // namespace kelda::server
