#pragma once

#include <cstddef>
#include <memory>

#include "core/state/state.hpp"
#include "toolkit/core/node.hpp"
#include "toolkit/core/widget.hpp"
#include "toolkit/widget/element/custom_draw.hpp"

// A viewport panel of the docked view: the offscreen picture of the panel's
// scene or UV view, composited over the panel's box as the toolkit's custom
// draw element does it (a texture event sharing the panel's drawer), and the
// element where the pointer, touch, gesture and wheel
// input over the panel becomes editor actions. Main thread.
namespace ui::partials {

/// The element of viewport panel `panel`. It changes no state itself:
/// every input goes through the message queue. Positions handed to the tool,
/// to picking and to refreshes are in the panel's render pixels (logical
/// pixels from its top-left corner times the render scale: 1, 0.5 or 0.25 by
/// its viewport's scale; 1 without a viewport).
class ViewportPanelElement final : public toolkit::widget::CustomDrawElement {
 public:
  explicit ViewportPanelElement(std::size_t panel);

  std::unique_ptr<toolkit::core::Widget> clone_box() const override;
  /// Draws (as a custom draw element), reports its rectangle every frame and
  /// takes pointer input.
  toolkit::core::NodeProperties properties(const toolkit::core::ToolkitContext& ctx) override;
  /// Mouse and pen: `ViewportPointer` (scaled) then `ViewportCamera` (as
  /// delivered); touch: the camera, or the tool with full pressure, by the
  /// touch shortcut mode. Nothing for an event a deeper element handled.
  toolkit::core::PointerResult on_pointer(toolkit::core::EventContext& ctx,
                                          const toolkit::core::PointerEvent& e) override;
  /// Phase-carrying gestures: `ViewportGesture`; a double tap picks the
  /// surface when the setting allows; two- and three-finger taps undo and redo.
  void on_gesture(toolkit::core::EventContext& ctx, const toolkit::core::GestureEvent& e) override;
  /// Always consumed: `ViewportCamera` with the wheel.
  bool on_wheel(toolkit::core::EventContext& ctx, const toolkit::core::WheelEvent& e) override;
  /// `ViewportPointer` and `ViewportCamera`, both at the scaled position.
  void on_hover(toolkit::core::EventContext& ctx, float x, float y) override;
  /// The crosshair.
  std::uint32_t cursor() const override { return 3; }
  /// The panel's rectangle, when the panel has a viewport.
  void report_viewport(toolkit::core::ViewportContext& ctx) override;
  /// Records the panel's four drawing objects over its box, in painter's
  /// order: its picture (the custom draw element's texture event sharing the
  /// panel's `ScenePanelDrawer`; it composites nothing for a reference
  /// board), its mesh overlays, the reference board and its draw lists
  /// (direct draws).
  void draw(toolkit::draw::Painter& painter, int active) const override;

  std::size_t panel() const { return panel_; }

 private:
  std::size_t panel_;
};

/// Viewport panel `panel`: its element, stacking the children the docked
/// view places over it and growing both ways, whatever the panel shows.
toolkit::core::Node build_viewport_panel(const core::state::State& state, std::size_t panel);

}  // namespace ui::partials
