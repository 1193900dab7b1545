#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/core/node.hpp"

namespace core::state {
class State;
}

// The inspector's Layer tab: the layer stack of the texture set of the
// active surface (surface 0 when none is active). Top: the active layer's
// name, opacity, blend mode and alpha lock over its domain storages
// (domain_storage.hpp). Bottom: New Canvas and New Fill over the sortable
// list of layers, the bottom of the stack (layer 0) first; a row activates
// its layer, shows or hides it, drags it elsewhere in the stack and opens its
// menu (rename, duplicate, merge down, collapse all below, masks, image
// import and export, resolution, delete). Rebuilt from the core state every
// frame; every control posts an editor action. Main thread.
namespace ui::panels::layer {

/// The tab's content, id "layer_inspector": "No Texture Set" when the surface
/// has no texture set (or there is no surface), "Invalid Texture Set" when
/// its index names none, else the stack as above.
toolkit::core::Node build_layer_inspector(const core::state::State& state);

/// One row per layer of texture set `texture_set`, layer index order; none
/// when the set does not exist. A row's id is `layer_row_id`.
std::vector<toolkit::core::Node> layer_rows(const core::state::State& state, std::uint64_t texture_set);

/// "<texture set>_<layer>_<serial>": the id of a layer's row, its sort handle
/// and its button; the layer's serial keeps a row's toolkit state with its
/// layer while layers are added, removed or moved.
std::string layer_row_id(std::uint64_t texture_set, std::uint64_t layer, std::uint64_t serial);

}  // namespace ui::panels::layer
