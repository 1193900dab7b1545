/*
 * Sends boxed colour values to apply_paint_color_change and checks which of two tracked colours
 * changes. The stamp inside the PropertyChange picks the field, the type of the boxed value
 * decides whether it is accepted, and the returned bool says whether anything was altered.
 */
#include "core/state/settings/paint_color_change.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "toolkit/widget/property/property_change.hpp"

namespace core::state::settings {
namespace {

using application::tracked::Tracked;
using mathlib::color::Color;
using mathlib::color::PickedColor;
using toolkit::core::box_message;
using toolkit::widget::PropertyChange;

// Two independent fields of one type, so only their stamps can tell the function which one a
// change is for.
struct PaintColors {
  Tracked<PickedColor> primary{PickedColor(Color{1, 1, 1, 1})};
  Tracked<PickedColor> secondary{PickedColor(Color{0, 0, 0, 1})};
};

TEST(PaintColorChange, SecondaryChangeLeavesTheRestAlone) {
  PaintColors a, b;
  const PickedColor red(Color{1, 0, 0, 1});
  // The change carries a.secondary's stamp; b starts with the same colours, yet must refuse it.
  const PropertyChange change(box_message(red), a.secondary.stamp());
  EXPECT_FALSE(apply_paint_color_change(b.primary, b.secondary, change)) << "another domain's colours";
  EXPECT_TRUE(apply_paint_color_change(a.primary, a.secondary, change));
  EXPECT_EQ(a.secondary.get(), red);
  EXPECT_EQ(a.primary.get(), PickedColor(Color{1, 1, 1, 1}));
  EXPECT_EQ(b.secondary.get(), PickedColor(Color{0, 0, 0, 1}));
}

TEST(PaintColorChange, StampStaysSoTheSameIdentityReachesItAgain) {
  PaintColors a;
  const auto stamp = a.primary.stamp();
  EXPECT_TRUE(apply_paint_color_change(a.primary, a.secondary, PropertyChange(box_message(PickedColor(Color{0, 1, 0, 1})), stamp)));
  EXPECT_EQ(a.primary.stamp(), stamp);
  // The stamp taken before the first change is used again; had that change renewed it, this call
  // would find no field.
  EXPECT_TRUE(apply_paint_color_change(a.primary, a.secondary, PropertyChange(box_message(PickedColor(Color{0, 0, 1, 1})), stamp)));
  EXPECT_EQ(a.primary.get(), PickedColor(Color{0, 0, 1, 1}));
}

TEST(PaintColorChange, EqualValuesAndOtherTypesChangeNothing) {
  PaintColors a;
  const PickedColor before = a.primary.get();
  EXPECT_FALSE(apply_paint_color_change(a.primary, a.secondary, PropertyChange(box_message(before), a.primary.stamp())));
  EXPECT_FALSE(apply_paint_color_change(a.primary, a.secondary, PropertyChange(box_message(0.5f), a.primary.stamp())));
  // A bare Color is refused even with the right stamp: only a boxed PickedColor matches.
  EXPECT_FALSE(apply_paint_color_change(a.primary, a.secondary, PropertyChange(box_message(Color{1, 0, 0, 1}), a.primary.stamp())));
  EXPECT_EQ(a.primary.get(), before);
}

TEST(PaintColorChange, StoredNanIsAlwaysReplaced) {
  PaintColors a;
  PickedColor odd = a.primary.get();
  odd.hsv.x = std::numeric_limits<float>::quiet_NaN();
  // The NaN is stored first, so the change below carries the value already held and still counts
  // as one.
  a.primary.overwrite(odd);
  EXPECT_TRUE(apply_paint_color_change(a.primary, a.secondary, PropertyChange(box_message(odd), a.primary.stamp())))
      << "a NaN float never compares equal";
}

}  // namespace
}  // namespace core::state::settings
