#include "support/channel.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace support {
namespace {

TEST(Channel, DeliversInOrderThenClosesWhenSendersAreGone) {
  auto [tx, rx] = make_channel<int>();
  {
    Sender<int> second = tx;
    EXPECT_TRUE(tx.send(1));
    EXPECT_TRUE(second.send(2));
  }
  EXPECT_EQ(rx.try_recv(), 1);
  // One sender is left: an empty queue is only empty.
  EXPECT_EQ(rx.try_recv(), 2);
  EXPECT_EQ(rx.try_recv(), std::unexpected(TryRecvError::Empty));
  EXPECT_TRUE(tx.send(3));
  tx = Sender<int>();
  // Values sent before the last sender went are still delivered.
  EXPECT_EQ(rx.recv(), 3);
  EXPECT_EQ(rx.recv(), std::nullopt);
  EXPECT_EQ(rx.try_recv(), std::unexpected(TryRecvError::Disconnected));
}

TEST(Channel, SendFailsAndDropsOnceTheReceiverIsGone) {
  auto [tx, rx] = make_channel<std::shared_ptr<int>>();
  auto queued = std::make_shared<int>(1);
  auto refused = std::make_shared<int>(2);
  EXPECT_TRUE(tx.send(queued));
  { auto gone = std::move(rx); }
  // The queued value was released with the receiver, the refused one here.
  EXPECT_EQ(queued.use_count(), 1);
  EXPECT_FALSE(tx.send(refused));
  EXPECT_EQ(refused.use_count(), 1);
  EXPECT_FALSE(Sender<int>().send(1));
}

TEST(Channel, BlockingReceiveWakesForValuesAndForTheLastSender) {
  auto [tx, rx] = make_channel<int>();
  constexpr int kPerThread = 1000;
  std::vector<int> got;
  std::thread consumer([&, rx = std::move(rx)]() mutable {
    while (auto v = rx.recv()) got.push_back(*v);
  });
  std::vector<std::thread> producers;
  for (int t = 0; t < 3; ++t) {
    producers.emplace_back([tx = tx, t] {
      for (int i = 0; i < kPerThread; ++i) tx.send(t * kPerThread + i);
    });
  }
  tx = Sender<int>();
  for (auto& p : producers) p.join();
  consumer.join();  // ends only because the last sender went away
  ASSERT_EQ(got.size(), 3u * kPerThread);
  // Each producer's values arrive in the order it sent them.
  std::vector<int> last(3, -1);
  for (int v : got) {
    EXPECT_GT(v, last[v / kPerThread]);
    last[v / kPerThread] = v;
  }
}

}  // namespace
}  // namespace support
