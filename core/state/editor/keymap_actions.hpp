#pragma once

#include "core/state/settings/default_keymap.hpp"

namespace core::state::editor {

/// The editor actions that the default key bindings send, each boxed as an
/// application message holding an `EditorAction`. Stateless; main thread.
class KeymapActions final : public core::state::settings::KeymapEditorActions {
 public:
  std::unique_ptr<toolkit::core::Message> begin_modal(std::uint8_t kind) const override;
  std::unique_ptr<toolkit::core::Message> cancel_modal() const override;
  std::unique_ptr<toolkit::core::Message> toggle_inspector(std::uint8_t page) const override;
  std::unique_ptr<toolkit::core::Message> override_tool(std::uint8_t tool) const override;
  std::unique_ptr<toolkit::core::Message> restore_previous_tool() const override;
  std::unique_ptr<toolkit::core::Message> step_brush_radius(float step) const override;
  std::unique_ptr<toolkit::core::Message> set_all_triangle_selection(bool selected) const override;
  std::unique_ptr<toolkit::core::Message> swap_all_paint_colors() const override;
  std::unique_ptr<toolkit::core::Message> frame_scene(std::uint64_t payload) const override;
};

}  // namespace core::state::editor
