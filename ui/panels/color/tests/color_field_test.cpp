// The colour field: its drags per zone, the threshold, the colour a drag
// commits when only its end is heard and the tree was rebuilt meanwhile, and
// its marks and dragged value.

#include "ui/panels/color/color_field.hpp"

#include <gtest/gtest.h>

#include "color_test_support.hpp"
#include "toolkit/draw/renderer/shape.hpp"

namespace ui::panels::color {
namespace {

using namespace testing;
using toolkit::testing::Harness;

// A `width` × `height` field at (10, 10) over `colour`, rebuilt from it every
// time (as a builder that hears only the final leaves the stored colour).
template <class C>
struct FieldFixture {
  Harness h;
  // At the default width of 300 the three zones are 100 pixels each, so the tests press at 50, 150
  // and 250 for the middle of hue, saturation and value.
  FieldFixture(C colour, ColorCallbacks<C> callbacks, int width = 300, int height = 30) {
    h.push_layer(control_layer(
        [colour, callbacks] {
          // The builder runs again at each rebuild and starts from the captured colour, so a
          // rebuilt field knows nothing of the drag unless its drag state is carried over.
          ColorSwatchField<C> field;
          field.edit = edit_of(colour);
          field.callbacks = callbacks;
          return tk::Node::of<ColorSwatchField<C>>(std::move(field)).with_id("field");
        },
        width, height));
    h.settle();
  }
  // The widget is looked up anew at each call, because a rebuild may replace it. A missing type
  // match throws from the reference cast instead of giving null.
  ColorSwatchField<C>& field() { return dynamic_cast<ColorSwatchField<C>&>(*h.find("field")->widget); }
  // A drag from (x, y) of the field by each of `steps` pixels sideways, then
  // the release; `rebuild` rebuilds every tree before the release.
  void drag(float x, std::vector<float> steps, bool rebuild = false, float y = 15) {
    // The steps are offsets from the press point, not from one another: {5, 60, 100} visits +5,
    // +60 and +100. The release repeats the last offset, so it adds no movement of its own.
    h.press(10 + x, 10 + y);
    for (float d : steps) h.move(10 + x + d, 10 + y);
    if (rebuild) rebuild_all(h);
    h.release(10 + x + (steps.empty() ? 0 : steps.back()), 10 + y);
  }
  // Taking the queue empties it, so a second call returns just what was posted since the first.
  std::vector<Change<C>> changes() { return changes_of<C>(h.take_queued()); }
};

TEST(ColorSwatchField, ADragHeardOnlyAtItsEndCommitsTheColourItReachedAcrossRebuilds) {
  // The layer inspector's Fill Color: no begin, no update, only the final.
  ColorCallbacks<PickedColor> only_final;
  // The 2 is the phase of a final message, the same number the tests compare against; 0 is a begin
  // and 1 an update.
  only_final.on_commit = picked_color_message(2);
  const PickedColor start = PickedColor::from_hsv(0.1f, 0.5f, 0.8f, 1.0f);
  // The second pass rebuilds the tree between the last move and the release. The stored colour
  // still has hue 0.1 then, so a commit of 0.6 proves that the dragged value survived the rebuild.
  for (const bool rebuild : {false, true}) {
    FieldFixture<PickedColor> f(start, only_final);
    f.drag(50, {5, 60, 100}, rebuild);
    const auto c = f.changes();
    ASSERT_EQ(phases(c), (std::vector<int>{2})) << rebuild;
    // 200 pixels make a full turn, so 0.1 + 100 / 200 = 0.6.
    EXPECT_NEAR(c[0].colour->hsv.x, 0.6f, 1e-5f) << "half a turn for 100 pixels; rebuilt: " << rebuild;
    EXPECT_NEAR(c[0].colour->hsv.y, 0.5f, 1e-5f);
    EXPECT_NEAR(c[0].colour->hsv.z, 0.8f, 1e-5f);
    EXPECT_FALSE(f.field().drag.dragging);
  }
}

TEST(ColorSwatchField, EachZoneDragsItsComponent) {
  struct Row {
    const char* name;
    float x;
    std::vector<float> steps;
    mathlib::Vec3 hsv;
  };
  const PickedColor start = PickedColor::from_hsv(0.1f, 0.5f, 0.8f, 1.0f);
  // The expected values follow from 1 / 200 per pixel. Hue wraps: 0.1 + 300 / 200 = 1.6 reads as
  // 0.6, and 0.1 - 40 / 200 = -0.1 as 0.9. Saturation and value clamp instead: 0.5 + 250 / 200
  // stops at 1, and 0.8 - 400 / 200 stops at 0.
  const Row rows[] = {
      {"hue +100 px: half a turn", 50, {5, 100}, {0.6f, 0.5f, 0.8f}},
      {"hue +300 px: as +100", 50, {5, 300}, {0.6f, 0.5f, 0.8f}},
      {"hue -40 px wraps", 50, {-5, -40}, {0.9f, 0.5f, 0.8f}},
      {"saturation stops at 1", 150, {5, 250}, {0.1f, 1.0f, 0.8f}},
      {"value stops at 0", 250, {-5, -400}, {0.1f, 0.5f, 0.0f}},
  };
  for (const Row& r : rows) {
    FieldFixture<PickedColor> f(start, picked_color_callbacks());
    f.drag(r.x, r.steps);
    const auto c = f.changes();
    ASSERT_EQ(phases(c), (std::vector<int>{0, 1, 2})) << r.name << ": the first step begins, the second updates";
    EXPECT_EQ(*c[0].colour, start) << r.name << ": the begin carries the colour before any change";
    const PickedColor& got = *c[2].colour;
    // The wanted colour has alpha 1, so its premultiplied components equal its straight ones and
    // can be compared with these directly.
    const mathlib::Vec3 rgb = got.rgba.straight_rgb();
    const PickedColor want = PickedColor::from_hsv(r.hsv.x, r.hsv.y, r.hsv.z, 1.0f);
    EXPECT_NEAR(rgb.x, want.rgba.r, 1e-5f) << r.name;
    EXPECT_NEAR(rgb.y, want.rgba.g, 1e-5f) << r.name;
    EXPECT_NEAR(rgb.z, want.rgba.b, 1e-5f) << r.name;
  }
}

TEST(ColorSwatchField, ADragStartsPastThreeMousePixelsAndMakesTheColourOpaque) {
  const PickedColor start = PickedColor::from_hsv(0.1f, 0.5f, 0.8f, 0.4f);
  FieldFixture<PickedColor> f(start, picked_color_callbacks());
  f.h.press(10 + 150, 25);
  f.h.move(10 + 153, 25);
  EXPECT_TRUE(f.changes().empty()) << "exactly 3 pixels is no drag";
  // A hundredth of a pixel beyond the threshold is enough to begin. This move yields the begin and
  // the next one the update.
  f.h.move(10 + 153.01f, 25);
  f.h.move(10 + 160, 25);
  f.h.release(10 + 160, 25);
  const auto c = f.changes();
  ASSERT_EQ(phases(c), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(*c[0].colour, start);
  EXPECT_EQ(c[2].colour->rgba.a, 1.0f) << "any drag makes the colour opaque";
  // Settling first gives a modal, had the tap opened one, the chance to show up among the layers
  // searched below.
  f.h.settle();
  for (const tk::Layer& layer : f.h.app().layers())
    EXPECT_NE(layer.name, "color_modal") << "the tap a short quick drag also makes opens no modal";
}

TEST(ColorSwatchField, AGreyDraggedInTheHueZoneStaysGreyWhileTheHueShowsMoving) {
  // With saturation 0 any hue gives the same grey, so the colour cannot show whether the drag
  // moved. The test therefore reads the drag state as well.
  FieldFixture<PickedColor> f(PickedColor::from_hsv(0.0f, 0.0f, 0.5f, 1.0f), picked_color_callbacks());
  f.h.press(10 + 50, 25);
  f.h.move(10 + 60, 25);
  f.h.move(10 + 100, 25);
  // The button is still down, so there is a begin and an update but no final yet.
  const auto c = f.changes();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[1].colour->rgba, (Color{0.5f, 0.5f, 0.5f, 1.0f}));
  // From hue 0, 50 pixels give 50 / 200 = 0.25.
  EXPECT_NEAR(f.field().drag.current, 0.25f, 1e-6f) << "the dragged hue";
  // Its text stands in the hue zone (the first third) while dragging.
  const auto glyphs = [&] {
    std::vector<toolkit::draw::Shape> out;
    for (const auto& s : f.h.shapes_of("field"))
      if (s.type == static_cast<std::uint8_t>(toolkit::draw::ShapeType::Glyph)) out.push_back(s);
    return out;
  };
  f.h.frame();
  auto text = glyphs();
  // One glyph for each of the four characters.
  ASSERT_EQ(text.size(), 4u) << "0.25";
  for (const auto& g : text) {
    // The field starts at x = 10 and a third of its 300 pixels is 100, so the text has to lie
    // between 10 and 110.
    EXPECT_GT(g.x, 10);
    EXPECT_LT(g.x + g.w, 110);
  }
  f.h.release(10 + 100, 25);
  f.h.frame();
  EXPECT_TRUE(glyphs().empty()) << "the text goes with the drag";
}

TEST(ColorSwatchField, ItDrawsTheOpaqueColourAndTwoMarksAcrossItsLongerSide) {
  struct Row {
    const char* name;
    int width, height;
    PickedColor colour;
    std::uint32_t fill;
    bool horizontal_marks;
  };
  // Colours are given premultiplied: (0.25, 0, 0.5, 0.5) is (0.5, 0, 1) straight, and 0.5 × 255 =
  // 127.5 truncates to 127. At alpha 0 the leftover red, green and blue are ignored.
  const Row rows[] = {
      {"wide", 300, 30, PickedColor(Color{0.25f, 0.0f, 0.5f, 0.5f}), toolkit::core::rgba(127, 0, 255, 255), false},
      {"tall", 30, 300, PickedColor(Color{0.25f, 0.0f, 0.5f, 0.5f}), toolkit::core::rgba(127, 0, 255, 255), true},
      {"alpha 0 is black", 300, 30, PickedColor(Color{0.3f, 0.2f, 0.1f, 0.0f}), toolkit::core::rgba(0, 0, 0, 255), false},
  };
  for (const Row& r : rows) {
    FieldFixture<PickedColor> f(r.colour, picked_color_callbacks(), r.width, r.height);
    const auto shapes = f.h.shapes_of("field");
    // One fill and two marks; outside a drag there are no glyphs.
    ASSERT_EQ(shapes.size(), 3u) << r.name;
    EXPECT_EQ(shapes[0].color_primary, r.fill) << r.name;
    for (int i = 1; i <= 2; ++i) {
      const auto& line = shapes[i];
      EXPECT_EQ(line.type, static_cast<std::uint8_t>(toolkit::draw::ShapeType::Line)) << r.name;
      // A line's geometry is its two end points.
      if (r.horizontal_marks) EXPECT_EQ(line.y, line.h) << r.name;
      else EXPECT_EQ(line.x, line.w) << r.name;
      // Subtracting the field's origin of 10 leaves 100 and 200, the thirds of the 300-pixel side.
      EXPECT_EQ((r.horizontal_marks ? line.y : line.x) - 10, 100 * i) << r.name << ": at a third and two thirds";
    }
  }
}

}  // namespace
}  // namespace ui::panels::color
