#pragma once

#include <cstdint>
#include <memory>

#include "application/settings/keymap/keymap.hpp"
#include "toolkit/core/message.hpp"

namespace core::state::settings {

/// The editor requests that default key bindings send, each made as a boxed
/// message. The editor implements this with its own action type (the tag of
/// each request is given beside it); tests pass fakes. Main thread.
class KeymapEditorActions {
 public:
  virtual ~KeymapEditorActions() = default;
  /// Tag 5: start modal interaction `kind` (0 brush radius, 1 flow, 2 stencil
  /// position, 3 stencil rotation and scale, 4 activate or frame the surface).
  virtual std::unique_ptr<toolkit::core::Message> begin_modal(std::uint8_t kind) const = 0;
  /// Tag 6: end the modal interaction.
  virtual std::unique_ptr<toolkit::core::Message> cancel_modal() const = 0;
  /// Tag 10: show inspector `page` (0 tool, 1 layer, 2 scene, 3 viewport,
  /// 4 document), or hide it when already shown.
  virtual std::unique_ptr<toolkit::core::Message> toggle_inspector(std::uint8_t page) const = 0;
  /// Tag 19: switch to override tool `tool` (0 sampler, 1 blur, 2 selection,
  /// 3 fill, 4 partial visibility) while the key is held.
  virtual std::unique_ptr<toolkit::core::Message> override_tool(std::uint8_t tool) const = 0;
  /// Tag 20: go back to the tool used before the override.
  virtual std::unique_ptr<toolkit::core::Message> restore_previous_tool() const = 0;
  /// Tag 22: change the brush radius by `step` pixels.
  virtual std::unique_ptr<toolkit::core::Message> step_brush_radius(float step) const = 0;
  /// Tag 61: select (or deselect) every triangle of the active surface.
  virtual std::unique_ptr<toolkit::core::Message> set_all_triangle_selection(bool selected) const = 0;
  /// Tag 110: swap primary and secondary paint colour of every domain.
  virtual std::unique_ptr<toolkit::core::Message> swap_all_paint_colors() const = 0;
  /// Tag 118: frame the whole scene (`payload` 0).
  virtual std::unique_ptr<toolkit::core::Message> frame_scene(std::uint64_t payload) const = 0;
};

/// The program's default key map: 25 bindings in six groups (document,
/// inspector, viewport, action, tweak, tool override), none disabled, each
/// with its own messages, and the defaults map holding an independent copy
/// of each. Builds a new key map on every call; cannot fail. Main thread.
application::settings::Keymap default_keymap(const KeymapEditorActions& actions);

}  // namespace core::state::settings
