// The memory the library's decodes share.
#include "core/state/asset/decode_budget.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>

#include "asset_fixture.hpp"
#include "core/state/asset/image_cache.hpp"
#include "core/state/asset/image_loading.hpp"
#include "core/state/asset/thumbnail.hpp"

namespace core::state::asset {
namespace {
using namespace fixture;
using duviraza::image::DecodeFootprint;
using namespace std::chrono_literals;

// A share of `bytes` (pixels of no float copy, no file), taken by `share`.
void take(DecodeShare& share, std::uint64_t bytes) { share.admit(DecodeFootprint{0, bytes, 0}); }

// Whether `done` has finished within `within`.
template <class T>
bool finished(std::future<T>& done, std::chrono::milliseconds within) {
  return done.wait_for(within) == std::future_status::ready;
}

TEST(DecodeBudget, ASharePassingWhatIsLeftWaitsUntilItIsGivenBack) {
  struct Row {
    const char* name;
    std::uint64_t held, asked;
    bool waits;
  };
  const Row rows[] = {
      {"fits beside", 60, 40, false},
      {"one byte past", 60, 41, true},
      {"more than the whole budget: waits for every other share", 1, 150, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    DecodeBudget budget(100);
    std::optional<DecodeShare> first(std::in_place, budget, 0);
    take(*first, r.held);
    auto second = std::async(std::launch::async, [&] {
      DecodeShare share(budget, 0);
      take(share, r.asked);
      return share.held();
    });
    EXPECT_EQ(finished(second, 200ms), !r.waits);
    first.reset();
    ASSERT_TRUE(finished(second, 10s));
    EXPECT_EQ(second.get(), std::min<std::uint64_t>(r.asked, 100));
    EXPECT_EQ(budget.taken(), 0u);
  }
}

// A share counts the file, the samples, the float copy (16 bytes a pixel)
// and what its caller makes besides for each pixel; asked again for less it
// keeps what it holds, for more it gives that back and waits for the whole,
// so two growing shares never wait on each other.
TEST(DecodeBudget, AShareHoldsTheLargestFootprintItWasAsked) {
  DecodeBudget budget(1000);
  DecodeShare a(budget, 4), b(budget, 0);
  a.admit(DecodeFootprint{10, 30, 50});  // 50 + 30 + 10 x (16 + 4)
  EXPECT_EQ(a.held(), 280u);
  a.admit(DecodeFootprint{1, 0, 0});
  EXPECT_EQ(a.held(), 280u);
  take(b, 400);
  EXPECT_EQ(budget.taken(), 680u);
  a.admit(DecodeFootprint{0, 600, 0});
  EXPECT_EQ(a.held(), 600u);
  EXPECT_EQ(budget.taken(), 1000u);
}

// The folder scans and the thumbnail service decode within the library's
// budget of one decode: while another holds it all, theirs waits, and goes
// on when it is given back. The image cache decodes on the main thread,
// which never waits for the library's threads.
TEST(DecodeBudget, TheLibrarysThreadsDecodeWithinOneBudget) {
  TempTree tree;
  tree.file("red.png", farbfeld_fill(8, 4, {200, 10, 10, 255}));
  const auto path = filesys::make_shared_path(tree.root() / "red.png");
  struct Row {
    const char* name;
    std::function<bool()> decode;
    bool waits;
  };
  const Row rows[] = {
      {"a thumbnail", [&] { return make_file_thumbnail(path).has_value(); }, true},
      {"a folder scan",
       [&] {
         std::vector<AssetEntry> entries;
         walk_folder(tree.root(), filesys::make_shared_path(tree.root()), entries);
         return entries.size() == 1;
       },
       true},
      {"the image cache",
       [&] {
         AssetEntry entry;
         entry.id = 1;
         entry.kind = AssetKind::Color;
         return convert_asset_image(entry, path) != nullptr;
       },
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::optional<DecodeShare> all(std::in_place, asset_decode_budget(), 0);
    take(*all, asset_decode_budget().capacity());
    auto done = std::async(std::launch::async, r.decode);
    EXPECT_EQ(finished(done, 300ms), !r.waits);
    all.reset();
    ASSERT_TRUE(finished(done, 30s));
    EXPECT_TRUE(done.get());
  }
}

}  // namespace
}  // namespace core::state::asset
