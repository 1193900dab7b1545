#pragma once

#include <expected>
#include <vector>

#include "core/model/domain.hpp"
#include "core/model/export_profile.hpp"
#include "core/model/layer/canvas.hpp"
#include "core/model/layout.hpp"
#include "core/model/mesh_surface.hpp"
#include "core/model/references.hpp"
#include "core/model/texture_set.hpp"

namespace core::model {

/// Everything a document holds. Fields in stored order. Main thread.
struct Model {
  DomainContainer domains;
  std::vector<TextureSet> texture_sets;
  SurfaceContainer surfaces;
  PanelLayout layout;
  ReferencesContainer references;
  ExportProfile export_profile;

  /// The model of a new document: the mask domain alone, no texture sets, no
  /// surfaces, one new panel (Single, Horizontal, 0.5), no references, an
  /// empty export profile.
  static Model make_empty();

  friend bool operator==(const Model&, const Model&) = default;
};

/// The saved unit. Its one stored field is `model`; the document's undo
/// history joins it when the history is built.
struct Document {
  Model model;

  /// A new, empty document.
  static Document make_empty() { return Document{Model::make_empty()}; }

  friend bool operator==(const Document&, const Document&) = default;
};

/// Brings every layer of every texture set in line with `model.domains`
/// (`CanvasLayer::match_domains`: one storage per domain, canvases in their
/// domain's pixel kind), then marks all display tiles of each texture set,
/// changed or not. Domain operations call it after changing the domain list.
/// A layer whose conversion cannot allocate is left as it was; the others
/// are still matched, and the first error is returned. Main thread.
std::expected<void, layer::CanvasError> sync_layer_domain_storages(Model& model);

}  // namespace core::model
