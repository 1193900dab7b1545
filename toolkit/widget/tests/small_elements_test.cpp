// The padding box and the custom-draw element.

#include <gtest/gtest.h>

#include "toolkit/draw/painter.hpp"
#include "toolkit/draw_gpu/shape_renderer.hpp"
#include "toolkit/widget/element/custom_draw.hpp"
#include "toolkit/widget/element/padding_box.hpp"
#include "widget_test_support.hpp"

namespace toolkit::widget {
namespace {

using namespace test;
using core::kLuPixel;

// Checks two small elements through a built layer. The PaddingBox tests read the layout it gives a
// child and the size it takes when empty. The CustomDrawElement test reads the recorded shapes and
// the draw event, then runs the event by hand to see that it reaches the drawer the test still
// holds.
TEST(PaddingBox, PlacesEachChildInsideThePaddingByItsAlignment) {
  struct Row {
    std::uint8_t ax, ay;
    int x, y;  // the child's place inside the box
  };
  // A 100 x 80 box padded 10 px around a 20 x 10 child: 80 x 60 inside.
  const Row rows[] = {
      {0, 0, 10, 10}, {1, 1, 40, 35}, {2, 2, 70, 60}, {0, 2, 10, 60}, {7, 7, 70, 35},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << int(r.ax) << "," << int(r.ay));
    Harness h;
    h.push_layer(single([r] {
      core::Node child = sized(core::Node::of<testing::Box>(), 20, 10).with_id("child");
      // The child leaves 60 x 50 pixels free inside the padding. Alignment 1 takes half of that,
      // (10 + 30, 10 + 25), and 2 takes all of it, (70, 60). The out-of-range 7 acts as the end
      // across and as the centre down.
      child.layout.align = {r.ax, r.ay};
      return sized(core::Node::of<PaddingBox>(core::LengthSpec{10 * kLuPixel, 0}).with_id("box").with_child(std::move(child)),
                   100, 80);
    }));
    h.settle();
    EXPECT_EQ(h.find("child")->layout.relative, (core::LuPair{r.x * kLuPixel, r.y * kLuPixel}));
    EXPECT_EQ(h.find("child")->layout.size, (core::LuPair{20 * kLuPixel, 10 * kLuPixel}));
  }
}

TEST(PaddingBox, MeasuresTwiceItsPaddingAndDrawsNothing) {
  Harness h;
  h.push_layer(single([] { return core::Node::of<PaddingBox>(core::LengthSpec{6 * kLuPixel, 0}).with_id("box"); }));
  h.settle();
  EXPECT_EQ(h.find("box")->layout.size, (core::LuPair{12 * kLuPixel, 12 * kLuPixel}));
  EXPECT_TRUE(h.shapes_of("box").empty());
  EXPECT_EQ(h.find("box")->properties.pointer_mode, 0);
}

class CountingDraw : public draw::DrawCallback {
 public:
  // A clone copies the list and then fills its own, so indices drawn through it never reach the
  // original. This lets the test below tell a shared drawer from a copied one.
  std::unique_ptr<draw::DrawCallback> clone_box() const override { return std::make_unique<CountingDraw>(*this); }
  void draw(draw::DrawContext&, std::uint64_t index) override { drawn.push_back(index); }
  std::vector<std::uint64_t> drawn;
};

TEST(CustomDrawElement, RecordsADrawEventOverItsBoxSharingItsDrawer) {
  struct Row {
    const char* name;
    std::optional<core::StyleSpec> background;
    draw::DrawEventKind kind;
  };
  const Row rows[] = {
      {"direct", std::nullopt, draw::DrawEventKind::Direct},
      {"texture", std::nullopt, draw::DrawEventKind::Texture},
      {"over its background", core::StyleSpec{2, 1, {}}, draw::DrawEventKind::Direct},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto drawer = std::make_shared<CountingDraw>();
    Harness h;
    h.push_layer(single(
        [&] {
          auto e = std::make_unique<CustomDrawElement>(drawer);
          e->background = r.background;
          e->kind = r.kind;
          return sized(core::Node(std::move(e)).with_id("view"), 120, 90);
        },
        30, 20));
    h.settle();
    const draw::ShapeBuffer& shown = *h.presented(*h.layer("ui"));
    ASSERT_EQ(shown.draw_events.size(), 1u);
    const draw::DrawEvent& event = shown.draw_events[0];
    EXPECT_EQ(event.kind, static_cast<std::uint64_t>(r.kind));
    // The event owns a small wrapper that points at the drawer, so the address is compared with
    // the wrapper's target and not with the callback itself.
    const auto* share = dynamic_cast<const SharedDrawCallback*>(event.callback.get());
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->target().get(), drawer.get());
    // The placeholder covers the node; a background box comes before it.
    const draw::Shape& placeholder = shown.shapes.at(event.shape_index);
    EXPECT_EQ(placeholder.x, 30);
    EXPECT_EQ(placeholder.y, 20);
    EXPECT_EQ(placeholder.w, 120);
    EXPECT_EQ(placeholder.h, 90);
    // The background box takes index 0 and moves the placeholder to 1.
    EXPECT_EQ(event.shape_index, r.background ? 1u : 0u);
    if (r.background) {
      const core::Theme theme = core::Theme::dark();
      EXPECT_EQ(shown.shapes[0].color_primary, theme.color(*r.background, core::kNormal));
    }
    // Drawing the recorded event, or a copy of it, reaches the one shared object.
    draw::DrawContext dc{};
    event.callback->draw(dc, 7);
    // Cloning the wrapper must not clone its target, or the 8 would land in a separate list.
    event.callback->clone_box()->draw(dc, 8);
    EXPECT_EQ(drawer->drawn, (std::vector<std::uint64_t>{7, 8}));
  }
}

}  // namespace
}  // namespace toolkit::widget
