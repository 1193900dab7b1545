#pragma once

// One panel over a real core state in the headless harness: the layer "ui"
// holds only what the test builds from the state (in a window-sized column,
// so the panel's growing parts get their room), with the harness's fake
// platform answering file dialogs and the core state handling what the
// panel posts. Panels, their popovers and modals are found by id. A fixture
// that sets the state up first starts empty and shows its panel with
// `show_panel`.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/state/editor/editor_action.hpp"
#include "core/state/testing/state_testing.hpp"
#include "toolkit/testing/harness.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/property/property_change.hpp"
#include "ui/tests/ui_test_support.hpp"

namespace ui::testing {

namespace tk = toolkit::core;

/// The texts of the labels in `node`'s subtree, in pre-order.
inline void collect_texts(const tk::Node& node, std::vector<std::string>& out) {
  if (const auto* label = dynamic_cast<const toolkit::widget::Label*>(node.widget.get()); label && label->text)
    out.push_back(*label->text);
  for (const tk::Node& child : node.children) collect_texts(child, out);
}
inline std::vector<std::string> texts_of(const tk::Node* node) {
  std::vector<std::string> out;
  if (node) collect_texts(*node, out);
  return out;
}
/// True when a label of `node`'s subtree reads `text`.
inline bool has_text(const tk::Node* node, std::string_view text) {
  for (const std::string& t : texts_of(node))
    if (t == text) return true;
  return false;
}

/// The first node of `node`'s subtree (pre-order) whose label reads `text`.
inline const tk::Node* find_label(const tk::Node& node, std::string_view text) {
  if (const auto* label = dynamic_cast<const toolkit::widget::Label*>(node.widget.get());
      label && label->text && *label->text == text)
    return &node;
  for (const tk::Node& child : node.children)
    if (const tk::Node* f = find_label(child, text)) return f;
  return nullptr;
}

class PanelTest : public core::state::testing::StateTest {
 protected:
  using Builder = std::function<tk::Node(const core::state::State&)>;

  /// `build` makes the panel from the core state every frame.
  explicit PanelTest(Builder build, std::pair<int, int> window = {900, 800})
      : state(start()), h(options(window)), build_(std::move(build)) {
    // The held keys the camera navigation reads, as the window's back end
    // installs them: keys no panel takes reach the editor.
    tk::PlatformInputState::install(std::make_shared<tk::PlatformInputState>());
    state->editor.initial_setup.reset();
    h.push_layer(toolkit::testing::layer_of("ui", [this, window] {
      std::vector<tk::Node> out;
      if (!build_) return out;
      tk::Node holder = tk::Node::create(1).with_child(build_(*state).with_grow(true, true));
      const tk::LuPair size{window.first * tk::kLuPixel, window.second * tk::kLuPixel};
      holder.layout.min_override = size;
      holder.layout.preferred_override = size;
      out.push_back(std::move(holder));
      return out;
    }));
  }
  /// A tall window with nothing shown until `show_panel`.
  PanelTest() : PanelTest(nullptr, {1000, 1400}) {}
  ~PanelTest() override { tk::PlatformInputState::install(nullptr); }

  /// Shows the panel `build` makes from now on.
  void show_panel(Builder build) {
    build_ = std::move(build);
    show();
  }

  /// Frames that rebuild every layer from the state now and settle.
  void show() {
    h.rebuild_all();
    h.settle();
  }
  /// Hands what the interface posted to the core state, as the frame does.
  void deliver() {
    for (auto& m : posted()) state->handle_message(*m, {});
  }
  /// Shows the state, taps the node `id` and hands what it posted on.
  void click(std::string_view id) {
    show();
    ASSERT_TRUE(h.tap_on(id)) << "no node " << id;
    deliver();
    show();
  }
  /// The label reading `text`, topmost layer first; null when none.
  const tk::Node* find_text(std::string_view text) {
    const auto layers = h.app().layers();
    for (auto it = layers.rbegin(); it != layers.rend(); ++it)
      if (it->root)
        if (const tk::Node* f = find_label(*it->root, text)) return f;
    return nullptr;
  }
  /// Taps the label reading `text` (a menu entry, an option); false when none.
  bool tap_text(std::string_view text) {
    const tk::Node* label = find_text(text);
    if (!label) return false;
    const auto [x, y] = centre(*label);
    h.tap(x, y);
    return true;
  }
  /// The messages waiting, taken without handling them.
  tk::MessageList posted() {
    tk::MessageList out = std::move(held_);
    held_.clear();
    for (auto& m : h.take_queued()) out.push_back(std::move(m));
    return out;
  }
  /// True when the layer `name` is gone after the next frame (a click's
  /// layer requests are applied by the frame after it). What the click
  /// posted is held back from that frame for `posted` and `deliver`.
  bool closed(std::string_view name) {
    for (auto& m : h.take_queued()) held_.push_back(std::move(m));
    h.frame();
    return h.layer(name) == nullptr;
  }
  /// The editor actions among the messages waiting, taken.
  std::vector<core::state::editor::EditorAction> take_actions() {
    std::vector<core::state::editor::EditorAction> out;
    for (auto& m : posted())
      if (const auto* a = core::state::editor::editor_action_of(*m)) out.push_back(*a);
    return out;
  }
  /// The property changes among the messages waiting, taken.
  tk::MessageList take_changes() {
    tk::MessageList out;
    for (auto& m : posted())
      if (tk::message_cast<toolkit::widget::PropertyChange>(*m)) out.push_back(std::move(m));
    return out;
  }
  /// The notifications' texts, oldest first.
  std::vector<std::string> notices() {
    std::vector<std::string> out;
    for (const auto& n : state->notifications->snapshot()) out.push_back(n.message);
    return out;
  }

  std::unique_ptr<core::state::State> state;
  toolkit::testing::Harness h;

 private:
  toolkit::testing::HarnessOptions options(std::pair<int, int> window) {
    toolkit::testing::HarnessOptions o;
    o.window = window;
    o.app_state = state.get();
    return o;
  }
  Builder build_;
  tk::MessageList held_;
};

}  // namespace ui::testing
