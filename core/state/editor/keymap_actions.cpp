/*
 * Builds one editor action per call from the plain bytes, floats and flags a key binding supplies,
 * and returns it boxed to the caller. No method here touches editor state, so an action takes
 * effect only once its message is handled.
 */
#include "core/state/editor/keymap_actions.hpp"

#include "core/state/editor/editor_action.hpp"

namespace core::state::editor {

using toolkit::core::Message;

// `kind` must already be the numeric value of a `ModalKind`: the cast checks no range, and an
// unlisted byte would travel on inside the action.
std::unique_ptr<Message> KeymapActions::begin_modal(std::uint8_t kind) const {
  return box_editor_action(BeginModal{static_cast<ModalKind>(kind)});
}
std::unique_ptr<Message> KeymapActions::cancel_modal() const { return box_editor_action(CancelModal{}); }
std::unique_ptr<Message> KeymapActions::toggle_inspector(std::uint8_t page) const {
  return box_editor_action(ToggleInspector{static_cast<InspectorKind>(page)});
}
std::unique_ptr<Message> KeymapActions::override_tool(std::uint8_t tool) const {
  return box_editor_action(OverrideTool{static_cast<ToolOverride>(tool)});
}
// Carries no tool, so the handler has to know which one to return to.
std::unique_ptr<Message> KeymapActions::restore_previous_tool() const {
  return box_editor_action(RestorePreviousTool{});
}
// `step` passes through unclamped, sign included.
std::unique_ptr<Message> KeymapActions::step_brush_radius(float step) const {
  return box_editor_action(StepToolRadius{step});
}
std::unique_ptr<Message> KeymapActions::set_all_triangle_selection(bool selected) const {
  return box_editor_action(SetAllTriangleSelection{selected});
}
std::unique_ptr<Message> KeymapActions::swap_all_paint_colors() const {
  return box_editor_action(SwapAllPaintColors{});
}
std::unique_ptr<Message> KeymapActions::frame_scene(std::uint64_t payload) const {
  return box_editor_action(FrameScene{payload});
}

}  // namespace core::state::editor
