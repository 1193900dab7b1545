// The layer painter driven by the toolkit's frame driver, headless.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "toolkit/core/application.hpp"
#include "toolkit/core/platform.hpp"
#include "toolkit/core/widget.hpp"
#include "toolkit/core/resources/database.hpp"
#include "toolkit/core/resources/text_layout.hpp"
#include "toolkit/core/theme.hpp"
#include "toolkit/draw/layer_painter.hpp"
#include "toolkit/draw/painter.hpp"
#include "toolkit/testing/harness.hpp"

namespace toolkit::draw {
namespace {

using namespace std::chrono_literals;

// Whole pixels to logical units, 256 to the pixel: px(10) is 2560.
constexpr std::int32_t px(int v) { return v * 256; }

// Fills its node with one rectangle, sized from the painter's current node, so the recorded shape
// shows what size layout gave the widget. The red value tells two swatches apart.
class Swatch : public core::Widget {
 public:
  explicit Swatch(std::uint8_t red) : red_(red) {}
  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<Swatch>(*this); }
  core::NodeProperties properties(const core::ToolkitContext&) override {
    core::NodeProperties p;
    p.paints = true;
    return p;
  }
  void draw(Painter& p, int) const override {
    p.rect(0, 0, p.node().width, p.node().height, BoxStyle{rgba(red_, 0, 0, 255), 0, 0, 0, 0, 0});
  }

 private:
  std::uint8_t red_;
};

// Root widget: builds `count` swatches side by side, each 10×10 px, `gap` px apart.
class Row : public core::Widget {
 public:
  // The gap is shared, not copied: clones of the row and the fixture see the same integer. It is
  // read at placement, so a new value counts from the next placement on.
  explicit Row(std::shared_ptr<int> gap) : gap_(std::move(gap)) {}
  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<Row>(*this); }
  std::optional<std::vector<core::Node>> build_children(const core::BuildContext&) override {
    std::vector<core::Node> v;
    // Two children with reds 10 and 11; their ids differ because the test below expects separate
    // identity scopes for them.
    for (std::uint8_t i = 0; i < 2; ++i) {
      core::Node n(std::make_unique<Swatch>(static_cast<std::uint8_t>(10 + i)));
      // Minimum and preferred size are both fixed at 10 px, since a swatch doesn't measure itself.
      n.layout.min_override = core::LuPair{px(10), px(10)};
      n.layout.preferred_override = core::LuPair{px(10), px(10)};
      v.push_back(std::move(std::move(n).with_id(i == 0 ? "first" : "second")));
    }
    return v;
  }
  void place_children(core::LayoutCtx& ctx) override {
    for (std::size_t i = 0; i < ctx.children.size(); ++i) {
      // The second child lands at 1 × (10 + 5) = 15 px with the fixture's gap of 5.
      ctx.children[i].layout.relative = core::LuPair{px(static_cast<int>(i) * (10 + *gap_)), 0};
    }
  }

 private:
  std::shared_ptr<int> gap_;
};

// The frame driver with this module's layer painter, on the shared harness.
struct FrameFixture : ::testing::Test {
  // Starts without a window and without text; a test that needs fonts loads them itself.
  toolkit::testing::Harness harness{{.window = std::nullopt, .text = false}};
  core::Application& app = harness.app();
  std::shared_ptr<int> gap = std::make_shared<int>(5);

  void frame(std::chrono::milliseconds dt = 16ms) { harness.frame(dt); }
  // Reads layer 0, so a test has to push its layer before calling this.
  const ShapeBuffer& presented() { return *harness.presented(app.layers()[0]); }
};

TEST_F(FrameFixture, LayersFadeInThenSettleAtTheirLaidOutPlaces) {
  app.push_layer(core::Layer("ui", std::make_unique<Row>(gap)));
  app.set_scale_and_size(px(100), px(50), 2.0f);
  frame();
  ASSERT_EQ(presented().shapes.size(), 2u);
  // Ten frames of 16 ms make 160 ms, well past the 0.05 s fade-in, so opacity and position are
  // final when checked.
  for (int i = 0; i < 10; ++i) frame();
  const auto& shapes = presented().shapes;
  ASSERT_EQ(shapes.size(), 2u);
  // Scale 2: the second swatch sits at 15 px → 30 device pixels, 20 wide.
  EXPECT_EQ(shapes[1].x, 30);
  EXPECT_EQ(shapes[1].w, 20);
  EXPECT_EQ(shapes[0].opacity, 255);
  EXPECT_EQ(shapes[1].opacity, 255);
  EXPECT_NE(presented().identities[0].scope_hash, presented().identities[1].scope_hash)
      << "node ids give the swatches their own identity scopes";
  EXPECT_TRUE(find_layer_shapes(app.layers()[0])->tracks.empty()) << "no animation left";
}

// A widget that measures its text with the context's fonts and draws it in the
// theme's colour, the way every text element does.
class Caption : public core::Widget {
 public:
  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<Caption>(*this); }
  core::NodeProperties properties(const core::ToolkitContext&) override {
    core::NodeProperties p;
    p.paints = true;
    return p;
  }
  // Measures with font 0, the one `draw` uses, so the laid-out size fits the drawn word. Without
  // resources or a font it returns 0. Axis 0 is the width, any other value the height.
  core::Lu measure_preferred(const core::ToolkitContext& ctx, int axis) const override {
    const core::resources::FontSet* font = ctx.resources ? ctx.resources->font(0) : nullptr;
    if (!font) return 0;
    const auto layout = core::resources::layout_text(*font, "Quoda", false, 0.0);
    return core::lu_from_float(static_cast<float>(axis == 0 ? layout.width : layout.height));
  }
  void draw(Painter& p, int) const override {
    const core::Theme* theme = p.toolkit() ? p.toolkit()->theme : nullptr;
    // Without a theme nothing is drawn, which the glyph count in the test below would show as 0
    // instead of 5.
    if (!theme) return;
    p.text(0, "Quoda", theme->color(core::StyleSpec{2, 0, {}}, core::kNormal));
  }
};

// Root widget with one caption child.
class CaptionRoot : public core::Widget {
 public:
  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<CaptionRoot>(*this); }
  std::optional<std::vector<core::Node>> build_children(const core::BuildContext&) override {
    std::vector<core::Node> v;
    v.emplace_back(std::make_unique<Caption>());
    return v;
  }
};

TEST_F(FrameFixture, WidgetsMeasureAndDrawTextThroughTheToolkitContext) {
  // The fixture starts without text, so the fonts are loaded before the first frame; with no font
  // the caption would measure 0.
  app.resources().load_interface_text();
  app.push_layer(core::Layer("ui", std::make_unique<CaptionRoot>()));
  app.set_scale_and_size(px(200), px(100), 1.0f);
  for (int i = 0; i < 10; ++i) frame();
  // Measured through the context: the caption is laid out as wide as the word.
  const core::resources::FontSet& font = *app.resources().font(0);
  const double width = core::resources::layout_text(font, "Quoda", false, 0.0).width;
  EXPECT_GT(width, 0.0);
  // Both sides use the same layout call and the same conversion, so they compare exactly, without
  // a tolerance.
  EXPECT_EQ(app.layers()[0].root->children.at(0).layout.size.x, core::lu_from_float(static_cast<float>(width)));
  // Drawn through the context: one glyph shape per letter, in the theme's colour.
  const std::uint32_t color = app.theme().color(core::StyleSpec{2, 0, {}}, core::kNormal);
  int glyphs = 0;
  for (const Shape& s : presented().shapes) {
    // Other shape types are skipped, so the count of 5 stands for the letters of the word alone.
    if (s.type != static_cast<std::uint8_t>(ShapeType::Glyph)) continue;
    ++glyphs;
    EXPECT_EQ(s.color_primary, color);
    EXPECT_EQ(s.atlas_index, 0) << "the text atlas";
  }
  EXPECT_EQ(glyphs, 5);
}

}  // namespace
}  // namespace toolkit::draw
