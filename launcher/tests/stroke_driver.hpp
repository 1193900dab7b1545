#pragma once

// Painting in the running program the way a user does: the paint brush with
// a chosen colour, the left button's presses, moves and releases as a
// `MouseSender` makes them (the X server's pointer, `XInput::sender`), and
// what the texture set's canvases and the screen then hold.
// Shared by the window tests and the program's benchmarks. Main thread.

#include <SDL3/SDL.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <utility>

#include "core/state/editor/editor_action.hpp"
#include "core/state/state.hpp"
#include "launcher/ui_app.hpp"
#include "program_window.hpp"
#include "toolkit/core/node.hpp"

namespace launcher::testing {

/// Whether the program shows the demonstration document as a user first
/// sees it: the mesh is in, the environment processed, the 3D panel "v0"
/// laid out and a few frames presented.
inline bool shows_demonstration(UiApp& app) {
  const core::state::State& state = app.state();
  return state.render.environment.processed && !state.model.surfaces.surfaces.empty() &&
         app.frames_presented() >= 5 && find_node(app, "v0") != nullptr;
}

/// The left button's part of a drag: the press, a move with the button held,
/// or the release.
enum class Mouse { Press, Drag, Release };

/// What sends the left button's events at window positions: the X server's
/// pointer (`XInput::sender`).
using MouseSender = std::function<void(Mouse kind, float x, float y)>;

/// One frame of the stroke the window tests paint across the 3D panel centred
/// at (cx, cy), after the press 60 pixels left of the centre: thirty moves of
/// 4 pixels with the button held, one a frame (`samples` counts them), then
/// the release 60 pixels right of the centre. True on the frame of the release.
inline bool stroke_frame(const MouseSender& send, int& samples, float cx, float cy) {
  if (samples < 30) {
    ++samples;
    send(Mouse::Drag, cx - 60 + 4.0f * samples, cy);
    return false;
  }
  send(Mouse::Release, cx + 60, cy);
  return true;
}

/// Chooses the paint brush (posted as the tool gallery does) and makes
/// `color` (straight, opaque) the primary paint colour of every domain.
inline void choose_brush_colour(UiApp& app, mathlib::color::Color color) {
  namespace editor = core::state::editor;
  app.driver().post(editor::box_editor_action(editor::SelectTool{editor::ToolKind::PaintBrush}));
  for (core::model::Domain& domain : app.state().model.domains.custom)
    domain.paint_color.borrow_mut()->primary.overwrite(mathlib::color::PickedColor(color));
}

/// Whether a colour is mostly red: its red part exceeds both others by a
/// third of the range (the base layer's grey and the lit model do not).
inline bool reddish(float r, float g, float b) { return r - g > 0.33f && r - b > 0.33f; }

/// Whether a screen pixel (0xRRGGBB) is mostly red (`reddish`).
inline bool reddish_pixel(std::uint32_t c) {
  return reddish((c >> 16 & 0xFFu) / 255.0f, (c >> 8 & 0xFFu) / 255.0f, (c & 0xFFu) / 255.0f);
}

/// The pixels of columns [x0, x1) and rows [y0, y1) that are mostly red in
/// the screen picture `now` and were not in `before` (pictures whose
/// `at(x, y)` gives a pixel 0xRRGGBB, or none outside them).
template <class ScreenPicture>
std::size_t new_red_pixels(const ScreenPicture& now, const ScreenPicture& before, int x0, int y0, int x1, int y1) {
  std::size_t n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const auto p = now.at(x, y), q = before.at(x, y);
      if (p && q && reddish_pixel(*p) && !reddish_pixel(*q)) ++n;
    }
  return n;
}

/// The texels of every canvas of every layer of the document that `keep`
/// accepts (premultiplied colour), read under each texture set's canvas lock
/// (a stroke's worker may be painting).
inline std::size_t count_texels(const core::model::Model& model,
                                const std::function<bool(const mathlib::color::Color&)>& keep) {
  std::size_t n = 0;
  for (const auto& set : model.texture_sets) {
    std::shared_lock lock(set.canvas_lock);
    for (const auto& layer : set.layers)
      for (const auto& storage : layer.domain_storages)
        if (const auto* canvas = storage.canvas())
          for (std::uint64_t y = 0; y < canvas->height(); ++y)
            for (std::uint64_t x = 0; x < canvas->width(); ++x)
              if (keep(canvas->get_pixel(x, y))) ++n;
  }
  return n;
}

/// The reddish texels of the document.
inline std::size_t red_texels(const core::model::Model& model) {
  return count_texels(model, [](const mathlib::color::Color& c) { return reddish(c.r, c.g, c.b); });
}

/// Lays one dab of the paint brush with the mouse at window position (x, y),
/// as a hand does: the button goes down there and the pointer creeps right a
/// pixel a frame until the document's texels that `painted` accepts change
/// in number, then the button goes up. A press alone lays no dab: the brush
/// lays its dabs along the way the pointer covers, one each spacing step (a
/// fraction of the radius), so a click that does not move paints nothing.
/// Call `step` once a frame with what sends the pointer's events; it answers
/// true once the button is up again.
/// Main thread.
class DabLayer {
 public:
  /// Gives up (and lets the button go) after this many pixels.
  static constexpr int kMaxMove = 200;

  DabLayer(float x, float y, std::function<bool(const mathlib::color::Color&)> painted =
                                 [](const mathlib::color::Color& c) { return reddish(c.r, c.g, c.b); })
      : x_(x), y_(y), painted_(std::move(painted)) {}

  bool step(UiApp& app, const MouseSender& send) {
    if (up_) return true;
    const std::size_t count = count_texels(app.state().model, painted_);
    if (!before_) {
      before_ = count;
      send(Mouse::Press, x_, y_);
      return false;
    }
    laid_ = count != *before_;
    if (laid_ || moved_ >= kMaxMove) {
      send(Mouse::Release, x_ + static_cast<float>(moved_), y_);
      up_ = true;
      return true;
    }
    ++moved_;
    send(Mouse::Drag, x_ + static_cast<float>(moved_), y_);
    return false;
  }

  /// Pixels the pointer moved to the right before the paint showed.
  int moved() const { return moved_; }
  /// Whether the paint showed (false when it gave up).
  bool laid() const { return laid_; }

 private:
  float x_, y_;
  std::function<bool(const mathlib::color::Color&)> painted_;
  std::optional<std::size_t> before_;
  int moved_ = 0;
  bool up_ = false, laid_ = false;
};

/// The centre of a laid-out node, window coordinates.
inline std::pair<float, float> centre_of(const toolkit::core::Node& node) {
  return {static_cast<float>(node.layout.absolute.x + node.layout.size.x / 2) / toolkit::core::kLuPixel,
          static_cast<float>(node.layout.absolute.y + node.layout.size.y / 2) / toolkit::core::kLuPixel};
}

}  // namespace launcher::testing
