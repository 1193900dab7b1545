/*
 * Checks the node trees that the view builders return, first as plain data and then, for some
 * builders, inside a test harness. The structural checks walk a returned node through its children
 * and use `as` to reach the concrete widget behind each one. The click checks give a button a
 * recognisable response, tap it and read the message back from the harness's queue. Each harness
 * case keeps one order: push a layer, settle, then look up nodes, tap them or read their painted
 * shapes.
 */
#include <gtest/gtest.h>

#include "application/views/element_builders.hpp"
#include "application/views/warning_banner.hpp"
#include "support/siphash.hpp"
#include "toolkit/core/theme.hpp"
#include "toolkit/testing/harness.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/icon.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/node_background.hpp"
#include "toolkit/widget/element/styled_box.hpp"

namespace application::views {
namespace {

namespace tk = toolkit::core;
using toolkit::testing::Named;
using toolkit::widget::Button;
using toolkit::widget::Icon;
using toolkit::widget::Label;
using toolkit::widget::NodeBackground;
using toolkit::widget::StyledBox;

// Views a node's widget as the concrete type W. The reference points at the widget the node holds
// and copies nothing, so it must not be used after that widget is gone.
template <class W>
const W& as(const tk::Node& n) {
  const W* w = dynamic_cast<const W*>(n.widget.get());
  EXPECT_NE(w, nullptr);
  return *w;
}

// Wraps `name` in a message, so that a test can tell by `message_cast<Named>` which of several
// responses a button carries or has submitted.
tk::EventResponse named(const std::string& name) { return tk::EventResponse::message(std::make_unique<Named>(name)); }

TEST(BoxStyles, SwatchOutlineAndShade) {
  const tk::BoxStyle swatch = tk::BoxStyle::swatch(300, tk::rgba(255, 128, 1, 255));
  // The fill is the given colour with all four channels halved and rounded down: 255 gives 127,
  // 128 gives 64 and 1 gives 0. The border keeps the full colour.
  EXPECT_EQ(swatch, (tk::BoxStyle{tk::rgba(127, 64, 0, 127), tk::rgba(255, 128, 1, 255), 300, 512, 0, 0}));
  EXPECT_EQ(tk::BoxStyle::outline_only(tk::rgba(9, 8, 7, 6), 40), (tk::BoxStyle{0, tk::rgba(9, 8, 7, 6), 40, 512, 0, 0}));
  struct Row {
    std::uint8_t panel_grey;
    std::uint8_t shade;
  };
  // The shade moves 20 steps away from mid-grey and is held within a byte: 10 - 20 stops at 0, 240
  // + 20 stops at 255. The neighbours 128 (to 148) and 127 (to 107) pin down where the direction
  // flips.
  for (const Row r : {Row{10, 0}, Row{240, 255}, Row{128, 148}, Row{127, 107}}) {
    tk::Theme theme = tk::Theme::dark();
    theme.panel_greys[0] = r.panel_grey;
    theme.radius = 777;
    EXPECT_EQ(tk::BoxStyle::shade(theme), (tk::BoxStyle{tk::rgba(r.shade, r.shade, r.shade, 255), 0, 777, 0, 0, 0}))
        << int(r.panel_grey);
  }
}

TEST(IconLabelButton, IconAboveACentredLabel) {
  const tk::Node n = icon_label_button("Export All", "app::export", named("export"));
  EXPECT_EQ(n.id_hash, support::hash_str_id("Export All"));
  // Another icon and another response leave the id unchanged: it comes from the label alone, so
  // two such buttons with one label share an id.
  EXPECT_EQ(n.id_hash, icon_label_button("Export All", "app::share", named("share")).id_hash);
  EXPECT_EQ(n.layout.grow, (std::array<bool, 2>{true, false}));
  const Button& b = as<Button>(n);
  EXPECT_EQ(b.style, (tk::StyleSpec{3, 0, {}}));
  EXPECT_EQ(b.look, 0);
  EXPECT_EQ(b.padding, (tk::LengthSpec{0, 256}));
  // Only the click handler may be set; a second handler or a shortcut could submit a response by
  // another route.
  EXPECT_TRUE(b.on_click && !b.on_press && !b.on_release && !b.on_tap && !b.on_double_tap && !b.shortcut);
  ASSERT_EQ(n.children.size(), 1u);
  const tk::Node& column = n.children[0];
  EXPECT_EQ(column.layout.align, (std::array<std::uint8_t, 2>{1, 1}));
  EXPECT_EQ(column.layout.grow, (std::array<bool, 2>{false, false}));
  EXPECT_EQ(as<tk::Flexbox>(column).spacing, (tk::LengthSpec{0, 0}));
  ASSERT_EQ(column.children.size(), 2u);
  const Icon& icon = as<Icon>(column.children[0]);
  EXPECT_EQ(icon.name, "app::export");
  EXPECT_EQ(icon.size_class, 0);
  EXPECT_EQ(icon.colour, (tk::StyleSpec{2, 0, {}}));
  // Building the node only records the icon's name; the icon is still unresolved at this point.
  EXPECT_FALSE(icon.resolved);
  EXPECT_EQ(as<Label>(column.children[1]).h_align, 1);
  EXPECT_TRUE(column.children[1].layout.grow[0]);

  // Clicked in a tree, it submits its response.
  toolkit::testing::Harness h;
  h.push_layer(toolkit::testing::layer_of("ui", [] {
    std::vector<tk::Node> v;
    v.push_back(icon_label_button("Export All", "app::export", named("export")));
    return v;
  }));
  h.settle();
  ASSERT_TRUE(h.tap_on("Export All"));
  // Taking the queue hands over the messages the tap produced; exactly one means the click was not
  // answered twice.
  const auto queued = h.take_queued();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(tk::message_cast<Named>(*queued[0])->name, "export");
}

// The document dialogs' buttons: at least 120 pixels wide however short
// their text, and a command button posts a copy of its one command on every
// click.
TEST(DocumentCommandButton, AtLeast120PixelsWideAndOneCommandPerClick) {
  using application::command::DocumentCommand;
  toolkit::testing::Harness h;
  h.push_layer(toolkit::testing::layer_of("ui", [] {
    std::vector<tk::Node> v;
    tk::Node row = tk::Node::of<tk::Flexbox>(std::uint8_t{0});
    row.children.push_back(document_command_button("OK", DocumentCommand(DocumentCommand::kProceed)).with_id("ok"));
    row.children.push_back(
        with_label_and_response("A much longer text than the least width", named("long")).with_id("long"));
    v.push_back(std::move(row));
    return v;
  }));
  h.settle();
  const tk::Node* ok = h.find("ok");
  ASSERT_NE(ok, nullptr);
  // "OK" is short enough for the least width to decide, hence exactly 120 pixels. The longer text
  // has to exceed it, which shows the width is a lower bound and not a fixed size.
  EXPECT_EQ(ok->layout.size.x, 120 * tk::kLuPixel);
  EXPECT_GT(h.find("long")->layout.size.x, 120 * tk::kLuPixel);
  const Button& b = as<Button>(*ok);
  EXPECT_EQ(b.style, (tk::StyleSpec{3, 0, {}}));
  EXPECT_EQ(b.padding, (tk::LengthSpec{0, 256}));
  EXPECT_TRUE(b.on_click && !b.on_press && !b.on_release && !b.shortcut);
  // The second round finds one message again, not two, because each round takes what its click
  // queued. It also shows that the first click did not use up the button's command.
  for (int click = 0; click < 2; ++click) {
    ASSERT_TRUE(h.tap_on("ok"));
    const auto queued = h.take_queued();
    ASSERT_EQ(queued.size(), 1u) << click;
    const auto* command = tk::message_cast<DocumentCommand>(*queued[0]);
    ASSERT_NE(command, nullptr) << click;
    EXPECT_EQ(command->tag(), DocumentCommand::kProceed) << click;
  }
}

TEST(WarningBanner, TitleMessageAndAtMostOneAction) {
  const tk::Theme theme = tk::Theme::dark();
  const tk::Node bare = warning_banner_node(theme, WarningBanner::create("No layer", "Add a layer to paint."), false);
  EXPECT_EQ(bare.id_hash, support::hash_str_id("No layer"));
  EXPECT_EQ(as<StyledBox>(bare).style, (tk::StyleSpec{1, 0, {}}));
  EXPECT_EQ(as<StyledBox>(bare).padding, (tk::LengthSpec{0, 512}));
  EXPECT_FALSE(as<StyledBox>(bare).blocks_pointer);
  const tk::Node& column = bare.children.at(0);
  EXPECT_EQ(as<tk::Flexbox>(column).direction, 1);
  ASSERT_EQ(column.children.size(), 2u) << "title and message only";
  const Label& title = as<Label>(column.children[0]);
  EXPECT_EQ(*title.text, "No layer");
  EXPECT_EQ(title.colour, (tk::StyleSpec{3, 2, {}}));
  const Label& message = as<Label>(column.children[1]);
  EXPECT_EQ(*message.text, "Add a layer to paint.");
  EXPECT_EQ(message.colour, (tk::StyleSpec{3, 1, {}}));
  EXPECT_EQ(message.font, 1);

  // The second `set_action` replaces the first, so one action labelled "Add Layer" is left and
  // "first" can no longer be submitted.
  WarningBanner banner = WarningBanner::create("No layer", "Add a layer to paint.")
                             .set_action(named("first"), "First")
                             .set_action(named("add"), "Add Layer");
  ASSERT_EQ(banner.actions.size(), 1u);
  EXPECT_EQ(*banner.actions[0].label, "Add Layer");
  const tk::Node with_action = warning_banner_node(theme, std::move(banner), false);
  // Children 0 and 1 of the column are the title and the message, so the first action's button is
  // child 2.
  const tk::Node& button = with_action.children.at(0).children.at(2);
  EXPECT_TRUE(button.layout.grow[0]);
  EXPECT_EQ(*as<Label>(button.children.at(0)).text, "Add Layer");
  const auto& click = as<Button>(button).on_click;
  ASSERT_TRUE(click);
  EXPECT_EQ(tk::message_cast<Named>(*click->messages.at(0))->name, "add");
}

TEST(WarningBanner, HighlightChangesOnlyTheFramesColourAndWidth) {
  tk::Theme theme = tk::Theme::dark();
  theme.accent = tk::rgba(1, 2, 3, 255);
  theme.radius = 600;
  // Returns the frame's style by value, since the node that owns the callback is destroyed when
  // the lambda returns. The cast to a reference throws if the callback is of another type.
  auto frame_of = [&](bool highlight) {
    const tk::Node n = warning_banner_node(theme, WarningBanner::create("T", "M"), highlight);
    EXPECT_EQ(n.paint_callbacks.size(), 1u);
    return dynamic_cast<const NodeBackground&>(*n.paint_callbacks.at(0)).style;
  };
  // Fill 0 and the theme's radius of 600 are the same in both cases; only the border's colour and
  // its width, 512 or 1024, may differ.
  EXPECT_EQ(frame_of(false), (tk::BoxStyle{0, tk::rgba(1, 2, 3, 255), 600, 512, 0, 0}));
  EXPECT_EQ(frame_of(true), (tk::BoxStyle{0, tk::rgba(255, 180, 100, 255), 600, 1024, 0, 0}));

  // In a tree the frame is drawn over the banner's whole area, after its box.
  toolkit::testing::Harness h;
  h.push_layer(toolkit::testing::layer_of("ui", [&] {
    std::vector<tk::Node> v;
    v.push_back(warning_banner_node(h.app().theme(), WarningBanner::create("Warning", "Check the surface."), true));
    return v;
  }));
  h.settle();
  // The banner's id is its title, so "Warning" finds its shapes: index 0 is the filled box and
  // index 1 the frame painted over it.
  const auto shapes = h.shapes_of("Warning");
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[1].color_secondary, tk::rgba(255, 180, 100, 255));
  // The painted width is in pixels: the highlighted border of 1024 layout units comes out as 4, at
  // 256 units to a pixel.
  EXPECT_EQ(shapes[1].style_geom[1], 4);
  EXPECT_EQ(shapes[0].w, shapes[1].w);
}

TEST(LabelNode, CaptionInAnUnstyledBox) {
  for (const char* text : {"Roughness", ""}) {
    const tk::Node n = node::with_label(text);
    // The id and the caption come from the same text, so nodes with equal captions have equal ids.
    EXPECT_EQ(n.id_hash, support::hash_str_id(text));
    const StyledBox& box = as<StyledBox>(n);
    EXPECT_EQ(box.style, (tk::StyleSpec{0, 0, {}}));
    EXPECT_EQ(box.padding, (tk::LengthSpec{0, 256}));
    EXPECT_FALSE(box.blocks_pointer);
    ASSERT_EQ(n.children.size(), 1u);
    const Label& caption = as<Label>(n.children[0]);
    EXPECT_EQ(*caption.text, text);
    EXPECT_EQ(caption.colour, (tk::StyleSpec{3, 1, {}}));
    EXPECT_EQ(caption.font, 1);
  }
}

}  // namespace
}  // namespace application::views
