// The contextual popover menu: its button, the menu it opens and the entries.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/contextual_popover.hpp"
#include "toolkit/widget/element/icon.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/separator.hpp"
#include "toolkit/widget/element/styled_box.hpp"
#include "widget_test_support.hpp"

namespace toolkit::widget {
namespace {

using namespace test;
using testing::Named;

// The tests address the menu's children by these positions: 0 sends a message, 1 is a line, 2
// submits a response. The labels are of both kinds, one fixed and one owned, which the copying
// test at the end depends on.
std::vector<ContextMenuEntry> three_entries() {
  std::vector<ContextMenuEntry> entries;
  entries.push_back(ContextMenuEntry::message(OptionFace::fixed("Rename"), std::make_unique<Named>("rename")));
  entries.push_back(ContextMenuEntry::separator());
  entries.push_back(ContextMenuEntry::response(core::EventResponse::open_url("https://example.org/help"),
                                               OptionFace::owned("Help")));
  return entries;
}

// Each build of the button receives a cloned list, so the captured entries are still there for the
// next build.
core::Layer menu_layer(std::vector<ContextMenuEntry> entries) {
  return single([entries] { return open_contextual_popover(ContextMenuEntry::clone_list(entries)).with_id("menu"); });
}

// The column of the open menu: popover root -> styled box -> column.
core::Node& menu_column(Harness& h) {
  // The result points into the open layer's tree, so it has to be fetched again after a rebuild or
  // a reopening.
  core::Layer* l = h.layer("contextual");
  EXPECT_NE(l, nullptr);
  return l->root->children.at(0).children.at(0);
}

// Keeps the names in queue order and skips messages of other types, so a comparison with the
// result checks the `Named` messages only.
std::vector<std::string> names(core::MessageList list) {
  std::vector<std::string> out;
  for (const auto& m : list)
    if (const auto* n = core::message_cast<Named>(*m)) out.push_back(n->name);
  return out;
}

TEST(ContextualPopover, TheButtonShowsTheContextualIconAndOpensTheMenuLayer) {
  Harness h;
  h.push_layer(menu_layer(three_entries()));
  h.settle();
  const core::Node& button = *h.find("menu");
  ASSERT_NE(dynamic_cast<const Button*>(button.widget.get()), nullptr);
  const auto* icon = dynamic_cast<const Icon*>(button.children.at(0).widget.get());
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->name, "app::contextual");
  EXPECT_EQ(button.children[0].layout.align, (std::array<std::uint8_t, 2>{1, 1}));
  ASSERT_TRUE(h.tap_on("menu"));
  // The tap only requests the layer; it can be looked up once this has run.
  h.settle();
  const core::Layer* layer = h.layer("contextual");
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->placement, 2u);
  EXPECT_EQ(layer->mode, 2);
  EXPECT_FALSE(layer->rect);
  EXPECT_TRUE(layer->animation.enabled);
  EXPECT_FLOAT_EQ(layer->animation.change, 0.15f);
}

// The separator is a child of the column like the buttons, so the theme gap lies both above and
// below it.
TEST(ContextualPopover, EntriesShowAsButtonLineButtonInAColumnTheThemeGapApart) {
  Harness h;
  h.push_layer(menu_layer(three_entries()));
  h.settle();
  h.tap_on("menu");
  h.settle();
  const core::Node& box = h.layer("contextual")->root->children.at(0);
  const auto* styled = dynamic_cast<const StyledBox*>(box.widget.get());
  ASSERT_NE(styled, nullptr);
  EXPECT_EQ(styled->style, (core::StyleSpec{2, 0, {}}));
  const core::Node& column = menu_column(h);
  ASSERT_EQ(column.children.size(), 3u);
  EXPECT_NE(dynamic_cast<const Button*>(column.children[0].widget.get()), nullptr);
  const auto* line = dynamic_cast<const Separator*>(column.children[1].widget.get());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->thickness, (core::LengthSpec{core::kLuPixel, 0}));
  EXPECT_TRUE(line->extend);
  EXPECT_NE(dynamic_cast<const Button*>(column.children[2].widget.get()), nullptr);
  const core::Lu gap = h.app().toolkit().spacing;
  // Starts at 1 because each child is compared with the one above it. With a gap of 6, a child at
  // 0 that is 20 high puts the next one at 26.
  for (std::size_t i = 1; i < 3; ++i) {
    const core::NodeLayout& above = column.children[i - 1].layout;
    EXPECT_EQ(column.children[i].layout.relative.y, above.relative.y + above.size.y + gap);
  }
}

TEST(ContextualPopover, ChoosingAnEntrySendsItAndClosesTheMenuInTheSameSubmission) {
  Harness h;
  h.push_layer(menu_layer(three_entries()));
  h.settle();
  h.tap_on("menu");
  h.settle();
  // Four pixels in from the entry's top left corner, to hit the entry itself and not its edge.
  const core::Lu x = menu_column(h).children[0].layout.absolute.x + core::kLuPixel * 4;
  const core::Lu y = menu_column(h).children[0].layout.absolute.y + core::kLuPixel * 4;
  // Layout positions are divided by 256 to get the coordinates `tap` takes, so 2560 becomes 10.
  h.tap(x / 256.0f, y / 256.0f);
  EXPECT_EQ(names(h.take_queued()), (std::vector<std::string>{"rename"}));
  // Checked before `settle`, while the request is still pending. It already names this menu by its
  // id, so another layer of the same name would not be closed in its place.
  ASSERT_EQ(h.app().pending_layer_requests().size(), 1u);
  EXPECT_EQ(h.app().pending_layer_requests()[0].kind, core::LayerRequest::Kind::Close);
  EXPECT_EQ(h.app().pending_layer_requests()[0].target_layer, h.layer("contextual")->id());
  h.settle();
  EXPECT_EQ(h.layer("contextual"), nullptr);

  // The response entry submits a copy of its response, then closes likewise.
  h.tap_on("menu");
  h.settle();
  const core::NodeLayout& help = menu_column(h).children[2].layout;
  // Moves the clock on, so that this tap stands apart from the earlier ones.
  h.now += std::chrono::seconds(1);
  h.tap((help.absolute.x + 4 * core::kLuPixel) / 256.0f, (help.absolute.y + 4 * core::kLuPixel) / 256.0f);
  // The address reaches the platform during the tap itself, before the menu has closed.
  EXPECT_EQ(h.platform().log, (std::vector<std::string>{"url:https://example.org/help"}));
  h.settle();
  EXPECT_EQ(h.layer("contextual"), nullptr);
}

// Both clicks come before `settle`, so the second is made while the first menu is still only
// requested. Neither request replaces the other.
TEST(ContextualPopover, EachClickOpensItsOwnMenu) {
  Harness h;
  h.push_layer(menu_layer(three_entries()));
  h.settle();
  h.tap_on("menu");
  h.now += std::chrono::seconds(1);
  h.tap_on("menu");
  h.settle();
  std::vector<std::uint64_t> ids;
  // A lookup by name returns a single layer, so the list is walked to collect both. Their names
  // are equal and only the ids tell them apart.
  for (const core::Layer& l : h.app().layers())
    if (l.name == "contextual") ids.push_back(l.id());
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_NE(ids[0], ids[1]);
}

// The column is still built when there are no entries, but takes no room, so only the padding on
// each side remains: a spacing of 6 gives a box of 12 by 12.
TEST(ContextualPopover, AnEmptyMenuIsAnEmptyPaddedBox) {
  Harness h;
  h.push_layer(menu_layer({}));
  h.settle();
  h.tap_on("menu");
  h.settle();
  const core::Node& box = h.layer("contextual")->root->children.at(0);
  EXPECT_TRUE(box.children.at(0).children.empty());
  const core::Lu padding = h.app().toolkit().spacing;
  EXPECT_EQ(box.layout.size, (core::LuPair{2 * padding, 2 * padding}));
}

// The text of the first label in `node`'s subtree.
std::string first_text(const core::Node& node) {
  // Searches depth first, a node before its children. An empty result stands for nothing found, so
  // a label with empty text does not keep the search from going on to the nodes after it.
  if (const auto* l = dynamic_cast<const Label*>(node.widget.get()); l && l->text) return *l->text;
  for (const core::Node& c : node.children)
    if (std::string t = first_text(c); !t.empty()) return t;
  return {};
}

// A menu made at the click: the frames build and copy the button without making
// its entries; each click makes them once, as they are at that click, and they
// act like those of a held menu.
TEST(ContextualPopover, AMenuMadeOnClickIsMadeAtEachClickAndNowhereElse) {
  // Declared before the harness and so destroyed after it, because the function held by the layer
  // refers to this counter.
  int made = 0;
  auto make = std::make_shared<const std::function<std::vector<ContextMenuEntry>()>>([&made] {
    ++made;
    std::vector<ContextMenuEntry> entries;
    // The count becomes part of the text, so the menu on screen tells which call made it.
    entries.push_back(ContextMenuEntry::message(OptionFace::owned("Click " + std::to_string(made)),
                                                std::make_unique<Named>("chosen")));
    return entries;
  });
  Harness h;
  h.push_layer(single([make] { return open_contextual_popover_on_click(make).with_id("menu"); }));
  h.settle();
  // Forces three more builds of the button; a function called while building would raise the count
  // above 0.
  for (int i = 0; i < 3; ++i) {
    h.rebuild_all();
    h.frame();
  }
  EXPECT_EQ(made, 0);

  ASSERT_TRUE(h.tap_on("menu"));
  h.settle();
  EXPECT_EQ(made, 1);
  ASSERT_EQ(menu_column(h).children.size(), 1u);
  EXPECT_EQ(first_text(menu_column(h).children[0]), "Click 1");
  const core::NodeLayout& entry = menu_column(h).children[0].layout;
  h.now += std::chrono::seconds(1);
  h.tap((entry.absolute.x + 4 * core::kLuPixel) / 256.0f, (entry.absolute.y + 4 * core::kLuPixel) / 256.0f);
  // The message arrives from an entry made at the click just as it does from a list held by the
  // button.
  EXPECT_EQ(names(h.take_queued()), (std::vector<std::string>{"chosen"}));
  h.settle();
  EXPECT_EQ(h.layer("contextual"), nullptr);

  h.now += std::chrono::seconds(1);
  ASSERT_TRUE(h.tap_on("menu"));
  h.settle();
  // Exactly one more than before: neither choosing the entry nor closing the menu called the
  // function, and the second click did not reuse the first menu.
  EXPECT_EQ(made, 2);
  EXPECT_EQ(first_text(menu_column(h).children.at(0)), "Click 2");
}

TEST(ContextualPopover, CopiesOfEntriesOwnTheirMessagesAndKeepTheLabelKind) {
  const std::vector<ContextMenuEntry> entries = three_entries();
  const std::vector<ContextMenuEntry> copies = ContextMenuEntry::clone_list(entries);
  // Ends the test on a wrong length, since the loop indexes both lists.
  ASSERT_EQ(copies.size(), 3u);
  // The separator is compared as well, label included, so copying must preserve entries that show
  // no text.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(copies[i].kind(), entries[i].kind());
    EXPECT_EQ(copies[i].label().kind(), entries[i].label().kind());
    EXPECT_EQ(copies[i].label().text(), entries[i].label().text());
  }
  // A static label still refers to the same text; an owned one has its own.
  EXPECT_EQ(copies[0].label().text().data(), entries[0].label().text().data());
  EXPECT_NE(copies[2].label().text().data(), entries[2].label().text().data());
}

}  // namespace
}  // namespace toolkit::widget
