// The small shared elements: button, styled box, separator, icon.

#include <gtest/gtest.h>

#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/icon.hpp"
#include "toolkit/widget/element/separator.hpp"
#include "toolkit/widget/element/styled_box.hpp"
#include "widget_test_support.hpp"

namespace toolkit::widget {
namespace {

using namespace test;
using testing::Named;

// Wraps a Named message in an event response, so that a submission can later be recognised in the
// queue by its text alone.
core::EventResponse named(const std::string& name) {
  return core::EventResponse::message(std::make_unique<Named>(name));
}

// Keeps the queue's order and skips messages of other types. An empty result therefore means that
// no Named message was queued, not that the queue itself was empty.
std::vector<std::string> names_of(core::MessageList list) {
  std::vector<std::string> out;
  for (const auto& m : list) {
    if (const auto* n = core::message_cast<Named>(*m)) out.push_back(n->name);
  }
  return out;
}

// Gives the five callbacks different names, so the order of the queued names shows which of them
// fired and when. The node is 80 by 30 px, and the pointer positions used in the tests have to
// fall inside it.
core::Node responding_button(core::Node child = core::Node::create(0)) {
  auto b = std::make_unique<Button>();
  b->on_press = named("press");
  b->on_release = named("release");
  b->on_click = named("click");
  b->on_tap = named("tap");
  b->on_double_tap = named("double tap");
  b->style = core::StyleSpec{3, 0, {}};
  return sized(core::Node(std::move(b)).with_id("b").with_child(std::move(child)), 80, 30);
}

// Taking the queue between the press and the release separates what each of them submits. The
// clock is moved by hand: 50 ms from press to release is short enough to add a tap after the
// click, and a second tap 100 ms later yields "double tap" in place of "tap", not in addition to
// it.
TEST(Button, SubmitsPressAtThePressAndReleaseThenClickAtTheRelease) {
  Harness h;
  h.push_layer(single([] { return responding_button(); }));
  h.settle();
  h.press(50, 25);
  EXPECT_EQ(names_of(h.take_queued()), (std::vector<std::string>{"press"}));
  h.now += 50ms;
  h.release(50, 25);
  EXPECT_EQ(names_of(h.take_queued()), (std::vector<std::string>{"release", "click", "tap"}));
  // A second quick tap is a double tap; each activation submits a fresh copy.
  h.now += 100ms;
  h.tap(50, 25);
  EXPECT_EQ(names_of(h.take_queued()), (std::vector<std::string>{"press", "release", "click", "double tap"}));
  EXPECT_EQ(h.find("b")->widget->cursor(), 1u);
}

TEST(Button, ReleaseHandledByADeeperNodeSubmitsNothing) {
  Harness h;
  h.push_layer(single([&h] {
    core::Node inner = testing::probe(h.log(), "inner", 40, 20);
    // The probe answers Handled to pointer events, which is what keeps the button around it
    // silent. The cast is valid because testing::probe builds a node whose widget is a Probe.
    static_cast<testing::Probe&>(*inner.widget).pointer_result = core::PointerResult::Handled;
    return responding_button(std::move(inner));
  }));
  h.settle();
  h.press(30, 20);
  h.now += 500ms;  // too long for a tap
  h.release(30, 20);
  EXPECT_TRUE(names_of(h.take_queued()).empty());
  // The log shows that the press, the release and the gesture did reach the inner node, so the
  // empty queue above is not the result of a pointer position that missed.
  EXPECT_EQ(h.log()->take(), (std::vector<std::string>{"inner:pointer0", "inner:pointer3", "inner:gesture0"}));
}

TEST(Button, ShortcutFiresOnlyOnAPressWithExactlyItsModifiers) {
  Harness h;
  h.push_layer(single([] {
    auto b = std::make_unique<Button>();
    b->on_click = named("click");
    // Letter codes run on from kA, so an offset of 18 is S and the 17 used at the end of this test
    // is R.
    b->shortcut = Shortcut{core::key::kA + 18, true, false, false};  // Shift+S
    return core::Node(std::move(b)).with_id("b");
  }));
  h.settle();
  struct Row {
    const char* name;
    testing::Modifiers mods;
    bool fires;
  };
  const Row rows[] = {
      {"without shift", {}, false},
      {"with shift", {.shift = true}, true},
      {"with shift and command", {.shift = true, .command = true}, false},
      {"with shift and alt", {.shift = true, .alt = true}, false},
  };
  // The rows share one harness. Draining the queue after the key press and again after its release
  // keeps a click from one row out of the next one's count.
  for (const Row& r : rows) {
    h.key_down(core::key::kA + 18, r.mods);
    EXPECT_EQ(names_of(h.take_queued()).size(), r.fires ? 1u : 0u) << r.name;
    h.key_up(core::key::kA + 18, r.mods);
    EXPECT_TRUE(names_of(h.take_queued()).empty()) << r.name << ": a release never fires";
  }
  // Holds the right modifier with the wrong key, so a shortcut that compared modifiers alone would
  // be caught here.
  h.key_down(core::key::kA + 17, {.shift = true});
  EXPECT_TRUE(names_of(h.take_queued()).empty()) << "another key";
}

// Painting one widget into a node of 40 x 20 at (10, 10) with the dark theme.
struct DrawTarget {
  // Members are initialised in the order they are declared, so ctx has to stay above painter,
  // which is constructed from it. The context also keeps the address of this object's own theme: a
  // copied DrawTarget would still point at the theme of the original.
  core::Theme theme = core::Theme::dark();
  core::ToolkitContext ctx;
  draw::Painter painter{draw::ShapeBuffer{}, ctx};
  DrawTarget() {
    ctx.theme = &theme;
    ctx.spacing = px(8);
    painter.set_current_node({px(10), px(10), px(40), px(20)});
  }
  std::vector<draw::Shape> take() { return painter.take_buffer().shapes; }
};

// The expected box is compared through the shape it produces: fill as primary colour, border as
// secondary colour, radius as the first geometry value. An empty expected value stands for a pass
// that must leave the buffer without shapes.
TEST(Button, LooksByInteractionState) {
  const core::Theme theme = core::Theme::dark();
  const core::StyleSpec style{1, 1, {}};
  struct Row {
    const char* name;
    std::uint8_t look;
    int active;
    std::optional<core::BoxStyle> expected;
  };
  // Only fill and radius are set, so the border stays at the BoxStyle default and the secondary
  // colour is checked against that. The radius comes from the button's own style, while the fill
  // comes from a different style spec.
  core::BoxStyle accent_flat;
  accent_flat.fill = theme.color(core::StyleSpec{4, 2, {}}, 1);
  accent_flat.radius = theme.style(style, 1).radius;
  const Row rows[] = {
      {"look 0, main pass", 0, 0, theme.style(style, 0)},
      {"look 0, hovered", 0, 1, theme.style(style, 1)},
      {"look 0, pressed", 0, 2, theme.style(style, 2)},
      {"look 1, main pass", 1, 0, theme.style(style, 0)},
      {"look 1, hovered: a flat accent box with the style's corners", 1, 1, accent_flat},
      {"look 2, main pass", 2, 0, theme.style(style, 0)},
      {"look 2, pressed: nothing", 2, 2, std::nullopt},
  };
  for (const Row& r : rows) {
    DrawTarget t;
    Button b;
    b.style = style;
    b.look = r.look;
    b.draw(t.painter, r.active);
    const auto shapes = t.take();
    if (!r.expected) {
      EXPECT_TRUE(shapes.empty()) << r.name;
      continue;
    }
    // ASSERT leaves the test at once on a mismatch, which protects the shapes[0] accesses below
    // from an empty buffer.
    ASSERT_EQ(shapes.size(), 1u) << r.name;
    EXPECT_EQ((std::array<int, 4>{shapes[0].x, shapes[0].y, shapes[0].w, shapes[0].h}),
              (std::array<int, 4>{10, 10, 40, 20}))
        << r.name;
    EXPECT_EQ(shapes[0].color_primary, r.expected->fill) << r.name;
    EXPECT_EQ(shapes[0].color_secondary, r.expected->border) << r.name;
    // Theme radii are in 1/256 px and the shape stores whole pixels, so a radius of 1024 would
    // appear as 4.
    EXPECT_EQ(shapes[0].style_geom[0], r.expected->radius / 256) << r.name;
  }
}

TEST(Button, BuildersShapeTheirNodes) {
  const core::Node label = Button::with_label("Export", named("x"));
  EXPECT_TRUE(label.layout.grow[0]);
  // Casting to a reference throws std::bad_cast for another widget type, so these casts also check
  // which widget the builder created.
  EXPECT_EQ(dynamic_cast<const Button&>(*label.widget).style, (core::StyleSpec{3, 0, {}}));
  ASSERT_EQ(label.children.size(), 1u);
  EXPECT_EQ(label.children[0].layout.align, (std::array<std::uint8_t, 2>{1, 1}));
  // The node is a temporary that lives until the comparison has finished. No reference to its
  // widget may be kept for later lines.
  EXPECT_EQ(dynamic_cast<const Button&>(*Button::with_label_ref("Export", named("x")).widget).style,
            (core::StyleSpec{0, 0, {}}));
  const core::Node icon = Button::with_icon("app::export", named("x"));
  EXPECT_FALSE(icon.layout.grow[0]);
  EXPECT_FALSE(icon.layout.grow[1]);
  EXPECT_EQ(dynamic_cast<const Icon&>(*icon.children[0].widget).name, "app::export");
  const core::Node both = Button::with_icon_and_label("Share", "app::share", named("x"));
  EXPECT_TRUE(both.layout.grow[0]);
  // The minimum applies to the second axis alone: the button is at least 60 px high, while its
  // width is left to growth.
  EXPECT_EQ(both.layout.min_override, (core::LuPair{0, px(60)}));
  EXPECT_EQ(both.children[0].children.size(), 2u);
  const core::Node plain = Button::create("Open", named("x"));
  const auto& pb = dynamic_cast<const Button&>(*plain.widget);
  EXPECT_TRUE(pb.on_click && !pb.on_press && !pb.on_release && !pb.on_tap && !pb.on_double_tap && !pb.shortcut);
  // The second part of a LengthSpec counts the theme spacing in 1/256ths, so 256 is one spacing
  // and the 512 of the padding test below is two.
  EXPECT_EQ(pb.padding, (core::LengthSpec{0, 256}));
}

TEST(StyledBox, UnstyledIsInvisibleAndTransparentToThePointerUnlessItBlocks) {
  Harness h;
  std::optional<core::StyleSpec> style;
  bool blocks = false;
  h.push_layer(one_layer([&] {
    // Dereferences style, which is still empty when the layer is pushed. The layer must not be
    // built before the loop has assigned a style, and the first settle comes after that.
    std::vector<core::Node> v;
    v.push_back(testing::probe(h.log(), "below", 100, 100));
    v.push_back(sized(core::Node::of<StyledBox>(*style, core::LengthSpec{}, blocks).with_id("box"), 100, 100));
    return v;
  }, {{0, 0}, {0, 0}}));
  struct Row {
    const char* name;
    core::StyleSpec style;
    bool blocks;
    bool paints;
    std::uint8_t pointer_mode;
    bool below_sees_press;
  };
  // A first style component of 0 means unstyled whatever the second one is, hence {0, 2}. Pointer
  // mode 0 lets the press through, 1 stops it, and 2 still passes it to the node below although
  // the box paints.
  const Row rows[] = {
      {"unstyled", {0, 2, {}}, false, false, 0, true},
      {"unstyled but blocking", {0, 0, {}}, true, false, 1, false},
      {"styled: wheel only", {3, 1, {}}, false, true, 2, true},
  };
  for (const Row& r : rows) {
    style = r.style;
    blocks = r.blocks;
    // The builder captures style and blocks by reference, so changing them has no effect until
    // this message and the settle have rebuilt the tree.
    h.app().post(std::make_unique<Named>("rebuild", true));
    h.settle();
    const core::Node* box = h.find("box");
    EXPECT_EQ(box->properties.paints, r.paints) << r.name;
    EXPECT_EQ(box->properties.pointer_mode, r.pointer_mode) << r.name;
    EXPECT_FALSE(box->properties.raise_when_active) << r.name;
    EXPECT_EQ(h.shapes_of("box").size(), r.paints ? 1u : 0u) << r.name;
    // Discards what the probe logged before the tap, so that the lines read afterwards belong to
    // this tap.
    h.log()->take();
    h.tap(50, 50);
    const auto lines = h.log()->take();
    EXPECT_EQ(!lines.empty(), r.below_sees_press) << r.name;
    // Puts enough time between the taps that the next row's tap does not pair with this one as a
    // double tap.
    h.now += 1s;
  }
  // The styled box draws the theme's panel style over its whole node.
  const auto shapes = h.shapes_of("box");
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0].color_primary, core::Theme::dark().style(core::StyleSpec{3, 1, {}}, 0).fill);
  EXPECT_EQ((std::array<int, 2>{shapes[0].w, shapes[0].h}), (std::array<int, 2>{100, 100}));
}

TEST(StyledBox, PadsItsChildrenByTheThemeSpacing) {
  Harness h;
  h.push_layer(single([] {
    return core::Node::of<StyledBox>(core::StyleSpec{1, 1, {}}, core::LengthSpec{0, 512})
        .with_id("box")
        .with_child(sized(core::Node::create(0), 30, 10).with_id("child"));
  }));
  h.settle();
  // Two spacings on every side. With a spacing of 8 px, for instance, pad is 16 px, the 30 by 10
  // child makes the box 62 by 42, and the child starts at (16, 16).
  const core::Lu pad = 2 * h.app().toolkit().spacing;
  EXPECT_EQ(h.find("box")->layout.size, (core::LuPair{px(30) + 2 * pad, px(10) + 2 * pad}));
  EXPECT_EQ(h.find("child")->layout.relative, (core::LuPair{pad, pad}));
}

TEST(Separator, ExtendedLineRunsPastBothEndsByTheSpacing) {
  struct Row {
    const char* name;
    std::uint8_t direction;
    bool extend;
    std::array<int, 4> expected;  // x0, y0, x1, y1 in device pixels
  };
  // A node of 100 x 20 at the origin; thickness 2 px, spacing 8 px.
  const Row rows[] = {
      {"horizontal, extended", 0, true, {-7, 10, 107, 10}},
      {"horizontal", 0, false, {1, 10, 99, 10}},
      {"vertical, extended", 1, true, {50, -7, 50, 27}},
  };
  for (const Row& r : rows) {
    DrawTarget t;
    t.painter.set_current_node({0, 0, px(100), px(20)});
    Separator s;
    s.thickness = core::LengthSpec{px(2), 0};
    s.direction = r.direction;
    s.extend = r.extend;
    s.colour = core::StyleSpec{4, 4, {}};
    s.draw(t.painter, 0);
    const auto shapes = t.take();
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ((std::array<int, 4>{shapes[0].x, shapes[0].y, shapes[0].w, shapes[0].h}), r.expected) << r.name;
    EXPECT_EQ(shapes[0].style_geom[0], 2) << r.name;
    EXPECT_EQ(shapes[0].color_primary, core::rgba(20, 100, 200, 255)) << r.name;
    EXPECT_EQ(shapes[0].type, static_cast<std::uint8_t>(draw::ShapeType::Line)) << r.name;
    // Along its line it measures the spacing-based length, across it the thickness.
    EXPECT_EQ(s.measure_min(t.ctx, r.direction), px(8)) << r.name;
    EXPECT_EQ(s.measure_min(t.ctx, 1 - r.direction), px(2)) << r.name;
  }
}

TEST(Icon, ResolvesItsAtlasAndDrawsItsCellCentred) {
  Harness h;
  h.push_layer(one_layer([] {
    std::vector<core::Node> v;
    // Forced to 40 by 40 so that centring is visible: a 16 px icon in a node at 10 starts at 10 +
    // (40 - 16) / 2 = 22. The second icon is left unsized, so its layout shows the measured size.
    v.push_back(sized(core::Node::of<Icon>(Icon::create("app::document_new", 0)).with_id("i16"), 40, 40));
    v.push_back(core::Node::of<Icon>(Icon::create("tool::paint", 1)).with_id("i24"));
    return v;
  }, {{10, 10}, {100, 10}}));
  h.settle();
  auto& atlases = h.app().resources().text()->glyph_atlases();
  const auto& i16 = dynamic_cast<const Icon&>(*h.find("i16")->widget);
  EXPECT_TRUE(i16.resolved);
  EXPECT_EQ(i16.atlas, 0);
  EXPECT_EQ(i16.icon_size, px(16));
  EXPECT_EQ(h.find("i24")->layout.size, (core::LuPair{px(24), px(24)})) << "an icon measures its atlas's size";
  const auto shapes = h.shapes_of("i16");
  ASSERT_EQ(shapes.size(), 1u);
  const auto [u, v] = atlases[0].lookup("app::document_new");
  EXPECT_EQ((std::array<int, 6>{shapes[0].x, shapes[0].y, shapes[0].w, shapes[0].h, shapes[0].glyph_u, shapes[0].glyph_v}),
            (std::array<int, 6>{22, 22, 16, 16, u, v}));
  // Shapes number the atlases from 1: atlas 0 is stored as 1, and atlas 1 as 2 for the larger
  // icon.
  EXPECT_EQ(shapes[0].atlas_index, 1);
  EXPECT_EQ(shapes[0].color_primary, core::Theme::dark().color(core::StyleSpec{2, 0, {}}, 0));
  const auto big = h.shapes_of("i24");
  ASSERT_EQ(big.size(), 1u);
  EXPECT_EQ(big[0].atlas_index, 2);
  EXPECT_EQ(big[0].glyph_u, atlases[1].lookup("tool::paint").first);
}

TEST(Icon, MissingIconDrawsTheFallbackAndSaysSoOnEveryDraw) {
  Harness h;
  h.push_layer(one_layer([] {
    std::vector<core::Node> v;
    v.push_back(core::Node::of<Icon>(Icon::create("app::no_such_icon", 1)).with_id("missing"));
    v.push_back(core::Node::of<Icon>(Icon::create("TODO", 1)).with_id("todo"));
    // The other icon test finds this name in atlas 1, but here atlas 0 is asked for. A name is
    // looked up in the requested atlas alone, so it is reported as missing.
    v.push_back(core::Node::of<Icon>(Icon::create("tool::paint", 0)).with_id("wrong_sheet"));
    return v;
  }, {{0, 0}, {40, 0}, {80, 0}}));
  ::testing::internal::CaptureStderr();
  // The capture has to be running before this call, since the first paint already writes its
  // message. That paint and the two redraws of "missing" make the three lines counted below.
  h.settle();
  h.shapes_of("missing");
  h.shapes_of("missing");
  const auto todo = h.shapes_of("todo");
  const std::string err = ::testing::internal::GetCapturedStderr();
  const auto& atlases = h.app().resources().text()->glyph_atlases();
  // Placed after the capture has ended, so leaving the test here cannot keep stderr redirected for
  // the tests that follow.
  ASSERT_EQ(todo.size(), 1u);
  // The fallback position packs u into the low 16 bits and v into the high 16. With u = 3 and v =
  // 2 it would be 2 * 65536 + 3 = 131075.
  EXPECT_EQ(static_cast<std::uint32_t>(todo[0].glyph_u) | (static_cast<std::uint32_t>(todo[0].glyph_v) << 16),
            atlases[1].fallback_position());
  const std::string line = "Icon not found: app::no_such_icon in Base24\n";
  std::size_t count = 0;
  for (std::size_t at = err.find(line); at != std::string::npos; at = err.find(line, at + 1)) ++count;
  EXPECT_EQ(count, 3u) << "the paint and both redraws: " << err;
  EXPECT_NE(err.find("Icon not found: tool::paint in Base16\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("TODO"), std::string::npos) << err;
}

}  // namespace
}  // namespace toolkit::widget
