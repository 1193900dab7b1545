#pragma once

// The export panels over a small document: the mask, a colour domain
// "Color", a one-channel domain "Rough"; a texture set "Body" of 64 x 32
// with two layers, "Base" (64 x 32) and "Detail" (16 x 8).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/state/editor/editor_action.hpp"
#include "ui/tests/panel_test_support.hpp"

namespace ui::export_test {

namespace tk = toolkit::core;
namespace editor = core::state::editor;
using core::model::CanvasFormat;
using core::model::DomainUsage;
using core::model::ExportTexture;

/// The editor action a message holds, or null.
inline const editor::EditorAction* action_of(const tk::Message& m) { return editor::editor_action_of(m); }

/// The one editor action of `list` as a `T`, failing the test otherwise.
template <class T>
T only_action(const tk::MessageList& list) {
  EXPECT_EQ(list.size(), 1u);
  if (list.size() != 1) return T{};
  const editor::EditorAction* a = action_of(*list[0]);
  const T* p = a ? a->get_if<T>() : nullptr;
  EXPECT_NE(p, nullptr) << "not the expected action";
  return p ? *p : T{};
}

inline core::model::layer::CanvasLayer layer_named(std::string name, std::int32_t w, std::int32_t h) {
  core::model::layer::CanvasLayer l;
  l.name = std::move(name);
  l.resolution = {w, h};
  return l;
}

/// Fills `state`'s model with the document described above.
inline void small_document(core::state::State& state) {
  auto& model = state.model;
  model.domains.custom.push_back(core::model::Domain::make("Color", CanvasFormat::ByteColor, DomainUsage::Color));
  model.domains.custom.push_back(core::model::Domain::make("Rough", CanvasFormat::ByteChannel, DomainUsage::Roughness));
  core::model::TextureSet set;
  set.name = "Body";
  set.reference_resolution = {64, 32};
  set.layers.push_back(layer_named("Base", 64, 32));
  set.layers.push_back(layer_named("Detail", 16, 8));
  model.texture_sets.push_back(std::move(set));
}

/// An export texture named `name`, active or not.
inline ExportTexture texture_named(std::string name, bool active) {
  ExportTexture t;
  t.name_format = core::model::SharedText(name);
  t.active.overwrite(active);
  return t;
}

}  // namespace ui::export_test
