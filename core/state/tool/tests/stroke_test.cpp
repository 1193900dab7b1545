/*
 * Drives paint brush strokes through start, step and finish on a unit square, and checks the
 * layer, the on-screen preview and the recorded history. In GpuForward mode dabs are painted
 * inside step; in CpuDeferred mode step updates the preview and queues the dabs for a worker
 * thread, which finish or the stroke's destructor joins. The canvas therefore belongs to the
 * worker until that join, and the deferred tests read it only afterwards. The last two tests run
 * BrushWorker alone, once to a normal end and once to a failure.
 */
#include "core/state/tool/stroke.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "application/history/history_entry.hpp"
#include "application/notification/notifications.hpp"
#include "core/i18n/translation.hpp"
#include "core/model/model.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/model/texture_set.hpp"
#include "core/state/history/tests/history_test_support.hpp"
#include "stroke_fixtures.hpp"

namespace core::state::tool {
namespace {

using application::history::HistoryEntry;
using mathlib::Vec2;
using mathlib::Vec3;
using mathlib::color::Color;
using mathlib::color::PickedColor;
using model::layer::PixelKind;
using fixture::at;
using fixture::brush;
using fixture::kTexture;
using Scene = fixture::StrokeScene;

// Each test's history folders live in a private temporary folder.
class StrokeTest : public history_test::HistoryFolders {
 protected:
  // The stroke takes ownership of this recorder in start and gives it back from finish, which is
  // how the tests get at what was recorded.
  static std::unique_ptr<history::CanvasRecorder> recording() {
    return std::make_unique<history::CanvasRecorder>(HistoryEntry::make("history.tool.paint_brush"));
  }

  // Paints one stroke from (x0, y) to (x1, y) in `steps` moves.
  static std::unique_ptr<history::CanvasRecorder> stroke_across(Scene& scene, PaintBrushStroke& stroke, float x0,
                                                                float x1, float y, int steps = 4) {
    // The first sample has phase 0 and repeats the start point; the moves after it have phase 1.
    // From 20 to 60 in 4 steps they fall at 30, 40, 50 and 60, the same samples the deferred tests
    // send by hand, so the two canvases can be compared exactly.
    StrokeContext ctx = scene.context_for_step();
    EXPECT_TRUE(stroke.start(ctx, recording(), {x0, y}));
    stroke.step(ctx, at(x0, y, 0));
    for (int k = 1; k <= steps; ++k) stroke.step(ctx, at(x0 + (x1 - x0) * static_cast<float>(k) / steps, y));
    return stroke.finish();
  }
};

// Counts texels with any coverage at all, so even the faint rim of a dab shows up where a test
// expects nothing.
std::size_t painted_texels(const model::layer::CanvasStorage& c) {
  std::size_t n = 0;
  for (std::uint64_t y = 0; y < c.height(); ++y)
    for (std::uint64_t x = 0; x < c.width(); ++x) n += c.get_pixel(x, y).a > 0.0f;
  return n;
}

// The texel under world point (x, y) (the square's UVs are its x and y).
Color texel_at(const model::layer::CanvasStorage& c, float x, float y) {
  // The cast rounds down: 0.4 x 64 = 25.6 reads texel 25. Both coordinates must stay below 1,
  // since 1.0 would give index 64, one past the last texel.
  return c.get_pixel(static_cast<std::uint64_t>(x * kTexture), static_cast<std::uint64_t>(y * kTexture));
}

// Paint of the brush: red, mostly opaque (the falloff is smooth).
bool is_red(Color c) { return c.a > 0.5f && c.r == c.a && c.g == 0.0f && c.b == 0.0f; }

// The weights 1, 3, 3, 1 over 8 are those of a cubic Bezier at its middle, here with the control
// values 0.5, 0.665, 0.83 and 1. Full pressure gives the whole radius and none gives half of it.
TEST(PressureCurve, KnownValuesOfTheDefaultRadiusCurve) {
  const PressureCurve radius = PaintBrushStroke{}.radius_curve;
  EXPECT_FLOAT_EQ(radius.evaluate(0.0f), 0.5f);
  EXPECT_FLOAT_EQ(radius.evaluate(1.0f), 1.0f);
  // 0.5 / 8 + 0.665 x 3 / 8 + 0.83 x 3 / 8 + 1 / 8
  EXPECT_FLOAT_EQ(radius.evaluate(0.5f), 0.748125f);
  EXPECT_FLOAT_EQ(radius.evaluate(7.0f), 1.0f) << "pressure clamped";
}

TEST_F(StrokeTest, GpuForwardPaintsBeforeTheStepReturnsWithoutPreview) {
  Scene scene(model::TextureSetDisplayMode::GpuForward);
  PaintBrushStroke stroke = brush();
  StrokeContext ctx = scene.context_for_step();
  ASSERT_TRUE(stroke.start(ctx, recording(), {20, 50}));
  stroke.step(ctx, at(20, 50, 0));
  EXPECT_EQ(painted_texels(*scene.canvas()), 0u) << "the first sample paints nothing";
  stroke.step(ctx, at(60, 50));
  EXPECT_GT(painted_texels(*scene.canvas()), 0u) << "painted on this thread";
  // The stroke runs at world height 0.495 with a radius of 0.05, so the texel at 0.5 is covered
  // and the one at 0.2 is far out of reach. Red equal to alpha in is_red fits premultiplied
  // colour, where partly covered red has both at the same value.
  EXPECT_TRUE(is_red(texel_at(*scene.canvas(), 0.4f, 0.5f)));
  EXPECT_EQ(texel_at(*scene.canvas(), 0.4f, 0.2f), (Color{}));
  // The scene empties the display tile marks while it is built, so a mark found here comes from
  // the stroke.
  EXPECT_TRUE(scene.model.texture_sets[0].display_tiles.marks().words()[0] != 0);
  EXPECT_EQ(painted_texels(scene.views[0].domain_canvases.canvases[1]), 0u) << "no preview";
  EXPECT_TRUE(scene.dirty.rects.empty());
  EXPECT_FALSE(scene.redraw);
  const auto recorded = stroke.finish();
  ASSERT_TRUE(recorded);
  // The whole 64 x 64 layer fits into a single tile, so the count stays at one however long the
  // stroke is.
  EXPECT_EQ(recorded->recorded_tiles(), 1u) << "one 256-texel tile of one target";
  EXPECT_FALSE(stroke.worker);
}

TEST_F(StrokeTest, CpuDeferredPaintsOnTheWorkerAndPreviewsOnScreen) {
  // The forward scene is the reference: it is painted on this thread from the same samples, so its
  // canvas shows what the worker has to produce.
  Scene forward(model::TextureSetDisplayMode::GpuForward);
  PaintBrushStroke a = brush();
  stroke_across(forward, a, 20, 60, 50);

  Scene deferred(model::TextureSetDisplayMode::CpuDeferred);
  PaintBrushStroke b = brush();
  StrokeContext ctx = deferred.context_for_step();
  ASSERT_TRUE(b.start(ctx, recording(), {20, 50}));
  b.step(ctx, at(20, 50, 0));
  for (int k = 1; k <= 4; ++k) b.step(ctx, at(20.0f + 10.0f * static_cast<float>(k), 50));
  // The preview shows the stroke at once.
  const auto& preview = deferred.views[0].domain_canvases.canvases[1];
  EXPECT_TRUE(is_red(preview.get_pixel(39, 50))) << "world (0.395, 0.495)";
  EXPECT_EQ(preview.get_pixel(39, 80), (Color{})) << "world (0.395, 0.195)";
  EXPECT_EQ(preview.get_pixel(5, 50), (Color{})) << "before the stroke";
  EXPECT_FALSE(deferred.dirty.rects.empty());
  EXPECT_TRUE(deferred.redraw);
  EXPECT_FALSE(deferred.model.texture_sets[0].display_tiles.marks().words()[0] != 0) << "the worker marks no display tiles";
  const auto recorded = b.finish();
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->recorded_tiles(), 1u);
  // Every dab sent was painted before the join, in order: the same texels
  // as painting them on the main thread.
  EXPECT_GT(painted_texels(*deferred.canvas()), 0u);
  EXPECT_EQ(*deferred.canvas(), *forward.canvas());
}

TEST_F(StrokeTest, DroppingAStrokeMidwayPaintsWhatWasSentAndJoinsItsWorker) {
  Scene forward(model::TextureSetDisplayMode::GpuForward);
  PaintBrushStroke a = brush();
  stroke_across(forward, a, 20, 60, 50);

  Scene deferred(model::TextureSetDisplayMode::CpuDeferred);
  {
    // The inner scope destroys the stroke without a call to finish, so its destructor has to drain
    // the queue and join. The scene is declared outside because the worker paints into its canvas
    // until then.
    PaintBrushStroke dropped = brush();
    StrokeContext ctx = deferred.context_for_step();
    ASSERT_TRUE(dropped.start(ctx, recording(), {20, 50}));
    dropped.step(ctx, at(20, 50, 0));
    for (int k = 1; k <= 4; ++k) dropped.step(ctx, at(20.0f + 10.0f * static_cast<float>(k), 50));
    // The tool state goes away here (a tool switch), with dabs still queued.
  }
  EXPECT_EQ(*deferred.canvas(), *forward.canvas());
}

TEST_F(StrokeTest, OneSampleStartsAndJoinsItsWorkerWithoutPainting) {
  Scene scene(model::TextureSetDisplayMode::CpuDeferred);
  PaintBrushStroke stroke = brush();
  StrokeContext ctx = scene.context_for_step();
  ASSERT_TRUE(stroke.start(ctx, recording(), {20, 50}));
  // The worker exists as soon as start returns, before any sample has arrived.
  EXPECT_TRUE(stroke.worker);
  stroke.step(ctx, at(20, 50, 0));
  const auto recorded = stroke.finish();
  // A stroke that painted nothing still returns its recorder, with zero tiles, so callers must
  // look at the tile count and not just at the pointer.
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->recorded_tiles(), 0u);
  EXPECT_EQ(painted_texels(*scene.canvas()), 0u);
  EXPECT_TRUE(scene.dirty.rects.empty());

  // Without a stroke in progress dabs are dropped.
  stroke.step(ctx, at(20, 50, 0));
  // After finish, a sample with phase 0 does not begin a stroke by itself; only start does.
  stroke.step(ctx, at(60, 50));
  EXPECT_EQ(painted_texels(*scene.canvas()), 0u);
}

TEST_F(StrokeTest, LeavingTheModelStartsANewRunWithoutDabsAcrossTheGap) {
  // Columns 40 to 59 (world x 0.4 to 0.6) show background.
  Scene scene(model::TextureSetDisplayMode::GpuForward, 1, 40, 60);
  PaintBrushStroke stroke = brush();
  StrokeContext ctx = scene.context_for_step();
  ASSERT_TRUE(stroke.start(ctx, recording(), {20, 50}));
  // Sample 50 falls in the gap and ends the run that went from 20 to 30; 70 begins another that
  // ends at 80. If 70 were joined to 30 instead, the dabs between them would cover 0.45 and 0.5.
  for (float x : {20.0f, 30.0f, 50.0f, 70.0f, 80.0f}) stroke.step(ctx, at(x, 50, x == 20.0f ? 0 : 1));
  stroke.finish();
  const auto& c = *scene.canvas();
  EXPECT_TRUE(is_red(texel_at(c, 0.25f, 0.5f)));
  EXPECT_EQ(texel_at(c, 0.5f, 0.5f), (Color{})) << "nothing bridges the gap";
  EXPECT_EQ(texel_at(c, 0.45f, 0.5f), (Color{}));
  EXPECT_TRUE(is_red(texel_at(c, 0.75f, 0.5f)));
}

TEST_F(StrokeTest, SymmetryPaintsEveryDabInEveryInstanceWithTheSameSeed) {
  // Mirrored in x about x = 0.5, with size jitter: the copies share their
  // seeds, so the painting stays mirror-symmetric.
  Scene scene(model::TextureSetDisplayMode::GpuForward, 2);
  scene.surface.symmetry.axis = {true, false, false};
  // The fourth column is the translation, which moves the mirror plane from x = 0 to x = 0.5. The
  // stroke from 0.1 to 0.35 then has its copy between 0.65 and 0.9.
  scene.surface.symmetry.local_space.cols[3] = {0.5f, 0, 0, 1};
  PaintBrushStroke stroke = brush();
  stroke.jitter.enabled = Tracked<bool>(true);
  stroke.jitter.size = Tracked<float>(0.8f);
  stroke_across(scene, stroke, 10, 35, 50);
  const auto& c = *scene.canvas();
  EXPECT_TRUE(is_red(texel_at(c, 0.25f, 0.5f)));
  EXPECT_TRUE(is_red(texel_at(c, 0.75f, 0.5f)));
  std::size_t painted = 0;
  for (std::uint64_t y = 0; y < kTexture; ++y)
    for (std::uint64_t x = 0; x < kTexture / 2; ++x) {
      const Color left = c.get_pixel(x, y), right = c.get_pixel(kTexture - 1 - x, y);
      // Column x is compared with 63 - x, whose centre is its mirror image. The tolerance of 1.5
      // levels out of 255 lets the two sides round differently by one level, while dabs of
      // different jittered sizes would differ by far more.
      EXPECT_NEAR(left.a, right.a, 1.5f / 255.0f) << x << ", " << y;
      painted += left.a > 0.0f;
    }
  // Without this, two blank halves would also pass as symmetric.
  EXPECT_GT(painted, 0u);
}

TEST_F(StrokeTest, TracingPatternPutsEveryDabOnTheGuide) {
  // Horizontal lines: the guide is fitted at the first sample (row 50) and
  // the pointer wanders off it; every dab stays on row 50.
  Scene scene(model::TextureSetDisplayMode::CpuDeferred);
  PaintBrushStroke stroke = brush();
  stroke.pattern.enabled = Tracked<bool>(true);
  StrokeContext ctx = scene.context_for_step();
  ASSERT_TRUE(stroke.start(ctx, recording(), {20, 50}));
  stroke.step(ctx, at(20.5f, 50.5f, 0));
  for (auto [x, y] : std::vector<std::pair<float, float>>{{30, 60}, {40, 35}, {50, 70}}) stroke.step(ctx, at(x, y));
  // Joins the worker, so the canvas can be read below as well as the preview.
  stroke.finish();
  const auto& preview = scene.views[0].domain_canvases.canvases[1];
  EXPECT_TRUE(is_red(preview.get_pixel(45, 50)));
  EXPECT_EQ(preview.get_pixel(45, 65), (Color{})) << "the pointer went there, the dabs did not";
  EXPECT_TRUE(is_red(texel_at(*scene.canvas(), 0.45f, 0.5f)));
  EXPECT_EQ(texel_at(*scene.canvas(), 0.45f, 0.35f), (Color{}));
}

TEST_F(StrokeTest, AFailedWorkerEndsTheStrokeTellsTheUserAndItsUndoRestoresThePaint) {
  Scene scene(model::TextureSetDisplayMode::CpuDeferred);
  // A copy of the blank layer, kept to compare with what undo leaves behind.
  const model::layer::CanvasStorage before = *scene.canvas();
  PaintBrushStroke stroke = brush();
  StrokeContext ctx = scene.context_for_step();
  // The worker paints its first dab and then fails.
  auto cache = std::make_shared<RasterCache>(mathlib::IVec2{kTexture, kTexture}, true);
  BrushWorker::Paint real = raster_path_paint(scene.surface, scene.model.texture_sets[0], {scene.canvas()}, cache);
  int painted = 0;
  // Runs on the worker thread: the first message is really painted, the second throws. The counter
  // and the scene are captured by reference, so both must outlive the worker, while the real paint
  // function is copied in.
  BrushWorker::Paint failing = [&, real](PaintMessage m) {
    if (painted++ > 0) throw std::runtime_error("out of memory");
    real(std::move(m));
  };
  testing::internal::CaptureStderr();
  ASSERT_TRUE(stroke.start(ctx, recording(), {10, 50}, failing));
  stroke.step(ctx, at(10, 50, 0));
  float x = 10.0f;
  // A failure on the worker shows only when a later send is refused, so the loop keeps moving the
  // pointer, back and forth over the square from 10 to 90, until the stroke drops its worker. The
  // limit of 400 turns, 2 ms or more each, keeps a broken build from hanging.
  for (int k = 0; k < 400 && stroke.worker; ++k) {
    x = x < 90.0f ? x + 2.0f : 10.0f;
    stroke.step(ctx, at(x, 50));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(stroke.worker) << "the stroke has ended";
  EXPECT_NE(err.find("paint brush worker send failed: SendError { .. }\n"), std::string::npos) << err;
  EXPECT_NE(err.find("paint brush worker join failed: Any { .. }\n"), std::string::npos) << err;
  const auto listed = scene.notifications->snapshot();
  // Exactly one notice, although many samples were sent.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].message, core::i18n::translate_key(kStrokeFailedKey));
  // The comparison above would also hold if the lookup handed back the bare key, so this rules
  // that out.
  EXPECT_NE(listed[0].message, kStrokeFailedKey) << "the text has a translation";

  // The worker has been joined by now, so the canvas can be copied without a race.
  const model::layer::CanvasStorage painted_canvas = *scene.canvas();
  EXPECT_NE(painted_canvas, before) << "the first dab was painted";
  stroke.step(ctx, at(50, 50));
  EXPECT_EQ(*scene.canvas(), painted_canvas) << "an ended stroke paints nothing more";

  auto recorded = stroke.finish();
  ASSERT_TRUE(recorded) << "the history entry is kept";
  history::HistoryTarget target{scene.model};
  // Restoring swaps the old tiles back in and returns a recorder for the opposite change, which is
  // then used as the redo.
  auto inverse = recorded->restore(HistoryEntry::make("history.tool.paint_brush"), target);
  EXPECT_EQ(*scene.canvas(), before) << "undo removes what was painted";
  ASSERT_TRUE(inverse);
  inverse->restore(HistoryEntry::make("history.tool.paint_brush"), target);
  EXPECT_EQ(*scene.canvas(), painted_canvas) << "and redo puts it back";
}

TEST(BrushWorker, PaintsEveryQueuedDabInOrderBeforeShuttingDown) {
  // No lock is needed, because the join orders all the worker's writes before the read in the
  // final comparison.
  std::vector<std::uint32_t> seen;  // written by the worker only, read after the join
  auto worker = BrushWorker::start([&](PaintMessage m) {
    // Painting slower than the loop sends lets messages pile up, so the shutdown is asked for
    // while some are likely still waiting.
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    seen.push_back(m.copies.at(0).sample.seed);
  });
  ASSERT_TRUE(worker);
  std::vector<std::uint32_t> sent;
  for (std::uint32_t i = 0; i < 100; ++i) {
    PaintMessage m;
    m.copies.emplace_back().sample.seed = i;
    ASSERT_TRUE(worker->send(std::move(m)));
    sent.push_back(i);
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(worker->shutdown_and_join(), WorkerEnd::Normal);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(seen, sent);
}

TEST(BrushWorker, AFailureStopsItAndTheJoinReportsIt) {
  auto worker = BrushWorker::start([](PaintMessage) { throw std::bad_alloc(); });
  ASSERT_TRUE(worker);
  ASSERT_TRUE(worker->send({}));
  // Sends fail once the worker has dropped its end.
  bool failed = false;
  // The throw happens on the other thread at an unknown moment, so sends are repeated until one is
  // refused, for at most 2000 tries.
  for (int k = 0; k < 2000 && !failed; ++k) {
    failed = !worker->send({});
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(failed);
  // Capturing starts after the loop, so the exact text below is only what the shutdown itself
  // prints: its own message cannot be delivered either, and then the join reports the exception.
  testing::internal::CaptureStderr();
  EXPECT_EQ(worker->shutdown_and_join(), WorkerEnd::Failed);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "paint brush worker shutdown send failed\npaint brush worker join failed: Any { .. }\n");
}

}  // namespace
}  // namespace core::state::tool
