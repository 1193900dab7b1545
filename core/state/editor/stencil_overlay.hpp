#pragma once

#include "core/state/editor/editor_action.hpp"

namespace core::state::tool {
class AssetSlots;
struct SurfaceInfluenceProvider;
struct SurfacePaintKernel;
}  // namespace core::state::tool

// Whether the active tool lays a stencil image over the viewport: the
// viewport update then draws the stencil overlay, and the status bar shows
// its stencil section. Reads the tool's state only; main thread, under the
// tool's read lock.
namespace core::state::editor {

/// The parts of a tool's state the question reads, borrowed; null for a
/// part the tool does not have.
struct StencilToolState {
  /// The influence limits (`use_stencil`).
  const core::state::tool::SurfaceInfluenceProvider* influence = nullptr;
  /// The paint settings (`paint_color_source`).
  const core::state::tool::SurfacePaintKernel* paint = nullptr;
  /// The asset slots (stencil and colour image).
  const core::state::tool::AssetSlots* slots = nullptr;
};

/// Whether a tool of `kind` with `state` shows a stencil:
/// - the stencil test: `use_stencil` is on and the stencil slot names an
///   image;
/// - the colour test: the paint colour source is `Stencil` and the colour
///   image slot names an image.
/// Paint brush, eraser, stamp and decal: the stencil test, else the colour
/// test. Smooth and smudge brushes, gradient, shape clip, filter and fill:
/// the stencil test. Pixel pencil, sampler, triangle selection, symmetry
/// origin and partial visibility: never.
bool stencil_overlay_active(ToolKind kind, const StencilToolState& state);

}  // namespace core::state::editor
