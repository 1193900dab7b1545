#pragma once

// The interface over a real core state in the headless harness: the two
// layers of the program ("ui" and "Document Controller Layer") over a state
// started in the test's folders.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state/testing/state_testing.hpp"
#include "toolkit/core/platform_input_state.hpp"
#include "toolkit/testing/harness.hpp"
#include "ui/entry/document_dialogs.hpp"
#include "ui/entry/root_view.hpp"

namespace ui::testing {

namespace tk = toolkit::core;

/// True when `node` or one of its descendants has the id `id`.
inline bool contains(const tk::Node& node, std::string_view id) {
  if (node.id_hash == tk::Node().with_id(id).id_hash) return true;
  for (const tk::Node& child : node.children)
    if (contains(child, id)) return true;
  return false;
}

/// How many nodes of `node`'s subtree (itself included) have the id `id`.
inline int count_ids(const tk::Node& node, std::string_view id) {
  int n = node.id_hash == tk::Node().with_id(id).id_hash ? 1 : 0;
  for (const tk::Node& child : node.children) n += count_ids(child, id);
  return n;
}

/// The centre of a laid-out node, logical pixels in window coordinates.
inline std::pair<float, float> centre(const tk::Node& node) {
  const float x = (node.layout.absolute.x + node.layout.size.x / 2) / static_cast<float>(tk::kLuPixel);
  const float y = (node.layout.absolute.y + node.layout.size.y / 2) / static_cast<float>(tk::kLuPixel);
  return {x, y};
}

/// Width and height of a laid-out node, logical pixels.
inline std::pair<int, int> size_of(const tk::Node& node) {
  return {node.layout.size.x / tk::kLuPixel, node.layout.size.y / tk::kLuPixel};
}

class InterfaceTest : public core::state::testing::StateTest {
 protected:
  InterfaceTest() : state(start()), h(options()) {
    // The held keys the camera navigation reads, as the window's back end
    // installs them.
    tk::PlatformInputState::install(std::make_shared<tk::PlatformInputState>());
    h.push_layer(entry::ui_layer());
    h.push_layer(entry::document_controller_layer());
  }
  ~InterfaceTest() override { tk::PlatformInputState::install(nullptr); }

  /// Frames that build, lay out and paint what the state shows now (every
  /// layer rebuilt, as after a message that ends an edit).
  void show() {
    h.rebuild_all();
    h.settle();
  }
  /// The messages the interface posted since the last look, handed to the
  /// core state as the frame does.
  void deliver() {
    for (auto& m : h.take_queued()) state->handle_message(*m, {});
  }

  std::unique_ptr<core::state::State> state;
  toolkit::testing::Harness h;

 private:
  toolkit::testing::HarnessOptions options() {
    toolkit::testing::HarnessOptions o;
    o.window = std::pair{1280, 800};
    o.app_state = state.get();
    return o;
  }
};

}  // namespace ui::testing
