/*
 * Shows one viewport panel and translates the input over it into messages. The panel index chosen
 * at construction ties everything together: the drawers, the posted actions and the reported
 * rectangle all use it. The pointer, gesture and hover handlers look up the core state, read the
 * render scale and post actions with positions converted for their receiver. Without a core state
 * those three do nothing.
 */
#include "ui/partials/viewport_panel.hpp"

#include <memory>

#include "application/command/document_command.hpp"
#include "core/state/viewport/draw_lists_draw.hpp"
#include "core/state/viewport/overlays_draw.hpp"
#include "core/state/viewport/reference_view_draw.hpp"
#include "core/state/viewport/scene_drawer.hpp"
#include "toolkit/draw/painter.hpp"

namespace ui::partials {

namespace tk = toolkit::core;
namespace editor = core::state::editor;

namespace {

// Null when the application state is missing or of another type, which the callers test before
// use.
core::state::State* state_of(tk::AppState* state) { return dynamic_cast<core::state::State*>(state); }

// Converts logical pixels to render pixels. With `viewport_scale` 1 the factor is 0.5, so a
// pointer at (300, 200) becomes (150, 100). Values other than 0 and 1 all give 0.25.
float render_scale(const core::state::State& state, std::size_t panel) {
  const auto& viewports = state.render.viewports;
  if (panel >= viewports.size()) return 1.0f;
  switch (viewports[panel].viewport_scale) {
    case 0: return 1.0f;
    case 1: return 0.5f;
    default: return 0.25f;
  }
}

void post(tk::EventContext& ctx, editor::EditorAction action) {
  ctx.submit(tk::EventResponse::message(editor::box_editor_action(std::move(action))));
}

void redraw(tk::EventContext& ctx) {
  ctx.changed.repaint = true;
  ctx.changed.redraw = true;
}

}  // namespace

ViewportPanelElement::ViewportPanelElement(std::size_t panel)
    : CustomDrawElement(std::make_shared<core::state::viewport::ScenePanelDrawer>(panel)), panel_(panel) {
  kind = toolkit::draw::DrawEventKind::Texture;
}

std::unique_ptr<tk::Widget> ViewportPanelElement::clone_box() const {
  return std::make_unique<ViewportPanelElement>(*this);
}

// The base's properties are taken first and only two fields are changed, so the rest of what a
// custom draw element needs is kept.
tk::NodeProperties ViewportPanelElement::properties(const tk::ToolkitContext& ctx) {
  tk::NodeProperties p = CustomDrawElement::properties(ctx);
  p.reports_viewport = true;
  p.pointer_mode = 1;
  return p;
}

// Two copies of the input are made because the receivers use different units: the tool gets render
// pixels, the camera logical pixels. Mouse and pen post both, the tool's first; a touch posts just
// one, so a finger never paints and moves the camera at once.
tk::PointerResult ViewportPanelElement::on_pointer(tk::EventContext& ctx, const tk::PointerEvent& e) {
  const core::state::State* state = state_of(ctx.state);
  if (!state || e.handled) return tk::PointerResult::Ignored;
  const float scale = render_scale(*state, panel_);
  tk::PointerInput scaled = e.input;
  scaled.x = e.x * scale;
  scaled.y = e.y * scale;
  tk::PointerInput delivered = e.input;
  delivered.x = e.x;
  delivered.y = e.y;
  if (e.input.device != tk::PointerKind::Touch) {
    post(ctx, editor::ViewportPointer{panel_, scaled});
    post(ctx, editor::ViewportCamera{panel_, delivered});
  } else if (state->editor.touch_shortcut_mode == editor::TouchShortcutMode::Tool) {
    // A fixed value replaces the pressure the touch device reported, so that reading has no effect
    // on the tool.
    scaled.pressure = 1.0f;
    post(ctx, editor::ViewportPointer{panel_, scaled});
  } else {
    post(ctx, editor::ViewportCamera{panel_, delivered});
  }
  redraw(ctx);
  return tk::PointerResult::Stop;
}

void ViewportPanelElement::on_gesture(tk::EventContext& ctx, const tk::GestureEvent& e) {
  const core::state::State* state = state_of(ctx.state);
  // The settings are required for every gesture, so without them even the undo and redo taps do
  // nothing.
  if (!state || !state->settings.settings) return;
  const float scale = render_scale(*state, panel_);
  bool pick_on_double_tap = false;
  {
    // The borrow lives only in this block: the flag is copied out and the settings are released
    // before anything is posted. If they cannot be borrowed now, the gesture is dropped.
    auto settings = state->settings.settings->try_borrow();
    if (!settings) return;
    pick_on_double_tap = (*settings)->tool.touch_gestures_object_selection.get();
  }
  const mathlib::Vec2 position{e.x * scale, e.y * scale};
  using application::command::HistoryCommand;
  switch (e.kind) {
    case tk::GestureKind::TapClick: return;
    case tk::GestureKind::DoubleTapClick:
      if (pick_on_double_tap) post(ctx, editor::PickSurface{panel_, position});
      return;
    case tk::GestureKind::MultiTap:
      // Taps with any other number of fingers post nothing.
      if (e.fingers == 2) ctx.submit(tk::EventResponse::message(std::make_unique<HistoryCommand>(HistoryCommand::undo(1))));
      if (e.fingers == 3) ctx.submit(tk::EventResponse::message(std::make_unique<HistoryCommand>(HistoryCommand::redo(1))));
      return;
    case tk::GestureKind::Hold: return;
    // The gesture goes along unchanged, still in logical pixels, with the scaled position beside
    // it.
    default: post(ctx, editor::ViewportGesture{panel_, e, position});
  }
}

// Needs no state lookup, because the wheel position is passed on in logical pixels without the
// render scale.
bool ViewportPanelElement::on_wheel(tk::EventContext& ctx, const tk::WheelEvent& e) {
  tk::WheelInput wheel;
  wheel.dx = e.dx;
  wheel.dy = e.dy;
  wheel.x = e.x;
  wheel.y = e.y;
  post(ctx, editor::ViewportCamera{panel_, wheel});
  redraw(ctx);
  return true;
}

// One scaled sample serves both actions here, unlike in `on_pointer`. Its fields other than
// position and phase keep their defaults, and no redraw is requested.
void ViewportPanelElement::on_hover(tk::EventContext& ctx, float x, float y) {
  const core::state::State* state = state_of(ctx.state);
  if (!state) return;
  const float scale = render_scale(*state, panel_);
  tk::PointerInput sample;
  sample.x = x * scale;
  sample.y = y * scale;
  sample.phase = static_cast<std::uint8_t>(tk::PointerPhase::Hover);
  post(ctx, editor::ViewportPointer{panel_, sample});
  post(ctx, editor::ViewportCamera{panel_, sample});
}

void ViewportPanelElement::report_viewport(tk::ViewportContext& ctx) {
  const core::state::State* state = state_of(ctx.state);
  // The index is checked because a panel can exist without a viewport, and then no rectangle is
  // reported.
  if (state && panel_ < state->render.viewports.size()) ctx.report(panel_);
}

void ViewportPanelElement::draw(toolkit::draw::Painter& painter, int active) const {
  // Painter's order over the box: the picture, then the overlays on it,
  // the reference board, and the draw lists on top of everything.
  CustomDrawElement::draw(painter, active);
  const toolkit::draw::NodeBox& node = painter.node();
  // Each overlay is a draw event of its own, the size of the whole box and with a default style,
  // and finds its content by the panel index.
  painter.draw_event_styled(node.width, node.height, toolkit::core::BoxStyle{},
                            std::make_unique<core::state::viewport::OverlaysDraw>(panel_));
  painter.draw_event_styled(node.width, node.height, toolkit::core::BoxStyle{},
                            std::make_unique<core::state::viewport::ReferenceViewDraw>(panel_));
  painter.draw_event_styled(node.width, node.height, toolkit::core::BoxStyle{},
                            std::make_unique<core::state::viewport::DrawListsDraw>(panel_));
}

tk::Node build_viewport_panel(const core::state::State& state, std::size_t panel) {
  (void)state;
  // The state is not needed here, since the element finds it through the context of each event.
  return tk::Node::of<ViewportPanelElement>(panel).with_grow(true, true);
}

}  // namespace ui::partials
