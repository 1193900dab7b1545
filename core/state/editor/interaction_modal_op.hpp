#pragma once

#include <cstddef>
#include <optional>

#include "core/state/editor/editor_action.hpp"
#include "core/state/editor/editor_context.hpp"
#include "core/state/modal/interaction.hpp"
#include "mathlib/vec.hpp"

// The editor's interaction slot at work: the modal interactions (continuous
// edits of the brush radius, the flow, the stencil's place, rotation and
// scale, the surface under the pointer and the colour under the reference
// board, none of them recorded in the history), the viewport interaction
// operation that hands every pointer sample of a viewport panel to the
// panel's camera, a modal or the active tool, and the camera navigation
// actions. Main thread, inside the dispatcher; the viewports are reached
// through the host.
//
// Sections: modal actions; modal start and update; the viewport
// interaction; ending a stroke; camera navigation.
namespace core::state::editor {

// ---------------------------------------------------------------------------
// Modal actions

/// `BeginModal`: arms `kind`. When it differs from the kind armed before,
/// the settings say "OnShortcutPress" and a pointer sample is known, the
/// modal starts at once at that sample's position in its panel, driven by
/// the pointer; otherwise the next press in a viewport starts it.
void begin_modal(EditorContext& ctx, ModalKind kind);

/// `CancelModal`: with "OnShortcutPress" a running modal ends (its values
/// stay); the armed kind is cleared in every case. A tool stroke goes on.
void cancel_modal(EditorContext& ctx);

/// `BeginModalAtCenter`: arms `kind`; when a pointer sample is known and its
/// panel has a viewport, the modal starts at that viewport's centre, driven
/// by tweak steps.
void begin_modal_at_center(EditorContext& ctx, ModalKind kind);

/// `TweakDrag`: only while a tweak-driven modal runs: the virtual position
/// becomes the start position plus (`delta`, `delta`) (a distance from the
/// start, not an increment) and the modal is updated.
void tweak_drag(EditorContext& ctx, float delta);

/// `EndTweak`: a running modal ends (its values stay); the armed kind is
/// cleared. A tool stroke goes on.
void end_tweak(EditorContext& ctx);

// ---------------------------------------------------------------------------
// Modal start and update

/// Starts a modal of `kind` at (`x`, `y`) in panel `panel`: records the
/// start values (the colour domain's primary paint colour, the viewport's
/// stencil, the radius of the `interaction_content` slot, the flow),
/// releases a running stroke's snapshot, fills the slot, writes "Start modal
/// runtime: " and the kind's name, and updates the modal once. False, with
/// nothing changed, when the panel has no viewport.
bool start_modal(EditorContext& ctx, std::size_t panel, float x, float y, ModalKind kind, modal::ModalDriver driver);

/// Applies `record` (a copy of the running modal's) to the state: the
/// radius, the flow (200 pixels of drag cover the whole range), the
/// stencil's offset, or its rotation and scale (never below 1), the surface
/// under the start position (once, in a 3D panel), or the reference board's
/// colour under the position into the colour domain's primary paint colour.
void update_modal(EditorContext& ctx, const ModalRuntime& record);

/// The radius a `Radius` modal sets: the start radius turned into pixels at
/// the depth of the surface point under the start position (the world
/// origin where there is none), grown by the drag distance and turned back;
/// at least 1e-4. None when the panel has no viewport.
std::optional<float> radius_from_drag(const EditorContext& ctx, const ModalRuntime& record);

/// The colour of the topmost visible reference image under pixel (`x`, `y`)
/// of panel `panel`'s board, its bytes divided by 255; none without a
/// viewport or an image there.
std::optional<mathlib::Vec4> sample_reference_board(const EditorContext& ctx, std::size_t panel, float x, float y);

// ---------------------------------------------------------------------------
// The viewport interaction

/// `ViewportPointer`: one pointer sample of panel `panel`, in this order:
/// the panel's camera claims it (then nothing else happens); the anchors
/// `last_pointer` (and for hover and release `last_hover_pointer`) follow
/// it; a press while the slot is idle starts the reference board's sampler,
/// the armed modal or a tool stroke; a running stroke steps through the tool
/// controller (a finished step's undo step is pushed and the stroke ends); a
/// pointer-driven modal follows the sample and, with "OnPoinerDown", ends at
/// the release. A panel index past the panels does nothing.
void run_viewport_interaction(EditorContext& ctx, std::size_t panel, const PointerSample& sample, GpuAccess& gpu);

// ---------------------------------------------------------------------------
// Ending a stroke

/// Ends a running tool stroke before something replaces or removes the
/// canvases it paints (undo, redo, a layer's or a texture set's removal, a
/// document put in place): the tool's gesture is finished at the stroke's
/// last position as if the pointer were released there, its undo step (if
/// any) is pushed so the paint already made stays undoable, the tool's
/// worker is joined and the slot becomes idle. When the stroke's targets
/// are already gone it ends without a step. Nothing without a stroke.
void finish_tool_stroke(EditorContext& ctx);

// ---------------------------------------------------------------------------
// Camera navigation

/// `ViewportCamera`: while the slot is idle, hands `event` to panel
/// `panel`'s camera controller, then brings every viewport's ray camera in
/// line with its panel's camera. Nothing while the slot is busy.
void apply_camera_input(EditorContext& ctx, std::size_t panel, const CameraInputEvent& event);

/// `ViewportCameraScroll`: while the slot is idle and for a panel showing
/// the 3D scene, applies the navigation widget's command to its camera
/// controller, then syncs every viewport's ray camera.
void apply_camera_widget_command(EditorContext& ctx, std::size_t panel, const CameraWidgetCommand& command);

/// `ViewportCameraKey`: while the slot is idle, hands the key event to every
/// panel's camera controller, syncs the ray cameras and renders the display
/// at once.
void apply_camera_key(EditorContext& ctx, const CameraInputEvent& event, GpuAccess& gpu);

}  // namespace core::state::editor
