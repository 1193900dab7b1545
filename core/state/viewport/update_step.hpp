#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/state/editor/editor_state.hpp"
#include "core/state/modal/interaction.hpp"
#include "core/state/tool/tool_state.hpp"
#include "mathlib/color/color.hpp"
#include "mathlib/vec.hpp"

namespace core::model {
struct Model;
}
namespace core::state::asset {
class AssetLibrary;
}

// The viewport update step: rebuilds one panel's overlay lists from empty
// for this frame: the feedback of a running modal interaction (the radius
// circles, the flow slider, the sampled-colour swatch), the brush stencil
// and the active tool's cursor (cursors.hpp). The panel's overlay and
// reference-board drawing objects call it while the interface prepares a
// frame, so it runs twice per panel and frame and builds the same lists
// both times. It changes nothing in the document: its only writes are the
// overlay lists and, for the symmetry-origin tool, a surface's highlighted
// mirror axis. It records no history and posts no message. Main thread.
namespace core::state::viewport {

struct CursorContext;
struct Viewport;

/// Everything the step reads (and the few parts it writes), borrowed for
/// one call. The core state fills it.
struct ViewportUpdateSources {
  model::Model& model;
  /// One per panel, same index.
  std::vector<Viewport>& viewports;
  /// The image cache of the tool frame.
  asset::AssetLibrary& assets;
  const editor::GlobalToolState& global_tool_state;
  /// The running modal's record while the interaction slot holds a modal
  /// (pointer or tweak driven); null otherwise.
  const modal::ModalRuntime* modal = nullptr;
  /// The running stroke's record (its latest sample and its copy of the
  /// tool) while the slot holds a tool stroke; null otherwise.
  const modal::ToolStroke* stroke = nullptr;
  /// The last hover or release sample.
  std::optional<editor::PointerAnchor> last_hover_pointer;
  /// The tool in use (it differs from the selected one while an override
  /// holds) and the user's choice; either may be missing.
  std::shared_ptr<tool::ToolPreset> active_tool;
  std::shared_ptr<tool::ToolPreset> selected_tool;
  /// The "modal_tweak_direction" setting is "Vertical": a flow drag is
  /// measured upwards rather than to the right.
  bool vertical_tweak = false;
  /// The radius a radius modal sets now (in the units of the panel's
  /// camera); none when it cannot say.
  std::function<std::optional<float>(const modal::ModalRuntime&)> radius_from_drag;
  /// The reference-board colour under viewport pixel (x, y) of `panel`.
  std::function<std::optional<mathlib::Vec4>(std::size_t panel, mathlib::Vec2 position)> sample_reference_board;
};

/// Rebuilds panel `panel`'s overlay lists:
/// 1. While a modal runs: its feedback, made for the modal's panel and
///    added only in the call for that panel; a call for any other panel
///    leaves that panel's lists empty. A feedback that cannot be made (no
///    value, no board colour, the cell in use), and the stencil and
///    surface-focus modals, which have none, go on as without a modal.
/// 2. Stops for a panel without a panel or viewport; empties the lists.
/// 3. The pointer and tool: during a stroke its latest sample and its
///    tool; otherwise the last hover sample and the active tool, whose read
///    lock must be free at once.
/// 4. Stops unless the pointer is over this panel and the active surface,
///    its texture set and that set's active layer all exist.
/// 5. Builds the call's tool frame. A reference board stops here.
/// 6. Takes the selected tool's read lock (at once or not at all), draws
///    the stencil when the tool shows one and no stroke runs, then the
///    tool's cursor.
/// Nothing is reported: whatever it cannot do is skipped. Never blocks.
void update_viewport(const ViewportUpdateSources& sources, std::size_t panel);

/// Adds the stencil image of the context's tool frame to the panel's image
/// list: only while hovering, with a stencil texture in the frame and the
/// overlay cell free. A quad of height h = the frame's stencil size and
/// width h x image width / image height, turned by the stencil rotation
/// (radians) about its centre, which lies at the panel's centre plus the
/// stencil offset; tinted white premultiplied by round(clamp(stencil
/// opacity, 0, 1) x 255).
void draw_stencil_overlay(const CursorContext& context);

}  // namespace core::state::viewport
