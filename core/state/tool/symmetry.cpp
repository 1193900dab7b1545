#include "core/state/tool/symmetry.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "core/model/mesh_surface.hpp"
#include "core/model/texel_lookup.hpp"
#include "core/state/tool/dab_spacing.hpp"
#include "core/state/tool/tool_context.hpp"
#include "core/state/tool/tool_controller.hpp"
#include "mathlib/camera/camera.hpp"
#include "support/fatal.hpp"
#include "toolkit/core/diagnostics.hpp"

// Sections: the flush; the surface under the pointer; gizmo geometry; the
// gesture.
namespace core::state::tool {
namespace {

using gizmo::gizmo::GizmoHandle;
using gizmo::gizmo::GizmoTransform;
using gizmo::gizmo::GizmoView;
using history::HistoryEntry;
using history::HistoryRecorder;
using mathlib::Mat3;
using mathlib::Mat4;
using mathlib::Vec2;
using mathlib::Vec3;
using mathlib::Vec4;

// ---------------------------------------------------------------------------
// The flush

// A float as the diagnostic lines show numbers: the shortest digits that
// read back as the value, "1.0" for a whole number, "1e-7" and "1e20" for
// exponents, "NaN", "inf", "-inf".
std::string debug_float(float v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  const std::size_t e = text.find('e');
  if (e == std::string::npos) {
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
  }
  // "1e+20" -> "1e20", "1e-07" -> "1e-7".
  std::string exponent = text.substr(e + 1);
  const bool negative = exponent.starts_with('-');
  if (exponent.starts_with('+') || negative) exponent.erase(0, 1);
  exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
  return text.substr(0, e) + (negative ? "e-" : "e") + exponent;
}

std::string debug_vec4(const Vec4& v) {
  return "Vec4(" + debug_float(v.x) + ", " + debug_float(v.y) + ", " + debug_float(v.z) + ", " + debug_float(v.w) +
         ")";
}

std::string debug_mat4(const Mat4& m) {
  return "Mat4 { x_axis: " + debug_vec4(m.cols[0]) + ", y_axis: " + debug_vec4(m.cols[1]) +
         ", z_axis: " + debug_vec4(m.cols[2]) + ", w_axis: " + debug_vec4(m.cols[3]) + " }";
}

// ---------------------------------------------------------------------------
// The surface under the pointer

// The pick records of view 0 at the pointer's pixel and its right, lower
// and lower right neighbours, as a 2 x 2 lookup grid over the paint
// surface's mesh, and the pointer's place inside the grid's first cell.
struct PointerCells {
  std::array<model::TexelCell, 4> cells;
  Vec2 inside;

  model::TexelLookupGrid grid() const { return {2, cells}; }
};

std::optional<PointerCells> pointer_cells(const ToolContext& context, Vec2 pointer) {
  if (context.query.views.empty() || !std::isfinite(pointer.x) || !std::isfinite(pointer.y)) return std::nullopt;
  const ToolBlitSlot& view = context.query.views[0];
  PointerCells out;
  const float fx = std::floor(pointer.x), fy = std::floor(pointer.y);
  for (int k = 0; k < 4; ++k) {
    const ToolBlitPixel* pixel = pick_record_at(view, fx + static_cast<float>(k % 2), fy + static_cast<float>(k / 2));
    if (pixel && pixel->has_triangle())
      out.cells[static_cast<std::size_t>(k)] = {pixel->barycentric.x, pixel->barycentric.y, pixel->triangle};
  }
  out.inside = {pointer.x - fx, pointer.y - fy};
  return out;
}

// The point of the paint surface under the pointer (view 0's record there,
// its triangle's corners mixed by the record's weights); none over empty
// space.
std::optional<Vec3> surface_point(const ToolContext& context, Vec2 pointer) {
  const std::optional<PointerCells> cells = pointer_cells(context, pointer);
  if (!cells || !context.paint_surface) return std::nullopt;
  const model::TexelLookupGrid grid = cells->grid();
  return model::texel_surface_position(&grid, context.paint_surface->source_mesh, cells->inside.x, cells->inside.y);
}

// The mirror axis whose plane passes within ten pixel steps of the surface
// point under the pointer.
std::optional<std::uint8_t> mirror_plane_at(const ToolContext& context, Vec2 pointer) {
  const std::optional<PointerCells> cells = pointer_cells(context, pointer);
  if (!cells || !context.paint_surface) return std::nullopt;
  const model::TexelLookupGrid grid = cells->grid();
  return model::texel_near_mirror_plane(&grid, context.paint_surface->source_mesh, context.paint_surface->symmetry,
                                        cells->inside.x, cells->inside.y);
}

// ---------------------------------------------------------------------------
// Gizmo geometry

constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kDiagonal = 0.70710677f;

GizmoView view_at(const ToolContext& context, Vec2 pointer) {
  GizmoView view;
  view.camera = *context.camera;
  view.pointer_present = true;
  view.pointer = pointer;
  view.viewport_size = context.query.size;
  view.scale = context.display_scale;
  return view;
}

Vec3 origin_of(const Mat4& frame) { return frame.cols[3].xyz(); }

// The signed distance of `p` from `origin` across the screen diagonal that
// the uniform-scale knob sits on (up and to the right).
float diagonal_distance(Vec2 p, Vec2 origin) { return (p.x - origin.x) * kDiagonal - (p.y - origin.y) * kDiagonal; }

// `step` x n for n = x / step rounded to the nearest whole number (halves
// away from zero) when the step is set, finite and not 0 and x finite.
float snap_to_step(float x, float step) {
  if (!std::isfinite(step) || step == 0.0f || !std::isfinite(x)) return x;
  return step * std::round(x / step);
}

float clamp_factor(float f, bool allow_negative) { return std::isfinite(f) && f <= 1e-4f && !allow_negative ? 1e-4f : f; }

// `start` with its origin moved in the plane through it that faces the
// camera, by the world offset that `offset` pixels make there.
Mat4 moved_in_view_plane(const GizmoView& view, const Mat4& start, Vec2 offset) {
  const Vec3 origin = origin_of(start);
  const Vec2 screen = gizmo::gizmo::project_to_pixels(view, origin);
  const mathlib::camera::Viewport viewport{view.viewport_size.x, view.viewport_size.y};
  const Vec3 moved = view.camera.point_at_depth(origin, screen + offset, viewport) -
                     view.camera.point_at_depth(origin, screen, viewport);
  Mat4 out = start;
  const Vec3 p = origin + moved;
  out.cols[3] = {p.x, p.y, p.z, start.cols[3].w};
  return out;
}

// `start` with its three axes turned by `r` about its origin.
Mat4 turned(const Mat4& start, const Mat3& r) {
  Mat4 out = start;
  for (int c = 0; c < 3; ++c) {
    const Vec3 a = camera::operator*(r, start.cols[c].xyz());
    out.cols[c] = {a.x, a.y, a.z, start.cols[c].w};
  }
  return out;
}

// `start` with its three axes scaled by `f`, its origin kept.
Mat4 scaled(const Mat4& start, float f) {
  Mat4 out = start;
  for (int c = 0; c < 3; ++c) out.cols[c] = start.cols[c] * f;
  return out;
}

SymmetryGroup group_of(GizmoHandle h) {
  const auto i = static_cast<std::uint8_t>(h);
  if (i <= static_cast<std::uint8_t>(GizmoHandle::ScaleZ)) return SymmetryGroup::Scale;
  if (i <= static_cast<std::uint8_t>(GizmoHandle::ArrowZ)) return SymmetryGroup::Move;
  return SymmetryGroup::Rotate;
}

SymmetryGroup free_handle_group(std::uint8_t mode) {
  switch (mode) {
    case 1: return SymmetryGroup::Rotate;
    case 2:
    case 3: return SymmetryGroup::Move;
    default: return SymmetryGroup::None;
  }
}

bool is_trackball(std::uint8_t mode) { return mode == 1 || mode == 3; }

std::uint32_t index_in_group(GizmoHandle h, GizmoHandle first) {
  return static_cast<std::uint32_t>(h) - static_cast<std::uint32_t>(first);
}

// ---------------------------------------------------------------------------
// The gesture: the drags of each handle

Mat4 drag_handle(SymmetryTool& tool, const GizmoView& view, const Mat4& start, Vec2 v, Vec2 press) {
  GizmoTransform t;
  t.matrix = start;
  t.allow_negative_scale = tool.allow_negative_scale;
  const Vec2 origin = gizmo::gizmo::project_to_pixels(view, origin_of(start));
  switch (*tool.pressed) {
    case GizmoHandle::Centre:
    case GizmoHandle::FreeMove: return moved_in_view_plane(view, start, v - press);
    case GizmoHandle::ArrowX:
    case GizmoHandle::ArrowY:
    case GizmoHandle::ArrowZ: {
      const std::uint32_t i = index_in_group(*tool.pressed, GizmoHandle::ArrowX);
      gizmo::gizmo::GizmoAxis axis = gizmo::gizmo::frame_axis(start, i);
      tool.gizmo.arrows[i].drag(view, v.x, v.y, axis);
      Mat4 out = start;
      out.cols[3] = {axis.origin.x, axis.origin.y, axis.origin.z, start.cols[3].w};
      return out;
    }
    case GizmoHandle::RingX:
    case GizmoHandle::RingY:
    case GizmoHandle::RingZ:
      t.axis = index_in_group(*tool.pressed, GizmoHandle::RingX);
      tool.gizmo.rings[t.axis].drag(view, v.x, v.y, t);
      return t.matrix;
    case GizmoHandle::ScreenRing: {
      float angle = std::atan2(v.y - origin.y, v.x - origin.x) - tool.gizmo.screen_ring.start_angle;
      if (tool.view_ring_step) angle = snap_to_step(angle, *tool.view_ring_step);
      tool.view_ring_angle = angle;
      return turned(start, camera::rotation_matrix(camera::quat_from_axis_angle(gizmo::gizmo::view_forward(view), angle)));
    }
    case GizmoHandle::UniformScale:
      return scaled(start, clamp_factor(diagonal_distance(v, origin) / tool.uniform_start_distance,
                                        tool.allow_negative_scale));
    case GizmoHandle::ScaleX:
    case GizmoHandle::ScaleY:
    case GizmoHandle::ScaleZ:
      t.axis = index_in_group(*tool.pressed, GizmoHandle::ScaleX);
      tool.gizmo.squares[t.axis].drag(view, v.x, v.y, t);
      return t.matrix;
  }
  return start;
}

// The free-move disc as a trackball: the pointer's motion since its last
// sample turns the frame about the camera's up axis (across) and right axis
// (up and down), one radian per disc radius.
Mat4 drag_trackball(SymmetryTool& tool, const GizmoView& view, const Mat4& start, Vec2 pointer) {
  const Vec2 last = tool.free_last_pointer.value_or(pointer);
  const float divisor = std::max(tool.gizmo.free_move.radius * view.scale, kEpsilon);
  const mathlib::camera::ViewBasis basis = view.camera.view_basis();
  const Mat3 turn = camera::operator*(camera::axis_rotation(basis.up, (pointer.x - last.x) / divisor),
                                      camera::axis_rotation(basis.right, (pointer.y - last.y) / divisor));
  tool.free_rotation = camera::quat_from_rotation(camera::operator*(turn, camera::rotation_matrix(tool.free_rotation)));
  tool.free_last_pointer = pointer;
  return turned(start, camera::rotation_matrix(tool.free_rotation));
}

// Snapping after the drag: a move to multiples of the move step (along the
// grabbed arrow, or in the view plane), a scale change to multiples of the
// scale step (measured on the grabbed axis, or for the knob on the longest
// axis).
Mat4 snapped(const SymmetryTool& tool, const GizmoView& view, const Mat4& start, const Mat4& frame) {
  const SymmetryDragModifier& m = tool.modifier;
  if (m.kind != SymmetryDragModifier::Kind::Snapping || !tool.pressed) return frame;
  const GizmoHandle h = *tool.pressed;
  if (tool.active_group == SymmetryGroup::Move && m.move_step > 0.0f) {
    gizmo::gizmo::TranslationConstraint constraint;
    const bool arrow = !tool.free_active && group_of(h) == SymmetryGroup::Move && h != GizmoHandle::Centre;
    if (arrow)
      constraint.axis_direction =
          mathlib::normalize_or_zero(start.cols[index_in_group(h, GizmoHandle::ArrowX)].xyz());
    else
      constraint.kind = gizmo::gizmo::TranslationConstraint::kViewPlane;
    GizmoTransform a, b;
    a.matrix = start;
    b.matrix = frame;
    return gizmo::gizmo::snap_translation(view, a, b, constraint, m.move_step).matrix;
  }
  if (tool.active_group == SymmetryGroup::Scale && m.scale_step > 0.0f && !tool.free_active) {
    const bool uniform = h == GizmoHandle::UniformScale;
    int axis = 0;
    if (uniform) {
      for (int c = 1; c < 3; ++c)
        if (mathlib::length(start.cols[c].xyz()) > mathlib::length(start.cols[axis].xyz())) axis = c;
    } else {
      axis = static_cast<int>(index_in_group(h, GizmoHandle::ScaleX));
    }
    const Vec3 s = start.cols[axis].xyz();
    const float length2 = mathlib::dot(s, s);
    if (!(length2 > kEpsilon)) return frame;
    float r = mathlib::dot(frame.cols[axis].xyz(), s) / length2 - 1.0f;
    if (!std::isfinite(r)) return frame;
    r = snap_to_step(r, m.scale_step);
    const float f = clamp_factor(1.0f + r, tool.allow_negative_scale);
    if (uniform) return scaled(start, f);
    Mat4 out = start;
    out.cols[axis] = start.cols[axis] * f;
    return out;
  }
  return frame;
}

void reset_drag(SymmetryTool& tool) {
  tool.gizmo.release();
  tool.pressed = std::nullopt;
  tool.view_ring_angle = std::nullopt;
  tool.free_active = false;
  tool.free_last_pointer = std::nullopt;
  tool.free_rotation = {};
  tool.drag_start = std::nullopt;
  tool.active_group = SymmetryGroup::None;
  tool.last_pointer = tool.virtual_pointer = std::nullopt;
}

}  // namespace

void flush_symmetry(const ToolContext& context, const Mat4& transform) {
  if (!context.paint_surface) return;
  context.paint_surface->symmetry.local_space = transform;
  if (context.paint_surface == context.surface || !context.surface) return;
  if (context.content != model::ViewportSceneContent::Uv2d)
    support::fatal("assertion failed: edit.content == ViewportSceneContent::Uv2d");
  toolkit::core::print_line(toolkit::core::Stream::Out,
                            "Flushing symmetry to topology surface with transform: " + debug_mat4(transform));
  const Vec4& x = transform.cols[0];
  const Vec4& y = transform.cols[1];
  const Vec4& w = transform.cols[3];
  Mat3& uv = context.surface->symmetry.uv_local_space;
  uv.cols[0] = {x.x, x.y, x.z};
  uv.cols[1] = {y.x, y.y, y.z};
  uv.cols[2] = {w.x, w.y, 1.0f};
}

void symmetry_press(SymmetryTool& tool, const ToolContext& context, Vec2 pointer) {
  if (!context.paint_surface || !context.surface) return;
  // The snapshot is taken before it is known whether anything will be
  // dragged; a gesture that drags nothing keeps it until the next press.
  HistoryEntry entry = HistoryEntry::make(tool_step_label("history.tool.modify_symmetry_origin"));
  (void)history::write_surface_snapshot(entry, *context.surface, context.active_surface_index);
  tool.recorder = std::make_unique<history::SurfaceRecorder>(std::move(entry));

  tool.press_pointer = pointer;
  tool.press_surface_point = surface_point(context, pointer);
  const Mat4 frame = context.paint_surface->symmetry.local_space;
  reset_drag(tool);
  tool.plane_drag_start = frame;

  if (context.camera) {
    const GizmoView view = view_at(context, pointer);
    const Vec2 origin = gizmo::gizmo::project_to_pixels(view, origin_of(frame));
    // On the line across the knob's diagonal through the origin a uniform
    // scale has nothing to divide by: the knob is passed over.
    const float d = diagonal_distance(pointer, origin);
    auto& knob = tool.gizmo.handle_enabled[static_cast<std::size_t>(GizmoHandle::UniformScale)];
    const bool knob_enabled = knob;
    if (!(std::isfinite(d) && std::fabs(d) > kEpsilon)) knob = false;
    GizmoTransform t;
    t.matrix = frame;
    t.allow_negative_scale = tool.allow_negative_scale;
    const std::optional<GizmoHandle> grabbed = tool.gizmo.press(view, pointer.x, pointer.y, t);
    knob = knob_enabled;
    if (grabbed) {
      tool.pressed = grabbed;
      tool.active_group = group_of(*grabbed);
      if (*grabbed == GizmoHandle::UniformScale) tool.uniform_start_distance = d;
      if (*grabbed == GizmoHandle::ScreenRing)
        tool.gizmo.screen_ring.start_angle = std::atan2(pointer.y - origin.y, pointer.x - origin.x);
      if (*grabbed == GizmoHandle::FreeMove) {
        tool.free_active = true;
        tool.free_last_pointer = pointer;
        tool.active_group = free_handle_group(tool.free_mode);
      }
      tool.drag_start = frame;
      tool.last_pointer = tool.virtual_pointer = pointer;
      tool.drag_kind = SymmetryDragKind::Gizmo;
      return;
    }
  }
  if (const std::optional<std::uint8_t> axis = mirror_plane_at(context, pointer)) {
    tool.drag_kind = SymmetryDragKind::MirrorPlane;
    tool.plane_axis = *axis;
    return;
  }
  tool.drag_kind = SymmetryDragKind::None;
}

void symmetry_drag(SymmetryTool& tool, const ToolContext& context, Vec2 pointer) {
  if (tool.drag_kind == SymmetryDragKind::None || !tool.plane_drag_start || !context.paint_surface) return;
  if (tool.drag_kind == SymmetryDragKind::MirrorPlane) {
    const std::optional<Vec3> now = surface_point(context, pointer);
    if (!tool.press_surface_point || !now) return;
    // Only motion along the plane's axis moves the plane.
    const Vec3 a = tool.plane_drag_start->cols[tool.plane_axis % 3].xyz();
    const float s = mathlib::dot(*now - *tool.press_surface_point, a);
    Mat4 frame = *tool.plane_drag_start;
    const Vec3 origin = origin_of(frame) + a * s;
    frame.cols[3] = {origin.x, origin.y, origin.z, frame.cols[3].w};
    if (is_finite(frame)) flush_symmetry(context, frame);
    return;
  }
  if (!tool.last_pointer || !tool.virtual_pointer || !tool.drag_start || !tool.pressed || !context.camera) return;
  const Vec2 delta = pointer - *tool.last_pointer;
  tool.last_pointer = pointer;
  const float f = tool.modifier.kind == SymmetryDragModifier::Kind::Precision ? tool.modifier.precision : 1.0f;
  tool.virtual_pointer = *tool.virtual_pointer + delta * f;
  const Vec2 v = *tool.virtual_pointer;
  const GizmoView view = view_at(context, v);
  const Mat4& start = *tool.drag_start;
  const Vec2 press = tool.press_pointer.value_or(pointer);
  Mat4 frame;
  if (tool.free_active && is_trackball(tool.free_mode))
    frame = drag_trackball(tool, view, start, pointer);
  else
    frame = drag_handle(tool, view, start, v, press);
  frame = snapped(tool, view, start, frame);
  if (is_finite(frame)) flush_symmetry(context, frame);
}

std::unique_ptr<HistoryRecorder> symmetry_release(SymmetryTool& tool) {
  if (tool.drag_kind == SymmetryDragKind::None) return nullptr;
  reset_drag(tool);
  tool.drag_kind = SymmetryDragKind::None;
  return std::move(tool.recorder);
}

}  // namespace core::state::tool
