// Thumbnail pictures, the service thread and the main thread's bookkeeping.
#include <gtest/gtest.h>

#include "asset_fixture.hpp"
#include "toolkit/draw_gpu/texture_resource.hpp"

namespace core::state::asset {
namespace {
using namespace fixture;
namespace fs = std::filesystem;
using duviraza::image::ImageFormat;

// The RGBA of thumbnail pixel (x, y).
Rgba8 at(const std::vector<std::uint8_t>& t, std::uint32_t x, std::uint32_t y) {
  // Pixels lie row by row, four bytes each: with a side of 64, pixel (0, 24) starts at byte (24 *
  // 64 + 0) * 4 = 6144. Nothing is bounds-checked, so x and y must be below kThumbnailSize and the
  // buffer must be full size.
  const std::uint8_t* p = t.data() + (y * kThumbnailSize + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST(ThumbnailFit, KeepsTheAspectRatioAndCentres) {
  struct Row {
    std::uint32_t w, h;
    ThumbnailFit fit;
  };
  // The fit reads width, height, left, top. The longer side becomes 64 and the shorter is scaled
  // and rounded, but is at least 1. Margins are halved and rounded down: for 3 x 2 the height is
  // 43 and the top (64 - 43) / 2 = 10.5, so 10.
  const Row rows[] = {
      {128, 32, {64, 16, 0, 24}},  // rows 24 to 39
      {10, 10, {64, 64, 0, 0}},    // enlarged
      {1000, 1, {64, 1, 0, 31}},
      {3, 2, {64, 43, 0, 10}},  // 42.67 rounds to 43
      {2, 3, {43, 64, 10, 0}},
      {1, 1, {64, 64, 0, 0}},
      {1, 100000, {1, 64, 31, 0}},  // 0.00064 wide still gets one column
      {64, 64, {64, 64, 0, 0}},
  };
  for (const auto& r : rows) EXPECT_EQ(fit_thumbnail(r.w, r.h), r.fit) << r.w << "x" << r.h;
}

TEST(Thumbnail, AreaAveragesAndLeavesTheMarginsClear) {
  // 128 x 32: left half red, right half blue, and every other column of the
  // blue half darker (102 and 0 average to 51 over each 2 x 2 block).
  scene_ir::scene::IrTexture image = float_image(128, 32, {1, 0, 0, 1});
  for (std::uint32_t y = 0; y < 32; ++y) {
    // Even columns hold 102 and odd ones 0. The picture shrinks by exactly two, so each thumbnail
    // pixel covers one even and one odd column, (102 + 0) / 2 = 51. Picking a single source pixel
    // would give 102 or 0 instead.
    for (std::uint32_t x = 64; x < 128; ++x) image.pixels[y * 128 + x] = {0, 0, x % 2 ? 0.0f : 102 / 255.0f, 1};
  }
  const auto t = make_thumbnail(image);
  ASSERT_EQ(t.size(), kThumbnailBytes);
  // The picture fills rows 24 to 39, so rows 23 and 40 are the nearest margin rows on either side.
  EXPECT_EQ(at(t, 0, 23), (Rgba8{0, 0, 0, 0}));
  EXPECT_EQ(at(t, 0, 24), (Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(at(t, 31, 39), (Rgba8{255, 0, 0, 255}));
  // The colours meet at source column 64, which is thumbnail column 32, so no pixel mixes red and
  // blue.
  EXPECT_EQ(at(t, 32, 24), (Rgba8{0, 0, 51, 255}));
  EXPECT_EQ(at(t, 63, 39), (Rgba8{0, 0, 51, 255}));
  EXPECT_EQ(at(t, 63, 40), (Rgba8{0, 0, 0, 0}));
}

TEST(Thumbnail, EnlargesSmallImagesAndClampsHighValues) {
  // 2 x 1: black then an HDR white of 4.0 with alpha 0.5; 64 x 32 at row 16.
  scene_ir::scene::IrTexture image = float_image(2, 1, {0, 0, 0, 1});
  // Green is exactly 1.0 with half alpha: it must come out as 255, so colour is not multiplied by
  // alpha here, unlike in the image cache. Alpha 0.5 * 255 = 127.5 is rounded up to 128, where the
  // cache would truncate to 127.
  image.pixels[1] = {4.0f, 1.0f, 7.5f, 0.5f};
  const auto t = make_thumbnail(image);
  EXPECT_EQ(at(t, 0, 16), (Rgba8{0, 0, 0, 255}));
  // Column 31 is still pure black and column 32 pure white: enlarging repeats pixels and does not
  // blend across the edge.
  EXPECT_EQ(at(t, 31, 47), (Rgba8{0, 0, 0, 255}));
  EXPECT_EQ(at(t, 32, 16), (Rgba8{255, 255, 255, 128}));
  EXPECT_EQ(at(t, 63, 47), (Rgba8{255, 255, 255, 128}));
  EXPECT_EQ(at(t, 40, 15), (Rgba8{0, 0, 0, 0}));
  EXPECT_EQ(at(t, 40, 48), (Rgba8{0, 0, 0, 0}));
}

TEST(ThumbnailService, AnswersReadableFilesAndEndsWithItsLastSender) {
  TempTree tree;
  const auto good = filesys::make_shared_path(tree.file("a.png", farbfeld_fill(16, 16, {10, 20, 30, 255})));
  const auto hdr = filesys::make_shared_path(
      tree.file("sky.exr", encoded(float_image(4, 2, {2.0f, 0.25f, 0.0f, 1.0f}), ImageFormat::Exr)));
  const auto toml = filesys::make_shared_path(tree.file("b.toml", "x = 1\n"));
  const auto empty = filesys::make_shared_path(tree.file("c.png", ""));
  const auto missing = filesys::make_shared_path(tree / "gone.png");

  auto [request_tx, request_rx] = support::make_channel<ThumbnailRequest>();
  auto [result_tx, result_rx] = support::make_channel<ThumbnailResult>();
  // The thread owns both channel ends it is given, so its return also closes the result channel,
  // which the last check relies on.
  std::thread service(run_thumbnail_service, std::move(request_rx), std::move(result_tx));
  std::uint64_t id = 1;
  // Ids run from 1 in list order, so the readable files get 4 and 5. The three failing files go
  // first to show that a failure does not end the service.
  for (const auto& p : {toml, empty, missing, good, hdr}) request_tx.send({p, id++});
  // Has to come before join(): while a sender exists the service keeps waiting for requests and
  // join() would not return.
  request_tx = {};
  service.join();  // returns once the requests are served and the sender is gone

  // No waiting is needed, as every result was sent before join() returned.
  auto first = result_rx.try_recv();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->id, 4u);
  EXPECT_EQ(at(first->pixels, 0, 0), (Rgba8{10, 20, 30, 255}));
  EXPECT_EQ(at(first->pixels, 63, 63), (Rgba8{10, 20, 30, 255}));
  auto second = result_rx.try_recv();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->id, 5u);
  // 4 x 2 becomes 64 x 32 with 16 clear rows above. Red 2.0 is clamped to 255 and green 63.75 is
  // rounded to 64.
  EXPECT_EQ(at(second->pixels, 0, 16), (Rgba8{255, 64, 0, 255}));  // 0.25 * 255 = 63.75
  EXPECT_EQ(at(second->pixels, 0, 15), (Rgba8{0, 0, 0, 0}));
  // Disconnected and not Empty: the sender is gone and nothing is left, so the three failing
  // requests got no answer at all.
  EXPECT_EQ(result_rx.try_recv(), std::unexpected(support::TryRecvError::Disconnected));
}

// A texture maker that records what it was given.
struct FakeGpu {
  std::vector<std::vector<std::uint8_t>> uploads;
  bool refuse = false;
  // The callable keeps a pointer to this object, which must outlive it. refuse is read on each
  // call, so a test can change it between rounds.
  ThumbnailService::MakeTexture maker() {
    return [this](std::span<const std::uint8_t> pixels) -> std::shared_ptr<const ThumbnailTexture> {
      if (refuse) return nullptr;
      // Copied because the span does not own the pixels. A refused call returns earlier and leaves
      // no record.
      uploads.emplace_back(pixels.begin(), pixels.end());
      auto t = std::make_shared<toolkit::draw_gpu::TextureResource>();
      t->width = t->height = kThumbnailSize;
      return t;
    };
  }
};

// Every byte has the same value, so a later upload can be traced to the result it came from.
ThumbnailResult result_of(std::uint64_t id, std::uint8_t fill) {
  return {std::vector<std::uint8_t>(kThumbnailBytes, fill), id};
}

TEST(ThumbnailRequests, AskOnceForListedEntriesAndTurnIntoTextures) {
  TempTree tree;
  tree.file("A/a.png", farbfeld_fill(2, 2, {1, 2, 3, 255}));
  tree.file("B/b.png", farbfeld_fill(2, 2, {1, 2, 3, 255}));
  HandServedLibrary h;
  h.library.add_folder(filesys::make_shared_path(tree / "A"));
  ASSERT_TRUE(wait_until_loaded(h.library));
  // Taken as a copy, so the entry does not depend on the library's folders, which change with the
  // next add_folder.
  const AssetEntry a = *find_entry(h.library, 0, "a.png");

  // An entry that only a folder still scanning will list asks for nothing.
  h.library.add_folder(filesys::make_shared_path(tree / "B"));
  const AssetEntry b{SharedText("b.png"), asset_id(tree / "B/b.png"), AssetKind::Grayscale};
  EXPECT_EQ(h.library.thumbnail(b), nullptr);
  EXPECT_EQ(h.requests.try_recv(), std::unexpected(support::TryRecvError::Empty));
  // Marking the id as pending here would keep it from being requested once the scan has listed it.
  EXPECT_FALSE(h.library.thumbnails.is_pending(b.id));

  EXPECT_EQ(h.library.thumbnail(a), nullptr);
  EXPECT_EQ(h.library.thumbnail(a), nullptr);
  auto request = h.requests.try_recv();
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(*request->path, tree / "A" / "a.png");
  EXPECT_EQ(request->id, a.id);
  EXPECT_EQ(h.requests.try_recv(), std::unexpected(support::TryRecvError::Empty));  // asked once

  EXPECT_FALSE(h.library.thumbnails.take_updated());
  h.results.send(result_of(a.id, 7));
  // The interface asks again before the frame's GPU preparation: the
  // thumbnail has arrived and waits for its texture, so it is not made twice.
  EXPECT_EQ(h.library.thumbnail(a), nullptr);
  // No textures have been made yet, so the call above must itself have taken the result off the
  // channel and ended the pending state.
  EXPECT_FALSE(h.library.thumbnails.is_pending(a.id));
  EXPECT_EQ(h.requests.try_recv(), std::unexpected(support::TryRecvError::Empty));
  FakeGpu gpu;
  h.library.thumbnails.make_textures(gpu.maker());
  EXPECT_TRUE(h.library.thumbnails.take_updated());
  // Reading the flag clears it, so each change is reported once.
  EXPECT_FALSE(h.library.thumbnails.take_updated());
  ASSERT_EQ(gpu.uploads.size(), 1u);
  EXPECT_EQ(gpu.uploads[0], std::vector<std::uint8_t>(kThumbnailBytes, 7));
  EXPECT_NE(h.library.thumbnail(a), nullptr);
  EXPECT_FALSE(h.library.thumbnails.is_pending(a.id));

  // Newer pixels for an id with a texture wait until the textures go.
  h.results.send(result_of(a.id, 9));
  h.library.thumbnails.make_textures(gpu.maker());
  // The id already has a texture, so the pixels filled with 9 are kept aside and not uploaded.
  // After release_textures they are used without a new request.
  EXPECT_EQ(gpu.uploads.size(), 1u);
  h.library.thumbnails.release_textures();
  EXPECT_EQ(h.library.thumbnails.texture(a.id), nullptr);
  h.library.thumbnails.make_textures(gpu.maker());
  ASSERT_EQ(gpu.uploads.size(), 2u);
  EXPECT_EQ(gpu.uploads[1], std::vector<std::uint8_t>(kThumbnailBytes, 9));
  // The scan of B may still be running; it is allowed to finish before the temporary tree goes out
  // of scope.
  EXPECT_TRUE(wait_until_loaded(h.library));
}

TEST(ThumbnailRequests, ReleasedTexturesAreAskedForAgainAndRefusedOnesWait) {
  TempTree tree;
  tree.file("A/a.png", farbfeld_fill(2, 2, {1, 2, 3, 255}));
  HandServedLibrary h;
  h.library.add_folder(filesys::make_shared_path(tree / "A"));
  ASSERT_TRUE(wait_until_loaded(h.library));
  const AssetEntry a = *find_entry(h.library, 0, "a.png");
  h.library.thumbnail(a);
  ASSERT_TRUE(h.requests.try_recv().has_value());
  h.results.send(result_of(a.id, 1));

  FakeGpu gpu;
  gpu.refuse = true;
  h.library.thumbnails.make_textures(gpu.maker());
  // A refused texture leaves the pixels stored, so the next make_textures can try again without
  // asking the service.
  EXPECT_EQ(h.library.thumbnail(a), nullptr);
  EXPECT_EQ(h.requests.try_recv(), std::unexpected(support::TryRecvError::Empty));  // the pixels wait
  gpu.refuse = false;
  h.library.thumbnails.make_textures(gpu.maker());
  EXPECT_NE(h.library.thumbnail(a), nullptr);

  h.library.thumbnails.release_textures();
  EXPECT_EQ(h.library.thumbnail(a), nullptr);
  // The stored pixels were used up by the successful upload, so after the release only a new
  // request can bring the thumbnail back.
  EXPECT_TRUE(h.requests.try_recv().has_value());  // made again by the service
}

TEST(ThumbnailRequests, WithTheServiceGoneTheIdStaysPending) {
  TempTree tree;
  tree.file("A/a.png", farbfeld_fill(2, 2, {1, 2, 3, 255}));
  HandServedLibrary h;
  h.library.add_folder(filesys::make_shared_path(tree / "A"));
  ASSERT_TRUE(wait_until_loaded(h.library));
  // Drops the receiving end, so the request sent below has nobody to take it.
  h.requests = {};
  const AssetEntry a = *find_entry(h.library, 0, "a.png");
  EXPECT_EQ(h.library.thumbnail(a), nullptr);
  EXPECT_TRUE(h.library.thumbnails.is_pending(a.id));
}

TEST(ThumbnailRequests, TheRealServiceDeliversThroughTheLibrary) {
  TempTree tree;
  tree.file("A/a.png", farbfeld_fill(3, 3, {90, 80, 70, 255}));
  tree.file("A/b.toml", "x = 1\n");
  AssetLibrary library = AssetLibrary::create();
  library.add_folder(filesys::make_shared_path(tree / "A"));
  ASSERT_TRUE(wait_until_loaded(library));
  const AssetEntry a = *find_entry(library, 0, "a.png");
  const AssetEntry toml = *find_entry(library, 0, "b.toml");
  FakeGpu gpu;
  // A deadline, so a thumbnail that never comes fails the test instead of hanging it.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Requested ahead of the image: requests are served in order, so the service is past this file
  // by the time the image arrives.
  library.thumbnail(toml);
  while (!library.thumbnail(a) && std::chrono::steady_clock::now() < give_up) {
    library.thumbnails.make_textures(gpu.maker());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Exactly one upload, since the TOML file yields no pixels. It also guards the uploads[0] below
  // if the deadline ran out.
  ASSERT_EQ(gpu.uploads.size(), 1u);
  EXPECT_EQ(at(gpu.uploads[0], 32, 32), (Rgba8{90, 80, 70, 255}));
  // A file that gives no thumbnail is never answered and never asked again.
  EXPECT_TRUE(library.thumbnails.is_pending(toml.id));
}

}  // namespace
}  // namespace core::state::asset
