#pragma once

#include <cstdint>
#include <optional>

#include "core/model/layout.hpp"
#include "core/render/frame_data.hpp"

namespace gfx {
class Device;
class Queue;
}  // namespace gfx

// A panel's frame uniforms: the 400-byte `FrameData` the scene, UV and
// reference-board programs read at group 0, from the panel's runtime
// viewport (render size, render camera, display scale), its settings for
// what it shows and the selected tool. Main thread, during the frame's
// drawing.
namespace core::state::viewport {

struct Viewport;

/// The tool kinds that change what the frame uniforms ask the programs to
/// overlay (the editor's `ToolKind` numbers).
inline constexpr std::uint8_t kTriangleSelectionTool = 11;
inline constexpr std::uint8_t kSymmetryOriginTool = 12;
inline constexpr std::uint8_t kPartialVisibilityTool = 13;

/// What the frame uniforms depend on besides the viewport and the panel.
struct FrameUniformInputs {
  /// The selected tool's kind (the editor's `ToolKind` number); none without
  /// a selected tool.
  std::optional<std::uint8_t> selected_tool;
  /// The theme is light (for the System theme: the system's is light).
  bool light_theme = false;
};

/// The frame data of `panel` drawn into `viewport`: the render camera's
/// view and reversed-depth projection (aspect render width / height, 1 for a
/// height of 0) with their inverses, the render size and its inverse, the
/// camera's position and planes, the display scale (1 when not positive),
/// and the settings of the panel's content. `overlays` is 0 without a tool,
/// 4 for the symmetry origin, 1 for triangle selection, 0 for partial
/// visibility, 2 otherwise; triangle selection and partial visibility raise
/// the 3D wireframe opacity to at least 1. Pure.
render::FrameData make_frame_data(const Viewport& viewport, const model::Panel& panel, const FrameUniformInputs& inputs);

/// Writes `make_frame_data` into the viewport's uniform buffer (making the
/// resources on first use) and keeps a copy there. A uniform slot borrowed
/// elsewhere prints "Failed to borrow uniform resources" on standard error
/// and uploads nothing this frame.
void update_viewport_texture_uniforms(Viewport& viewport, const model::Panel& panel, const FrameUniformInputs& inputs,
                                      const gfx::Device& device, const gfx::Queue& queue);

}  // namespace core::state::viewport
