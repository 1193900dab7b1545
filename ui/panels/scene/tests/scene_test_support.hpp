#pragma once

// The scene inspector over a real core state: surfaces, texture sets and
// reference images made by code, lookups scoped to one entry, and the editor
// actions a click posted.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/surface/runtime.hpp"
#include "core/state/editor/editor_action.hpp"
#include "ui/panels/scene/scene_inspector.hpp"
#include "ui/tests/panel_test_support.hpp"

namespace ui::testing {

namespace model = core::model;
namespace editor = core::state::editor;

/// A one-triangle-fan surface whose mesh has `indices` indices (all naming
/// one of three points), named `name`.
inline model::MeshSurface surface_of(std::size_t indices, std::string name = {}) {
  model::TriangleMesh mesh;
  mesh.positions = model::SharedArray<mathlib::Vec3>(std::vector<mathlib::Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  std::vector<std::uint32_t> idx(indices);
  for (std::size_t i = 0; i < indices; ++i) idx[i] = static_cast<std::uint32_t>(i % 3);
  mesh.indices = model::SharedArray<std::uint32_t>(std::move(idx));
  model::MeshSurface s = model::surface::make_surface(std::move(mesh));
  s.name = std::move(name);
  return s;
}

/// The first node with id `id` in `node`'s subtree, pre-order.
inline const tk::Node* find_in(const tk::Node& node, std::string_view id) {
  if (node.id_hash == tk::Node().with_id(id).id_hash) return &node;
  for (const tk::Node& c : node.children)
    if (const tk::Node* f = find_in(c, id)) return f;
  return nullptr;
}

/// The editor actions among `messages`, in order.
inline std::vector<editor::EditorAction> actions_of(const tk::MessageList& messages) {
  std::vector<editor::EditorAction> out;
  for (const auto& m : messages)
    if (const editor::EditorAction* a = editor::editor_action_of(*m)) out.push_back(*a);
  return out;
}

class SceneTest : public PanelTest {
 protected:
  explicit SceneTest(std::pair<int, int> window = {900, 800})
      : PanelTest([](const core::state::State& s) { return ui::panels::scene::build_scene_inspector(s); }, window) {
    state->model.surfaces.surfaces.clear();
    state->model.surfaces.active_surface_idx.reset();
    state->model.texture_sets.clear();
    state->model.references.images.clear();
    state->model.domains.custom.clear();
  }
  void tab(std::uint8_t t) { state->editor.scene_inspector_tab = t; }
  std::vector<model::MeshSurface>& surfaces() { return state->model.surfaces.surfaces; }
  /// Decides which surfaces count as shown, as the editor does after an action.
  void resolve() { model::surface::resolve_effective_visibility(state->model.surfaces); }

  /// Taps node `id` inside the node `scope` (both found now); false when either is missing.
  bool tap_in(std::string_view scope, std::string_view id) {
    show();
    const tk::Node* s = h.find(scope);
    const tk::Node* n = s ? find_in(*s, id) : nullptr;
    if (!n) return false;
    const auto [x, y] = centre(*n);
    h.tap(x, y);
    return true;
  }
  /// Opens the menu `menu` inside `scope` and chooses the entry `label`.
  bool choose(std::string_view scope, std::string_view menu, std::string_view label) {
    if (!tap_in(scope, menu)) return false;
    h.settle();
    if (!h.layer("contextual")) return false;
    return tap_text(label);
  }
  /// The one editor action posted since the last look, else none.
  std::optional<editor::EditorAction> one_action() {
    auto list = actions_of(posted());
    if (list.size() != 1) return std::nullopt;
    return list[0];
  }
};

}  // namespace ui::testing
