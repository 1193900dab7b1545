#include "core/state/history/tile_writes.hpp"

#include <gtest/gtest.h>
#include <tbb/info.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <future>
#include <latch>
#include <memory>
#include <thread>

#include "history_test_support.hpp"

namespace history_test {
namespace {

// Keeps every thread of the job pool in a task of its own until destroyed,
// so that nothing else handed to the pool meanwhile runs on it.
class BusyPool {
 public:
  BusyPool() : threads_(tbb::info::default_concurrency()), arrived_(threads_) {
    runner_ = std::thread([this] {
      tbb::task_arena arena(threads_);
      arena.execute([this] {
        tbb::task_group group;
        for (int i = 0; i < threads_; ++i)
          group.run([this] {
            arrived_.count_down();
            released_.wait();
          });
        group.wait();
      });
    });
    // The arena's own thread and every worker of the pool are in its tasks.
    arrived_.wait();
  }
  BusyPool(const BusyPool&) = delete;
  BusyPool& operator=(const BusyPool&) = delete;
  ~BusyPool() {
    release_.set_value();
    runner_.join();
  }

 private:
  const int threads_;
  std::latch arrived_;
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
  std::thread runner_;
};

class TileWritesTest : public HistoryFolders {};

// An undo step whose tiles wait to be written may be settled or dropped
// while every thread of the job pool is busy elsewhere: the call then
// writes (or gives up) the tiles itself, and once it returns nothing of the
// pool refers to the tiles any more, so that letting them go destroys them
// there and then (a task left queued would keep them, or find them gone,
// once the pool is free again). No file appears afterwards.
TEST_F(TileWritesTest, NothingOfTheStepStaysWithTheJobPoolOnceSettledOrDropped) {
  struct Case {
    const char* name;
    bool dropped;
  };
  const Case cases[] = {{"settled", false}, {"dropped", true}};
  constexpr std::size_t kTiles = 4;
  for (const Case& c : cases) {
    const fs::path folder = tmp_.dir(c.name);
    auto writes = std::make_shared<TileWrites>(folder, kTiles);
    for (std::size_t n = 0; n < kTiles; ++n) {
      TileWrite& write = writes->add({0, 0, 0, n}, n);
      ASSERT_TRUE(writes->defer(write, 16)) << c.name;
      write.content.assign(16, static_cast<std::uint8_t>(n));
      write.content_size = 16;
    }
    std::weak_ptr<TileWrites> held = writes;
    {
      const BusyPool busy;
      writes->start();
      if (c.dropped) writes->drop();
      else writes->wait();
      for (const TileWrite& write : writes->tiles()) EXPECT_EQ(write.written, !c.dropped) << c.name;
      writes.reset();
      EXPECT_TRUE(held.expired()) << c.name;
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, c.dropped ? 0 : kTiles) << c.name;
  }
}

}  // namespace
}  // namespace history_test
