#include "common/bounded_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace histconv {
namespace {

// Items cross from one thread to the other in order, and the producer never gets further
// ahead of the consumer than the capacity.
TEST(BoundedQueueTest, KeepsOrderAndBound) {
  constexpr int kItems = 20000;
  constexpr size_t kCapacity = 3;
  BoundedQueue<std::unique_ptr<int>> queue(kCapacity);
  std::atomic<int> pushed{0};
  std::atomic<int> popped{0};
  std::atomic<int> most_ahead{0};
  std::thread producer([&] {
    for (int i = 0; i < kItems; ++i) {
      ASSERT_TRUE(queue.Push(std::make_unique<int>(i)));
      int ahead = pushed.fetch_add(1) + 1 - popped.load();
      int seen = most_ahead.load();
      while (ahead > seen && !most_ahead.compare_exchange_weak(seen, ahead)) {
      }
    }
    queue.Close();
  });
  std::vector<int> got;
  while (auto item = queue.Pop()) {
    got.push_back(**item);
    popped.fetch_add(1);
  }
  producer.join();
  ASSERT_EQ(got.size(), static_cast<size_t>(kItems));
  for (int i = 0; i < kItems; ++i) ASSERT_EQ(got[static_cast<size_t>(i)], i);
  // One item may be pushed while the consumer holds the one it just took.
  EXPECT_LE(most_ahead.load(), static_cast<int>(kCapacity) + 1);
}

// Closing lets the consumer take what is left, then answers nothing; nothing more goes in.
TEST(BoundedQueueTest, CloseDrainsThenEnds) {
  BoundedQueue<int> queue(4);
  EXPECT_TRUE(queue.Push(1));
  EXPECT_TRUE(queue.Push(2));
  queue.Close();
  EXPECT_FALSE(queue.Push(3));
  EXPECT_EQ(queue.Pop(), 1);
  EXPECT_EQ(queue.Pop(), 2);
  EXPECT_EQ(queue.Pop(), std::nullopt);
  EXPECT_EQ(queue.Pop(), std::nullopt);
}

// Cancelling releases a producer waiting on a full queue and a consumer waiting on an empty
// one, and drops what is left.
TEST(BoundedQueueTest, CancelReleasesBothSides) {
  BoundedQueue<int> full(1);
  ASSERT_TRUE(full.Push(1));
  std::atomic<bool> push_result{true};
  std::thread producer([&] { push_result = full.Push(2); });   // waits: the queue is full
  BoundedQueue<int> empty(1);
  std::optional<int> pop_result = 7;
  std::thread consumer([&] { pop_result = empty.Pop(); });     // waits: nothing to take
  full.Cancel();
  empty.Cancel();
  producer.join();
  consumer.join();
  EXPECT_FALSE(push_result);
  EXPECT_EQ(pop_result, std::nullopt);
  EXPECT_EQ(full.Pop(), std::nullopt);   // the item left in it is dropped
}

}  // namespace
}  // namespace histconv
