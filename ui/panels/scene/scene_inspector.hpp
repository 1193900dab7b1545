#pragma once

#include "core/state/state.hpp"
#include "toolkit/core/node.hpp"

// The inspector's Scene tab. Main thread.
namespace ui::panels::scene {

/// The scene page: the tab strip (Surfaces, Texture Sets, References; a
/// choice posts `SetSceneInspectorTab`) over the selected tab's content.
/// Surfaces: "Import Mesh Surface", the partial-visibility warning with Show
/// All while a surface is hidden, the surface entries. Texture Sets: "New
/// Texture Set" over the texture set entries, then "New Domain" over the
/// domain entries. References: "Import Reference Image" over the reference
/// image entries. The imports ask for one file in the open-file dialog.
toolkit::core::Node build_scene_inspector(const core::state::State& state);

}  // namespace ui::panels::scene
