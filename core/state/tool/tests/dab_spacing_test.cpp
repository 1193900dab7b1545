/*
 * Follows a stroke from the pick records of a view to evenly spaced dabs. sample_texel turns a
 * view position into a surface sample with one colour per paint target, and update compares each
 * sample with the one kept in `last` to decide how many dabs fit between them. Since `last`
 * carries over between calls, the order of the updates in a test is part of what it checks. The
 * colour list that fills the samples is also tested on its own.
 */
#include "core/state/tool/dab_spacing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/model/domain.hpp"
#include "core/state/tool/paint_color_list.hpp"
#include "paint_fixtures.hpp"

namespace core::state::tool {
namespace {

using mathlib::Vec2;
using mathlib::Vec3;
using mathlib::color::Color;
using mathlib::color::PickedColor;

// A 2 x 2 view whose pixel (0, 1), the second row's first, shows triangle 0
// at barycentric (0.25, 0.5); the rest is background.
ToolBlitSlot view_with_one_pick() {
  // Pixels are stored row by row, so pixel (0, 1) has index 0 + 1 x 2 = 2. Several rows of the
  // out-of-range test are chosen to land on this index by faulty arithmetic.
  ToolBlitSlot v;
  v.resolution = {2, 2};
  v.pixels.resize(4);
  v.pixels[2].triangle = 0;
  v.pixels[2].barycentric = {0.25f, 0.5f};
  return v;
}

// Target 0 means the mask and target 1 the first custom domain. The two colours differ, so a
// mix-up of targets shows.
model::DomainContainer domains_with_one_custom() {
  model::DomainContainer d;
  d.mask.paint_color.borrow_mut()->primary = Tracked<PickedColor>(PickedColor(Color{0.5f, 0.5f, 0.5f, 1}));
  d.custom.push_back(model::Domain::make("Colour", model::CanvasFormat::ByteColor, model::DomainUsage::Color));
  d.custom[0].paint_color.borrow_mut()->primary = Tracked<PickedColor>(PickedColor(Color{0.2f, 0.1f, 0, 0.5f}));
  return d;
}

TEST(SurfaceQuerySampleTexel, InterpolatesThePickedTriangle) {
  // The normal is given with length 2, so the unit normal expected below shows that the sample
  // normalises it.
  const auto surface = fixture::make_surface(
      {{{Vec3{0, 0, 0}, Vec3{4, 0, 0}, Vec3{0, 8, 0}}, {}, Vec3{0, 0, 2}}});
  const std::vector<ToolBlitSlot> views = {view_with_one_pick()};
  const auto domains = domains_with_one_custom();
  // The targets are out of order and 5 names no domain: the colours must follow the order of the
  // targets, with a transparent entry holding the place of the unknown one.
  const std::vector<std::uint64_t> targets = {1, 0, 5};

  const auto a = SurfaceQuery::sample_texel(0.75f, 1.5f, surface, views, targets, domains);
  // Another point inside the same pixel (0, 1), so it finds the same triangle and differs from the
  // first in its screen position and seed.
  const auto b = SurfaceQuery::sample_texel(0.25f, 1.25f, surface, views, targets, domains);
  ASSERT_TRUE(a && b);
  // 0.25 P0 + 0.5 P1 + 0.25 P2.
  EXPECT_EQ(a->position, (Vec3{2, 2, 0}));
  EXPECT_EQ(a->normal, (Vec3{0, 0, 1}));
  EXPECT_EQ(a->screen_position, (Vec2{0.75f, 1.5f}));
  EXPECT_EQ(a->colors, (std::vector<Color>{{0.2f, 0.1f, 0, 0.5f}, {0.5f, 0.5f, 0.5f, 1}, {}}));
  EXPECT_FALSE(a->previous_position || a->direction);
  EXPECT_EQ(a->radius, 0.0f);
  EXPECT_EQ(a->flow, 0.0f);
  EXPECT_EQ(a->view_index, 0u);
  // Only the difference is compared, because the seed comes from a count that is not among the
  // arguments and may have advanced before this test.
  EXPECT_EQ(b->seed, a->seed + 1);
}

TEST(SurfaceQuerySampleTexel, NoSampleOutsideThePickRecordsOrOverBackground) {
  const auto surface = fixture::make_surface({{{Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}}, {}}});
  const std::vector<ToolBlitSlot> views = {view_with_one_pick()};
  const model::DomainContainer domains;
  struct Row {
    std::string name;
    float x, y;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Row> rows = {
      {"background", 1.5f, 0.5f},
      {"left of the view", -0.5f, 0.5f},
      {"above the view", 0.5f, -0.5f},
      {"below the view", 0.5f, 2.5f},
      // Row 0, column 2 lies past the right edge; 2 + 0 x 2 is the index of
      // the picked pixel (0, 1).
      {"past the right edge", 2.5f, 0.5f},
      // Column -2 of row 2: -2 + 2 x 2 is that index too.
      {"column -2 of the row below", -1.5f, 2.5f},
      // Column 4 of the saturated row 2147483647: 4 + 2147483647 x 2 wraps
      // to index 2 in 32-bit arithmetic.
      {"saturated row wrapping in 32 bits", 4.5f, 3e9f},
      {"NaN row saturates to 0, background", 1.0f, nan},
      {"huge column", 1e30f, 1.0f},
  };
  for (const Row& r : rows)
    EXPECT_FALSE(SurfaceQuery::sample_texel(r.x, r.y, surface, views, {}, domains)) << r.name;
  // A NaN column with row 1 reaches the picked pixel (0, 1), so a NaN coordinate is not refused as
  // such; the NaN row above fails only because pixel (1, 0) is background.
  EXPECT_TRUE(SurfaceQuery::sample_texel(nan, 1.0f, surface, views, {}, domains)) << "NaN column counts as 0";
  EXPECT_FALSE(SurfaceQuery::sample_texel(0.5f, 1.5f, surface, {}, {}, domains)) << "no view";

  // A record naming a triangle the surface does not have.
  std::vector<ToolBlitSlot> damaged = {view_with_one_pick()};
  // The surface has one triangle, so index 7 must be refused before its corners are read.
  damaged[0].pixels[2].triangle = 7;
  EXPECT_FALSE(SurfaceQuery::sample_texel(0.5f, 1.5f, surface, damaged, {}, domains));
}

// Screen x is ten times world x, so a test can tell that both positions are interpolated by the
// same fraction.
DabSample at(float x, float radius = 1.0f) {
  DabSample s;
  s.position = {x, 0, 0};
  s.screen_position = {x * 10, 0};
  s.normal = {0, 0, 1};
  s.radius = radius;
  s.flow = 1.0f;
  return s;
}

std::vector<float> xs(const std::vector<DabSample>& dabs) {
  std::vector<float> out;
  for (const DabSample& d : dabs) out.push_back(d.position.x);
  return out;
}

TEST(SurfaceQueryUpdate, DistanceAccumulatesUntilOneSpacingIsCovered) {
  SurfaceQuery q{.last = std::nullopt, .spacing = 1.0f, .max_dabs = 20};  // step = 1 world unit
  EXPECT_TRUE(q.update(at(0)).empty()) << "the first sample makes no dab";
  EXPECT_TRUE(q.update(at(0.4f)).empty());
  ASSERT_EQ(q.last->position.x, 0.0f) << "a short step keeps the start";
  // Measured from the kept start at 0, not from 0.4: 1.2 units hold one whole step, and n dabs
  // divide the way into n + 1 equal parts, so the single dab sits at 1.2 / 2 = 0.6.
  const auto dabs = q.update(at(1.2f));
  ASSERT_EQ(dabs.size(), 1u);
  EXPECT_FLOAT_EQ(dabs[0].position.x, 0.6f);
  EXPECT_FLOAT_EQ(dabs[0].screen_position.x, 6.0f);
  EXPECT_EQ(dabs[0].previous_position, (Vec3{0, 0, 0}));
  EXPECT_EQ(dabs[0].direction, (Vec3{1, 0, 0}));
}

TEST(SurfaceQueryUpdate, LongJumpIsCappedAndTheRestCarriesOver) {
  // A jump of 10.5 units holds ten steps but is capped at 4 dabs. They still spread over the whole
  // way, at fifths of it: 10.5 / 5 = 2.1 apart instead of 1.
  SurfaceQuery q{.last = std::nullopt, .spacing = 1.0f, .max_dabs = 4};
  q.update(at(0));
  DabSample far = at(10.5f);
  // The first sample has no colours and view 0, so the checks below prove that the dabs take both
  // from the newer sample.
  far.colors = {Color{1, 0, 0, 1}};
  far.view_index = 3;
  const auto dabs = q.update(far);
  ASSERT_EQ(dabs.size(), 4u);
  const std::vector<float> expected = {2.1f, 4.2f, 6.3f, 8.4f};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(dabs[i].position.x, expected[i], 1e-5f) << i;
    EXPECT_NEAR(dabs[i].previous_position->x, i == 0 ? 0.0f : expected[i - 1], 1e-5f) << i;
    EXPECT_EQ(dabs[i].colors, far.colors);
    EXPECT_EQ(dabs[i].view_index, 3u);
    if (i > 0) {
      // Neighbouring dabs need different seeds, or jitter would vary them alike.
      EXPECT_NE(dabs[i].seed, dabs[i - 1].seed);
    }
  }
  // Measured from the 4/5 point: 1.5 units more gives one dab half-way.
  const auto next = q.update(at(9.9f));
  ASSERT_EQ(next.size(), 1u);
  EXPECT_NEAR(next[0].position.x, 9.15f, 1e-5f);
}

TEST(SurfaceQueryUpdate, NoDabsWithoutSpacingOrRadiusAndTheStateFollows) {
  struct Row {
    std::string name;
    float spacing;
    float radius;
    std::int32_t max_dabs;
    float expected_last;
  };
  // Without a usable step the start moves on to the new sample at 5. A cap of 0 does have a step
  // but places no dab, so the start stays at 0, as after a move that is too short.
  const std::vector<Row> rows = {
      {"spacing 0", 0.0f, 1.0f, 20, 5.0f},
      {"radii 0", 1.0f, 0.0f, 20, 5.0f},
      {"max dabs 0 keeps the start", 1.0f, 1.0f, 0, 0.0f},
  };
  for (const Row& r : rows) {
    SurfaceQuery q{.last = std::nullopt, .spacing = r.spacing, .max_dabs = r.max_dabs};
    q.update(at(0, r.radius));
    EXPECT_TRUE(q.update(at(5, r.radius)).empty()) << r.name;
    EXPECT_EQ(q.last->position.x, r.expected_last) << r.name;
  }
}

TEST(SurfaceQueryUpdate, NoSurfaceForgetsTheRun) {
  SurfaceQuery q{.last = std::nullopt, .spacing = 1.0f, .max_dabs = 20};
  q.update(at(0));
  EXPECT_TRUE(q.update(std::nullopt).empty());
  EXPECT_FALSE(q.last);
  // Had the start at 0 survived the gap, these 5 units would give five dabs. Instead this sample
  // begins a new run, and the next one places its dab midway between 5 and 6.5.
  EXPECT_TRUE(q.update(at(5)).empty()) << "no dab bridges the gap";
  EXPECT_EQ(xs(q.update(at(6.5f))), (std::vector<float>{5.75f}));
}

TEST(SurfaceQueryUpdate, DabsCloserThanAThousandthHaveNoDirection) {
  // Step 1e-3; three dabs 7.5e-4 apart.
  SurfaceQuery q{.last = std::nullopt, .spacing = 1e-3f, .max_dabs = 20};
  q.update(at(0));
  const auto dabs = q.update(at(3e-3f));
  // The way of 3e-3 holds three steps, and its four equal parts are 7.5e-4 long, below the
  // thousandth needed for a direction. The previous position is still recorded.
  ASSERT_EQ(dabs.size(), 3u);
  for (const DabSample& d : dabs) {
    EXPECT_TRUE(d.previous_position);
    EXPECT_FALSE(d.direction);
  }
}

TEST(PaintColorList, OneColourPerTargetAndTransparentPastTheDomains) {
  const auto domains = domains_with_one_custom();
  // Target 6 lies past the single custom domain. It yields a transparent colour instead of being
  // skipped, which keeps colour i matched to target i.
  const std::vector<std::uint64_t> targets = {0, 6, 1};
  EXPECT_EQ(paint_color_list(targets, domains),
            (std::vector<Color>{{0.5f, 0.5f, 0.5f, 1}, {}, {0.2f, 0.1f, 0, 0.5f}}));
  EXPECT_TRUE(paint_color_list({}, domains).empty());
}

}  // namespace
}  // namespace core::state::tool
