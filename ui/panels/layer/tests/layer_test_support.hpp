#pragma once

// The layer inspector over a small document: the mask, a colour domain
// "Color" and a one-channel domain "Rough"; one surface showing texture set
// "Body" (64 x 32) of three layers, bottom first:
//   0 "Base"   64 x 32, no mask, Color a constant, Rough a constant of 0.5;
//   1 "Detail" 16 x 8, a constant mask, the other two Disabled (active);
//   2 ""       32 x 32, hidden, everything Disabled.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/state/editor/editor_action.hpp"
#include "ui/panels/layer/layer_inspector.hpp"
#include "ui/tests/panel_test_support.hpp"

namespace ui::layer_test {

namespace tk = toolkit::core;
namespace editor = core::state::editor;
using core::model::CanvasFormat;
using core::model::DomainUsage;
using core::model::layer::CanvasLayer;
using core::model::layer::DomainStorage;
using mathlib::color::Color;

/// The editor actions of `list` that are `T`s, in order.
template <class T>
std::vector<T> actions_of(const tk::MessageList& list) {
  std::vector<T> out;
  for (const auto& m : list)
    if (const editor::EditorAction* a = editor::editor_action_of(*m))
      if (const T* p = a->get_if<T>()) out.push_back(*p);
  return out;
}

/// The one editor action of `list`, which must be a `T`.
template <class T>
T only_action(const tk::MessageList& list) {
  EXPECT_EQ(list.size(), 1u);
  const auto found = actions_of<T>(list);
  EXPECT_EQ(found.size(), 1u) << "not the expected action";
  return found.empty() ? T{} : found.front();
}

inline CanvasLayer layer_of(std::string name, std::int32_t w, std::int32_t h, std::vector<DomainStorage> storages,
                            bool visible = true) {
  CanvasLayer l;
  l.name = std::move(name);
  l.resolution = {w, h};
  l.domain_storages = std::move(storages);
  l.visible = visible;
  return l;
}

class LayerInspectorTest : public testing::PanelTest {
 protected:
  LayerInspectorTest() : PanelTest(panels::layer::build_layer_inspector) { small_document(); }

  void small_document() {
    auto& model = state->model;
    model.domains.custom.push_back(core::model::Domain::make("Color", CanvasFormat::ByteColor, DomainUsage::Color));
    model.domains.custom.push_back(
        core::model::Domain::make("Rough", CanvasFormat::ByteChannel, DomainUsage::Roughness));
    core::model::TextureSet set;
    set.name = "Body";
    set.reference_resolution = {64, 32};
    set.layers.push_back(layer_of("Base", 64, 32,
                                  {DomainStorage::disabled(), DomainStorage::constant({0.2f, 0.4f, 0.6f, 1.0f}),
                                   DomainStorage::constant({0.5f, 0.5f, 0.5f, 1.0f})}));
    set.layers.push_back(layer_of("Detail", 16, 8,
                                  {DomainStorage::constant({1.0f, 1.0f, 1.0f, 1.0f}), DomainStorage::disabled(),
                                   DomainStorage::disabled()}));
    set.layers.push_back(layer_of("", 32, 32,
                                  {DomainStorage::disabled(), DomainStorage::disabled(), DomainStorage::disabled()},
                                  false));
    set.active_layer_idx = 1;
    model.texture_sets.push_back(std::move(set));
    model.surfaces.surfaces.push_back(core::model::MeshSurface::make(core::model::TriangleMesh{}));
    model.surfaces.surfaces.back().texture_set_idx = 0;
  }

  core::model::TextureSet& body() { return state->model.texture_sets.at(0); }

  /// The id of the row of layer `i` of the shown set.
  std::string row_id(std::uint64_t i) { return panels::layer::layer_row_id(0, i, body().layers.at(i).serial.value()); }

  /// The node `id` below the node `outer` (first in pre-order), or null.
  const tk::Node* inside(std::string_view outer, std::string_view id) {
    const tk::Node* root = h.find(outer);
    if (!root) return nullptr;
    for (const tk::Node& c : root->children)
      if (const tk::Node* f = find_in(c, tk::Node().with_id(id).id_hash)) return f;
    return nullptr;
  }
  /// Taps the node `id` inside the node `outer`; false when there is none.
  bool tap_inside(std::string_view outer, std::string_view id) {
    const tk::Node* n = inside(outer, id);
    if (!n) return false;
    const auto [x, y] = testing::centre(*n);
    h.tap(x, y);
    return true;
  }
  /// The labels of the open context menu, in order.
  std::vector<std::string> menu_texts() {
    const tk::Layer* menu = h.layer("contextual");
    if (!menu || !menu->root) return {};
    return testing::texts_of(&*menu->root);
  }

 private:
  static const tk::Node* find_in(const tk::Node& node, std::uint64_t hash) {
    if (node.id_hash == hash) return &node;
    for (const tk::Node& c : node.children)
      if (const tk::Node* f = find_in(c, hash)) return f;
    return nullptr;
  }
};

}  // namespace ui::layer_test
