#pragma once

#include <memory>
#include <optional>

#include "core/state/tool/asset_slots.hpp"

namespace core::state::tool {
struct ToolOptions;
class ToolPreset;
}  // namespace core::state::tool

// Whether the active tool lays a stencil image over the viewport: the
// viewport update then draws the stencil overlay over the panel, and the
// status bar and the shortcut panel show their stencil controls. The one
// rule every one of them asks; it reads the tool's options only. Main thread.
namespace core::state::viewport {

/// The tool image the viewport lays over the panel for a tool with
/// `options` (the caller holds the tool's lock), or none. Two tests:
/// - the stencil test: `use_stencil` of the influence limits is on and the
///   stencil slot names an image;
/// - the colour test: the paint colour source is `Stencil` and the colour
///   image slot names an image.
/// Paint brush, eraser, stamp and decal: the stencil test, else the colour
/// test; when both pass, the colour image (the picture the stroke paints
/// through the stencil) is the one shown. Smooth and smudge brushes,
/// gradient, shape clip, filter and fill: the stencil test alone (their
/// colour source never makes an overlay). Pixel pencil, sampler, triangle
/// selection, symmetry origin and partial visibility: never.
std::optional<tool::AssetSlotKind> stencil_overlay_image(const tool::ToolOptions& options);

/// Whether a tool with `options` lays a stencil over the viewport
/// (`stencil_overlay_image` names an image); the caller holds the lock.
bool stencil_overlay_active(const tool::ToolOptions& options);

/// The answer for the active tool `tool` as the interface asks it each
/// frame: read under the tool's read lock taken without waiting, so a tool
/// held for writing answers false for this frame; false without a tool.
bool stencil_overlay_active(const std::shared_ptr<tool::ToolPreset>& tool);

}  // namespace core::state::viewport
