#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

#include "mathlib/vec.hpp"

namespace core::state::tool {
/// The copy of the active tool's settings a stroke works on (defined by the
/// tools, `core/state/tool/tool_step_snapshot.hpp`).
struct ToolStepSnapshot;
}  // namespace core::state::tool

// The editor's one interaction slot: idle, a running modal interaction (an
// edit of one value by pointer movement or by the inspector's drag steps,
// without history) or a running tool stroke. The core state keeps the slot's
// byte and its record side by side in `EditorState`; the record of a modal
// and the record of a stroke share one storage. Written by the modal actions
// and the interaction operation; read by the viewport update and the tool
// cursors. Main thread.
namespace core::state::modal {

/// The slot's byte. While it is not `Idle` the dispatcher refuses most
/// actions. Stable numbers.
enum class InteractionState : std::uint8_t {
  PointerModal = 0,  // a modal interaction driven by the pointer
  TweakModal = 1,    // a modal interaction driven by tweak steps
  ToolStroke = 2,    // a tool stroke
  Idle = 255,
};

/// What a modal interaction edits. Stable numbers.
enum class ModalKind : std::uint8_t {
  Radius = 0,                 // the brush radius of the pressed panel's kind
  Flow = 1,                   // the brush flow
  StencilPosition = 2,        // the panel's stencil offset
  StencilRotation = 3,        // the panel's stencil rotation and scale
  SurfaceActivateFocus = 4,   // selects the surface under the start position
  ReferenceBoardSampler = 5,  // samples the reference board into the paint colour
};

/// The kind's name, as the start of a modal writes it: "Radius", "Flow",
/// "StencilPosition", "StencilRotation", "SurfaceActivateFocus",
/// "ReferenceBoardSampler"; empty for a byte outside the enumeration.
constexpr std::string_view modal_kind_name(ModalKind kind) {
  switch (kind) {
    case ModalKind::Radius: return "Radius";
    case ModalKind::Flow: return "Flow";
    case ModalKind::StencilPosition: return "StencilPosition";
    case ModalKind::StencilRotation: return "StencilRotation";
    case ModalKind::SurfaceActivateFocus: return "SurfaceActivateFocus";
    case ModalKind::ReferenceBoardSampler: return "ReferenceBoardSampler";
  }
  return {};
}

/// Who moves a modal: the pointer (a key's `BeginModal` or a press in a
/// viewport) or the inspector's tweak steps (`BeginModalAtCenter`). The
/// value equals the slot's byte while the modal runs.
enum class ModalDriver : std::uint8_t { Pointer = 0, Tweak = 1 };

/// Where a pointer sample fell: its position in viewport pixels (of the
/// panel's render size), the panel and the sample's 32-bit value (copied,
/// not interpreted).
struct PointerAnchor {
  mathlib::Vec2 position;
  std::size_t panel = 0;
  std::uint32_t value = 0;

  friend bool operator==(const PointerAnchor&, const PointerAnchor&) = default;
};

/// The record of a running modal: the panel it works in, where it started
/// and where the pointer (or the virtual tweak position) is now, and the
/// values it edits as they were at the start, so that every update sets
/// them from the start values and the distance moved.
struct ModalRuntime {
  std::size_t panel = 0;
  /// Viewport pixels.
  mathlib::Vec2 start_position;
  mathlib::Vec2 current_position;
  /// RGBA of the colour domain's primary paint colour at the start; zero
  /// without a colour domain.
  mathlib::Vec4 start_color;
  mathlib::Vec2 start_stencil_offset;
  float start_stencil_rotation = 0.0f;
  float start_stencil_scale = 0.0f;
  /// The radius of the slot `interaction_content` selects.
  float start_radius = 0.0f;
  float start_flow = 0.0f;
  /// False at the start; set before every update caused by movement or a
  /// tweak step.
  bool moved = false;
  ModalKind kind = ModalKind::Radius;
  ModalDriver driver = ModalDriver::Pointer;
};

/// The record of a running tool stroke. The panel, texture set and layer
/// are those of the press and stay for the whole stroke.
struct ToolStroke {
  /// None at the press, then the latest sample (with the stroke's panel).
  std::optional<PointerAnchor> last_sample;
  /// The copy of the tool's settings taken at the press, and what the tool
  /// keeps over the stroke (its worker, its undo recording). Owned by the
  /// stroke alone; releasing it ends the tool's work (a running worker is
  /// joined). Shared only so that this header needs no tool header.
  std::shared_ptr<core::state::tool::ToolStepSnapshot> snapshot;
  std::size_t panel = 0;
  std::uint64_t texture_set = 0;
  std::uint64_t layer = 0;
  /// The phase byte of the press sample (kept, not read).
  std::uint8_t press_phase = 0;
};

/// The slot's record: nothing, a modal's or a stroke's.
using InteractionRecord = std::variant<std::monostate, ModalRuntime, ToolStroke>;

}  // namespace core::state::modal
