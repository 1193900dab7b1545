/*
 * Picks, presses and draws a transform gizmo made of scale, translate, rotate and free-move
 * handles around one frame. Hovering and pressing walk the handles in enumerator order and stop at
 * the first enabled one that hits, so that order is the pick priority. A press leaves drag state
 * inside the handles that keep it and returns the chosen handle, which the caller passes back to
 * drawing so that it stays lit during the drag. Drawing splits its output: the discs and rings go
 * to the scene list, the arrows, squares and knob to the viewport list. Releasing clears the drag
 * state again.
 */
#include <cmath>

#include "draw/shape_canvas_shapes.hpp"
#include "draw/shape_draw_list.hpp"
#include "gizmo/gizmo/transform.hpp"

namespace gizmo::gizmo {
namespace {

// Packs red into the lowest byte, so rgba(190, 70, 70, 255) gives 0xFF4646BE. Nothing is masked: a
// component above 255 would spill into the next one.
constexpr std::uint32_t rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  return r | (g << 8) | (b << 16) | (a << 24);
}

constexpr std::uint32_t kWhite = rgba(255, 255, 255, 255);

// The white disc of `width` logical pixels at `position`, never hidden by
// the scene.
void push_disc(draw::ShapeDrawList& scene_list, Vec3 position, std::uint32_t width, std::uint32_t outline,
               std::uint32_t color) {
  const Vec3 point[1] = {position};
  scene_list.push_points_3d({
      .points = point,
      .model = Mat4::identity(),
      .width = width,
      .outline_width = outline,
      .depth_test_bias = -1.0f,
      .color = color,
  });
}

// Works on a copy, so the caller's frame keeps its own axis while one matrix serves all the
// handles.
GizmoTransform on_axis(const GizmoTransform& frame, std::uint32_t axis) {
  GizmoTransform t = frame;
  t.axis = axis;
  return t;
}

}  // namespace

void CentrePoint::draw(const GizmoView& view, draw::ShapeDrawList& scene_list, Vec3 position, bool pressed) const {
  // A pressed point stays enlarged even when the pointer has left its pick radius.
  const bool hovered = pressed || gizmo_hit_test_a(radius, view, position);
  push_disc(scene_list, position, hovered ? 8 : 6, 2, kWhite);
}

void FreeMoveDisc::draw(const GizmoView& view, draw::ShapeDrawList& scene_list, Vec3 position, bool pressed) const {
  if (enabled == 0) return;
  const bool hovered = pressed || gizmo_hit_test_c(radius, enabled, view, position);
  // round() of a float beyond the u32 range is not representable; a disc
  // that large covers any viewport anyway.
  const float width = std::round(2.0f * radius);
  // As a float, 4294967295 rounds up to 2^32, so whatever passes below it fits the cast. Zero,
  // negative and NaN widths fail both comparisons and become 0. A radius of 140 gives a width of
  // 280.
  const std::uint32_t w = width >= 4294967295.0f ? 0xFFFFFFFFu : (width > 0.0f ? static_cast<std::uint32_t>(width) : 0u);
  push_disc(scene_list, position, w, 0, hovered ? hovered_color : color);
}

// Builds a preset with translation and rotation on. The x, y and z handles share red, green and
// blue across rings, arrows and squares.
TransformGizmo TransformGizmo::symmetry_origin() {
  TransformGizmo g;
  const std::uint32_t axis_colors[3] = {rgba(190, 70, 70, 255), rgba(85, 150, 80, 255), rgba(75, 100, 190, 255)};
  for (std::size_t i = 0; i < 3; ++i) {
    g.rings[i].color = axis_colors[i];
    g.rings[i].radius = 120.0f;
    g.arrows[i].color = axis_colors[i];
    g.arrows[i].first_distance = 100.0f;
    g.arrows[i].second_distance = 20.0f;
    g.squares[i].color = axis_colors[i];
    g.squares[i].offset = 160.0f;
    g.squares[i].size = 12;
    g.squares[i].hovered_size = 14;
    g.squares[i].hit_radius = 10.0f;
  }
  g.screen_ring = {kWhite, 140.0f, 0.0f};
  g.centre.radius = 12.0f;
  g.uniform_scale.color = kWhite;
  g.uniform_scale.offset = 160.0f;
  g.uniform_scale.size = 12;
  g.uniform_scale.hovered_size = 14;
  g.uniform_scale.hit_radius = 11.0f;
  // Fully clear until hovered or pressed, then a faint tint; the disc can be picked in both
  // states.
  g.free_move = {140.0f, 1, rgba(0, 0, 0, 0), rgba(10, 10, 10, 10)};
  g.translate_group = true;
  g.rotate_group = true;
  // The squares and the knob are configured above all the same, so setting this flag is enough to
  // bring them in.
  g.scale_group = false;
  g.handle_enabled.fill(true);
  return g;
}

// A handle needs its own switch and its group's. The group is found by comparing the index with
// the last member of each range, so reordering the enumerators would put handles in the wrong
// group. ArrowX, index 5, lies past ScaleZ (3) and not past ArrowZ (7), so translate_group
// decides.
bool TransformGizmo::is_enabled(GizmoHandle handle) const {
  const auto index = static_cast<std::size_t>(handle);
  if (!handle_enabled[index]) return false;
  if (index <= static_cast<std::size_t>(GizmoHandle::ScaleZ)) return scale_group;
  if (index <= static_cast<std::size_t>(GizmoHandle::ArrowZ)) return translate_group;
  if (index <= static_cast<std::size_t>(GizmoHandle::ScreenRing)) return rotate_group;
  // The free-move disc belongs to no group: it has its own enable byte.
  return true;
}

std::optional<GizmoHandle> TransformGizmo::hovered_handle(const GizmoView& view, const Mat4& frame) const {
  GizmoTransform t;
  t.matrix = frame;
  const Vec3 position = t.position();
  auto hit = [&](GizmoHandle h) -> bool {
    const auto i = static_cast<std::uint32_t>(h);
    switch (h) {
      case GizmoHandle::UniformScale:
        return gizmo_hit_test_d(uniform_scale.offset, uniform_scale.hit_radius, view, t);
      case GizmoHandle::ScaleX:
      case GizmoHandle::ScaleY:
      case GizmoHandle::ScaleZ: {
        // The subtracted constants here and below are the enumerator values of ScaleX (1), ArrowX
        // (5) and RingX (8); they must change together with the enum.
        const ScaleHandle& s = squares[i - 1];
        return ScaleHandle::hit_test(s.offset, s.hit_radius, view, on_axis(t, i - 1));
      }
      case GizmoHandle::Centre:
        return gizmo_hit_test_a(centre.radius, view, position);
      case GizmoHandle::ArrowX:
      case GizmoHandle::ArrowY:
      case GizmoHandle::ArrowZ:
        return arrows[i - 5].hit_test(view, frame_axis(frame, i - 5));
      case GizmoHandle::RingX:
      case GizmoHandle::RingY:
      case GizmoHandle::RingZ:
        return RingHandle::hit_test(rings[i - 8].radius, view, on_axis(t, i - 8));
      case GizmoHandle::ScreenRing:
        return gizmo_hit_test_b(screen_ring.radius, view, position);
      case GizmoHandle::FreeMove:
        return gizmo_hit_test_c(free_move.radius, free_move.enabled, view, position);
    }
    return false;
  };
  // The first hit wins. At the gizmo's centre both the centre point and the free-move disc hit,
  // and the centre is returned because it comes earlier; with translate_group off the same pointer
  // gets the disc.
  for (std::size_t i = 0; i < kGizmoHandleCount; ++i) {
    const auto h = static_cast<GizmoHandle>(i);
    if (is_enabled(h) && hit(h)) return h;
  }
  return std::nullopt;
}

// Tries the handles in the same order as hovered_handle, but also starts the drag of the one it
// returns.
std::optional<GizmoHandle> TransformGizmo::press(const GizmoView& view, float x, float y,
                                                 const GizmoTransform& frame) {
  // The plain hit tests read the pointer from the view, so they need this copy; the handles' own
  // press methods take x and y instead.
  const GizmoView at = view.with_pointer({x, y});
  const Vec3 position = frame.position();
  auto started = [&](GizmoHandle h) -> bool {
    const auto i = static_cast<std::uint32_t>(h);
    switch (h) {
      case GizmoHandle::UniformScale:
        if (!gizmo_hit_test_d(uniform_scale.offset, uniform_scale.hit_radius, at, frame)) return false;
        uniform_scale.drag_state = HandleDrag::pressed();
        // Keeps the matrix as it was at the press, before a drag changes the frame.
        uniform_scale.start_transform = frame.matrix;
        return true;
      case GizmoHandle::ScaleX:
      case GizmoHandle::ScaleY:
      case GizmoHandle::ScaleZ:
        // Anything but Started counts as a miss, so the search goes on to later handles. A square
        // with offset 0, for example, is hit but has no start distance to scale from and reports
        // NotStarted.
        return squares[i - 1].press(view, x, y, on_axis(frame, i - 1)) == PressResult::Started;
      case GizmoHandle::Centre:
        // The centre, the screen ring and the disc are only hit-tested and store nothing. The
        // returned handle is the sole record of their press.
        return gizmo_hit_test_a(centre.radius, at, position);
      case GizmoHandle::ArrowX:
      case GizmoHandle::ArrowY:
      case GizmoHandle::ArrowZ:
        return arrows[i - 5].press(view, x, y, frame_axis(frame.matrix, i - 5)) == PressResult::Started;
      case GizmoHandle::RingX:
      case GizmoHandle::RingY:
      case GizmoHandle::RingZ:
        return rings[i - 8].press(view, x, y, on_axis(frame, i - 8)) == PressResult::Started;
      case GizmoHandle::ScreenRing:
        return gizmo_hit_test_b(screen_ring.radius, at, position);
      case GizmoHandle::FreeMove:
        return gizmo_hit_test_c(free_move.radius, free_move.enabled, at, position);
    }
    return false;
  };
  // Stopping at the first success keeps later handles from being asked, so they don't start a drag
  // of their own.
  for (std::size_t i = 0; i < kGizmoHandleCount; ++i) {
    const auto h = static_cast<GizmoHandle>(i);
    if (is_enabled(h) && started(h)) return h;
  }
  return std::nullopt;
}

void TransformGizmo::draw(const GizmoView& view, draw::ShapeDrawList& scene_list, draw::ShapeDrawList& viewport_list,
                          const Mat4& frame, std::optional<GizmoHandle> pressed) const {
  // The hovered handle alone sees the pointer; every other one the blind
  // view, so that at most one handle is drawn lit even where their pick
  // areas overlap (the centre lies inside the free-move disc).
  const std::optional<GizmoHandle> hovered = hovered_handle(view, frame);
  GizmoView blind = view;
  blind.pointer_present = false;
  // Both possible referents outlive the draw calls below, so no view is copied. With nothing
  // hovered the comparison is false for each handle.
  auto view_of = [&](GizmoHandle h) -> const GizmoView& { return hovered == h ? view : blind; };
  auto handle = [](GizmoHandle first, std::uint32_t offset) {
    return static_cast<GizmoHandle>(static_cast<std::uint32_t>(first) + offset);
  };
  GizmoTransform t;
  t.matrix = frame;
  const Vec3 position = t.position();
  // A zero view direction stays zero here, which makes each dot product below 0 and leaves out the
  // three axis rings.
  const Vec3 forward = mathlib::normalize_or_zero(view.camera.view_basis().forward);

  // `pressed` lights a handle in addition to the hovered one: dragging the centre while the
  // pointer is over the disc lights both.
  if (is_enabled(GizmoHandle::FreeMove))
    free_move.draw(view_of(GizmoHandle::FreeMove), scene_list, position, pressed == GizmoHandle::FreeMove);

  if (translate_group) {
    if (is_enabled(GizmoHandle::Centre))
      centre.draw(view_of(GizmoHandle::Centre), scene_list, position, pressed == GizmoHandle::Centre);
    for (std::uint32_t i = 0; i < 3; ++i) {
      const GizmoHandle h = handle(GizmoHandle::ArrowX, i);
      if (is_enabled(h)) arrows[i].draw(view_of(h), viewport_list, frame_axis(frame, i));
    }
  }

  if (scale_group) {
    for (std::uint32_t i = 0; i < 3; ++i) {
      const GizmoHandle h = handle(GizmoHandle::ScaleX, i);
      if (is_enabled(h)) squares[i].draw(view_of(h), viewport_list, on_axis(t, i));
    }
    if (is_enabled(GizmoHandle::UniformScale))
      uniform_scale.draw_uniform_knob(view_of(GizmoHandle::UniformScale), viewport_list, on_axis(t, 3));
  }

  if (rotate_group) {
    for (std::uint32_t i = 0; i < 3; ++i) {
      // For a unit axis the test keeps rings with an absolute dot product of about 0.3 or more, an
      // axis within roughly 72 degrees of the view direction. Looking down -Z at an unrotated
      // frame, the z ring gives 1 - 1 = 0 and is drawn, while x and y give 1 and are skipped.
      const GizmoHandle h = handle(GizmoHandle::RingX, i);
      // A ring seen edge-on is a line: left out.
      if (!is_enabled(h) || 1.0f - std::abs(mathlib::dot(forward, frame.cols[i].xyz())) > 0.7f) continue;
      rings[i].draw(view_of(h), scene_list, on_axis(t, i));
    }
    if (is_enabled(GizmoHandle::ScreenRing)) {
      const bool lit = pressed == GizmoHandle::ScreenRing || hovered == GizmoHandle::ScreenRing;
      const mathlib::camera::Viewport size{view.viewport_size.x, view.viewport_size.y};
      // Converts the pixel radius to world units at the gizmo's position, so the ring keeps its
      // size on screen as the camera moves. At 40 / 401 units per pixel and scale 1, a radius of
      // 140 becomes about 13.97 units.
      const float per_pixel = mathlib::camera::world_units_per_pixel(view.camera, position, size);
      scene_list.push_circle_3d({
          .centre = position,
          .normal = forward,
          .radius = screen_ring.radius * view.scale * per_pixel,
          .width = lit ? 6u : 4u,
          .outline_width = 2,
          .depth_test_bias = -1.0f,
          .color = screen_ring.color,
      });
    }
  }
}

// Resets the handles that hold drag state without asking which one was pressed. The frame isn't
// touched, so the result of the drag stays.
void TransformGizmo::release() {
  for (ArrowHandle& a : arrows) {
    a.active = false;
    a.started = false;
  }
  for (RingHandle& r : rings) {
    r.drag_state = {};
    r.started = false;
  }
  for (ScaleHandle& s : squares) {
    s.drag_state = {};
    s.started = false;
  }
  // start_transform may stay behind, since the next press on the knob overwrites it.
  uniform_scale.drag_state = {};
  uniform_scale.started = false;
}

}  // namespace gizmo::gizmo
