// The shared selector popovers as other panels open them: the domain
// selector without "Clear" (the layer inspector's), the list frame that
// scrolls instead of growing, and roots that find no core state.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/state/editor/editor_action.hpp"
#include "toolkit/core/layer.hpp"
#include "toolkit/widget/element/button.hpp"
#include "ui/partials/labels.hpp"
#include "ui/partials/selector_popovers.hpp"
#include "ui/tests/panel_test_support.hpp"

namespace ui {
namespace {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;
using testing::texts_of;

// A panel of one button that opens what `open` returns.
tk::Node opener(tk::EventResponse response) {
  return tw::Button::with_label("open", std::move(response)).with_id("opener").with_grow(false, false);
}

class SelectorPopovers : public testing::PanelTest {
 protected:
  SelectorPopovers()
      : PanelTest([this](const core::state::State&) {
          return tk::Node::create(1).with_child(opener(open ? open() : tk::EventResponse{}));
        }) {}
  std::vector<std::string> popover_texts(std::string_view name) {
    tk::Layer* layer = h.layer(name);
    return layer && layer->root ? texts_of(&*layer->root) : std::vector<std::string>{};
  }
  std::function<tk::EventResponse()> open;
};

// Opened with a select callback only, the domain selector lists the domains,
// the mask first as domain 0, and no "Clear"; the callback's response is
// what a row posts.
TEST_F(SelectorPopovers, TheDomainSelectorWithoutClearListsTheDomains) {
  state->model.domains.custom.push_back(
      core::model::Domain::make("Height", core::model::CanvasFormat::FloatColor, core::model::DomainUsage::Bump));
  open = [] {
    return partials::open_domain_selector_popover(partials::index_choice([](std::uint64_t d) {
      return tk::EventResponse::message(editor::box_editor_action(editor::SetDisplayColorOverride{d}));
    }));
  };
  click("opener");
  EXPECT_EQ(popover_texts("domain_selector"),
            (std::vector<std::string>{"Mask", "Channel (8 bits)", "Height", "Color (32 bits)"}));
  ASSERT_TRUE(tap_text("Mask"));
  auto posted_list = posted();
  ASSERT_EQ(posted_list.size(), 1u);
  const editor::EditorAction* a = editor::editor_action_of(*posted_list[0]);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->get_if<editor::SetDisplayColorOverride>(), nullptr);
  EXPECT_TRUE(closed("domain_selector"));
}

// More rows than fit scroll inside the 300 x 400 frame.
TEST_F(SelectorPopovers, ListsScrollInsideTheirFrame) {
  for (int i = 0; i < 40; ++i) {
    core::model::TextureSet set;
    set.name = "Set " + std::to_string(i);
    state->model.texture_sets.push_back(std::move(set));
  }
  open = [] { return partials::open_texture_set_selector(partials::index_choice([](std::uint64_t) { return tk::EventResponse{}; })); };
  click("opener");
  tk::Layer* layer = h.layer("texture_set_selector");
  ASSERT_NE(layer, nullptr);
  ASSERT_TRUE(layer->root && !layer->root->children.empty());
  const tk::Node& frame = layer->root->children[0];
  EXPECT_EQ(testing::size_of(frame), (std::pair<int, int>{300, 400}));
  EXPECT_EQ(popover_texts("texture_set_selector").size(), 80u);
}

TEST(SelectorPopoversWithoutState, RootsBuildNothing) {
  toolkit::testing::Harness h;
  h.push_layer(tk::Layer("domain_selector", std::make_unique<partials::DomainSelectorRoot>(
                                                partials::index_choice([](std::uint64_t) { return tk::EventResponse{}; }),
                                                nullptr)));
  h.push_layer(tk::Layer("texture_set_selector", std::make_unique<partials::TextureSetSelectorRoot>(
                                                     partials::index_choice([](std::uint64_t) { return tk::EventResponse{}; }))));
  h.settle();
  for (const char* name : {"domain_selector", "texture_set_selector"}) {
    tk::Layer* layer = h.layer(name);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->root.has_value());
    EXPECT_TRUE(layer->root->children.empty()) << name;
  }
  EXPECT_TRUE(h.take_queued().empty());
}

}  // namespace
}  // namespace ui
