/*
 * Gives a scene node a themed background by adding a paint callback to it; the three public
 * functions share one helper and differ only in the style variant.
 */
#include "ui/panels/scene/scene_decorations.hpp"

#include <memory>

#include "toolkit/core/theme.hpp"
#include "toolkit/widget/element/node_background.hpp"

namespace ui::panels::scene {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;

namespace {

void add(const core::state::State& state, tk::Node& node, std::uint8_t variant) {
  const auto theme = state.theme();
  // Both the theme and the fallback are kept as locals because th refers to one of them until the
  // style is read.
  const tk::Theme fallback = tk::Theme::dark();
  const tk::Theme& th = theme ? *theme : fallback;
  // Appended, so callbacks already on the node stay.
  node.paint_callbacks.push_back(std::make_unique<tw::NodeBackground>(th.style({4, variant, {}}, tk::kNormal)));
}

}  // namespace

void add_selection_highlight(const core::state::State& state, tk::Node& node) { add(state, node, 2); }
void add_hidden_background(const core::state::State& state, tk::Node& node) { add(state, node, 3); }
void add_outline(const core::state::State& state, tk::Node& node) { add(state, node, 1); }

}  // namespace ui::panels::scene
