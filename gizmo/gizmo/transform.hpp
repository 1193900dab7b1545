#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "mathlib/camera/camera.hpp"
#include "mathlib/vec.hpp"

namespace draw {
class ShapeDrawList;
}

// The transform gizmo: handles that move, turn and scale a frame (a position
// with three basis vectors) in the 3D viewport. Translate: three axis arrows,
// a centre point and a free-move disc. Rotate: three axis rings and a screen
// ring about the view axis. Scale: three axis squares out beyond the arrows
// and a uniform-scale knob up and to the right of the centre.
//
// Handle sizes are logical pixels and stay the same on screen whatever the
// gizmo's distance: every use converts them into world units at the gizmo's
// depth (`world_size`). Positions on screen are viewport pixels (origin
// top-left, y down). Pick tests fail without a pointer in the view; a point
// that cannot be projected never hits.
//
// Sections: the view and the frame; shared maths; handle records with their
// drawing, picking and dragging; the assembled gizmo with its press order.
// Plain values and pure functions apart from the records' own drag state;
// main thread.
namespace gizmo::gizmo {

using mathlib::Mat4;
using mathlib::Vec2;
using mathlib::Vec3;

// ---------------------------------------------------------------- view and frame

/// What the gizmo is seen through, built by the caller every frame.
struct GizmoView {
  /// The panel's camera (projection kind and value, position, forward, up,
  /// near and far).
  mathlib::camera::Camera camera;
  /// Whether `pointer` holds a position (both callers give one).
  bool pointer_present = false;
  /// Pointer position, viewport pixels.
  Vec2 pointer;
  /// Viewport width and height, pixels.
  mathlib::IVec2 viewport_size;
  /// Display scale: device pixels per logical pixel.
  float scale = 1.0f;
  /// Multiplies the pick tolerances of the centre point, knob, squares,
  /// rings and screen ring (not of the arrows and the free-move disc).
  float hit_factor = 1.0f;

  /// This view with the pointer at `pointer` (presence unchanged).
  GizmoView with_pointer(Vec2 pointer) const;
};

/// The edited frame: columns x axis, y axis, z axis, position; the axis a
/// handle works on (0, 1 or 2; any other value means none); whether scale
/// factors of zero and below are allowed.
struct GizmoTransform {
  Mat4 matrix;
  std::uint32_t axis = 0;
  bool allow_negative_scale = false;

  Vec3 position() const { return matrix.cols[3].xyz(); }
  /// The column of `axis`, or the zero vector when it names none.
  Vec3 axis_column() const;
};

/// The line an arrow works on: an origin and a direction (not necessarily of
/// unit length).
struct GizmoAxis {
  Vec3 origin;
  Vec3 direction;
};

// ---------------------------------------------------------------- shared maths

/// The world length of `pixels` logical pixels at `point`: 0 for a viewport
/// narrower than 1 pixel; orthographic: pixels x scale x width / viewport
/// width; perspective: the frustum's width at the point's depth d along the
/// unit forward, pixels x scale x d x 2 a tan(fov / 2) / viewport width
/// (aspect a), or 0 when the forward is degenerate or d <= 0.
float world_size(const GizmoView& view, float pixels, Vec3 point);

/// The viewport pixel of world point `p` through the camera's reversed-depth
/// projection: ((ndc.x + 1) / 2 x max(w - 1, 1), (1 - ndc.y) / 2 x max(h - 1,
/// 1)). Both coordinates NaN when |clip w| < 1e-6 or the viewport has no
/// area, so that every distance test with it fails.
Vec2 project_to_pixels(const GizmoView& view, Vec3 p);

/// The picking ray through a viewport pixel (origin, direction).
struct PointerRay {
  Vec3 origin;
  Vec3 direction;
};
PointerRay pointer_ray(const GizmoView& view, Vec2 pixel);

/// The parameter s of the point of the line `origin` + `axis` s closest to
/// the ray: 0 for an axis of squared length <= 1e-8 or for a line parallel to
/// the ray; -e / |axis|^2 (e = axis . (origin - ray origin)) for a ray
/// direction of squared length <= 1e-8.
float closest_line_parameter(Vec3 origin, Vec3 axis, const PointerRay& ray);

/// Distance from `p` to the segment `a`-`b` (a segment of squared length <=
/// 1.1920929e-7 counts as its start).
float distance_to_segment(Vec2 p, Vec2 a, Vec2 b);

/// The viewing direction of unit length (zero for a degenerate camera).
Vec3 view_forward(const GizmoView& view);

// ---------------------------------------------------------------- pick tests

/// Centre point: the pointer lies within `radius` x scale x hit factor of the
/// pixel of `point`.
bool gizmo_hit_test_a(float radius, const GizmoView& view, Vec3 point);
/// Screen ring about `centre`: the pointer's distance from the centre's
/// pixel differs from `radius` x scale by less than 15 x scale x hit factor.
bool gizmo_hit_test_b(float radius, const GizmoView& view, Vec3 centre);
/// Free-move disc: enabled (`enable` not 0) and the pointer within `radius`
/// x scale of the pixel of `point` (no hit factor).
bool gizmo_hit_test_c(float radius, std::uint8_t enable, const GizmoView& view, Vec3 point);
/// Uniform-scale knob at the pixel of the transform's position plus (offset,
/// -offset) x scale x 0.70710677: the pointer within `radius` x scale x hit
/// factor of it.
bool gizmo_hit_test_d(float offset, float radius, const GizmoView& view, const GizmoTransform& transform);

// ---------------------------------------------------------------- handles

/// What a press did: not on the handle (try the next one), on it but no drag
/// could start (the press is not taken), or a drag started.
enum class PressResult : std::uint8_t { NotHit, NotStarted, Started };

/// A handle's drag state: both words zero while idle; a press sets (1, 0);
/// the controller zeroes it on release.
struct HandleDrag {
  std::uint64_t first = 0;
  std::uint64_t second = 0;

  bool is_idle() const { return first == 0 && second == 0; }
  static HandleDrag pressed() { return {1, 0}; }
  friend bool operator==(const HandleDrag&, const HandleDrag&) = default;
};

/// One axis arrow: a segment from `second_distance` to `first_distance`
/// logical pixels out along its axis.
struct ArrowHandle {
  /// Set from press to release.
  bool active = false;
  /// The axis origin at press.
  Vec3 start_origin;
  /// The press found a start offset.
  bool started = false;
  /// Distance along the axis of the pressed point.
  float start_offset = 0.0f;
  /// RGBA8, red in the lowest byte.
  std::uint32_t color = 0;
  float first_distance = 0.0f;
  float second_distance = 0.0f;

  /// The pixels of origin + direction x world size(d) for the two distances,
  /// sizes taken at the origin, direction as stored.
  static std::array<Vec2, 2> screen_segment(float first_distance, float second_distance, const GizmoView& view,
                                            const GizmoAxis& axis);
  /// Whether the pointer is on the arrow: the axis not within 0.95 of the
  /// view direction and the pointer within 15 x scale of its segment.
  bool hit_test(const GizmoView& view, const GizmoAxis& axis) const;
  /// Appends the segment to the viewport list: width 4 (6 while the pointer
  /// is within 15 x scale of it), outline 2, the arrow's colour; nothing for
  /// an axis within 0.95 of the view direction or a segment that cannot be
  /// projected.
  void draw(const GizmoView& view, draw::ShapeDrawList& viewport_list, const GizmoAxis& axis) const;
  /// On a hit at (`x`, `y`): active, the start origin and the offset along
  /// the axis of the point closest to the pointer's ray; started.
  PressResult press(const GizmoView& view, float x, float y, const GizmoAxis& axis);
  /// Moves `axis.origin` along the axis so that the pressed point follows
  /// the pointer's ray, from the state saved at press. Nothing unless active
  /// and started.
  void drag(const GizmoView& view, float x, float y, GizmoAxis& axis) const;
};

/// One axis square (the transform's axis) or the uniform-scale knob.
struct ScaleHandle {
  HandleDrag drag_state;
  /// The transform's matrix at press.
  Mat4 start_transform;
  /// A start distance was found.
  bool started = false;
  /// Distance along the axis at press.
  float start_distance = 0.0f;
  std::uint32_t color = 0;
  /// Logical pixels from the gizmo origin to the square's centre.
  float offset = 0.0f;
  /// Side in logical pixels, and while hovered or pressed.
  std::uint32_t size = 0;
  std::uint32_t hovered_size = 0;
  /// Pick radius, logical pixels.
  float hit_radius = 0.0f;

  /// The pixel of position + normalise(axis column) x world size(`offset`);
  /// none when the transform names no axis or its column is zero; NaN when
  /// it cannot be projected.
  static std::optional<Vec2> screen_position(float offset, const GizmoView& view, const GizmoTransform& transform);
  /// The square's pick: a usable axis not within 0.95 of the view direction
  /// and the pointer within `radius` x scale x hit factor of its centre.
  static bool hit_test(float offset, float radius, const GizmoView& view, const GizmoTransform& transform);
  /// Appends the square (outline width 1 and outline 2, then filled) of side
  /// size x scale, hovered size while pressed or hit; nothing for an unusable
  /// axis or one within 0.95 of the view direction.
  void draw(const GizmoView& view, draw::ShapeDrawList& viewport_list, const GizmoTransform& transform) const;
  /// The same square drawn as the uniform-scale knob, at the centre's pixel
  /// plus (offset, -offset) x scale x 0.70710677, hovered per
  /// `gizmo_hit_test_d`.
  void draw_uniform_knob(const GizmoView& view, draw::ShapeDrawList& viewport_list,
                         const GizmoTransform& transform) const;
  /// On a hit (offset and hit radius): records the start transform and the
  /// distance along the axis of the point closest to the pointer's ray;
  /// not started for an unusable axis or a distance that is not finite or
  /// within 1.1920929e-7 of zero.
  PressResult press(const GizmoView& view, float x, float y, const GizmoTransform& transform);
  /// Scales the axis column of the start transform by the pointer's distance
  /// along it over the start distance (at least 1e-4 unless negative scale
  /// is allowed); the other columns and the position are the start's.
  /// Nothing unless pressed and started.
  void drag(const GizmoView& view, float x, float y, GizmoTransform& transform) const;
};

/// One axis ring (the transform's axis).
struct RingHandle {
  HandleDrag drag_state;
  /// The three axis columns and the position column at press.
  std::array<mathlib::Vec4, 3> start_basis{};
  mathlib::Vec4 start_position;
  /// A start vector was found.
  bool started = false;
  /// From the centre to the pressed point, in the ring's plane.
  Vec3 start_vector;
  /// 1 turns angle snapping on.
  std::int32_t snap_enabled = 0;
  /// Angle step, radians.
  float snap_step = 0.0f;
  /// Copy of `snap_enabled`, taken at each drag step.
  std::int32_t applied_snap = 0;
  /// Current signed angle, radians (0 at press).
  float angle = 0.0f;
  std::uint32_t color = 0;
  /// Radius in logical pixels.
  float radius = 0.0f;

  /// The ring's pick: its axis within reach of the view direction (1 -
  /// |axis . forward| <= 0.7, axis as stored) and the ring's point nearest to
  /// where the pointer's ray meets its plane within 15 x scale x hit factor
  /// of the pointer on screen.
  static bool hit_test(float radius, const GizmoView& view, const GizmoTransform& transform);
  /// Appends the ring as a scene circle about the position facing its axis:
  /// world radius from `radius`, width 4 (6 while pressed or hit), outline
  /// 2, depth bias -1, its colour.
  void draw(const GizmoView& view, draw::ShapeDrawList& scene_list, const GizmoTransform& transform) const;
  /// On a hit: saves the start basis and position and the vector from the
  /// centre to where the pointer's ray meets the ring's plane; not started
  /// when the ray misses the plane or meets it at the centre.
  PressResult press(const GizmoView& view, float x, float y, const GizmoTransform& transform);
  /// Turns the start frame about the axis through its position by the
  /// signed angle between the start vector and the pointer's point in the
  /// plane, snapped to `snap_step` when snapping is on. Nothing unless
  /// pressed and started, or when the pointer's ray misses the plane.
  void drag(const GizmoView& view, float x, float y, GizmoTransform& transform);
};

/// The screen ring: rotation about the view axis, dragged by the controller.
struct ScreenRing {
  std::uint32_t color = 0;
  float radius = 0.0f;
  float start_angle = 0.0f;
};

/// The centre point: free translation, dragged by the controller.
struct CentrePoint {
  float radius = 0.0f;

  /// One white scene disc at `position`, width 6 (8 while `pressed` or hit),
  /// outline 2, depth bias -1.
  void draw(const GizmoView& view, draw::ShapeDrawList& scene_list, Vec3 position, bool pressed) const;
};

/// The free-move disc, dragged by the controller.
struct FreeMoveDisc {
  float radius = 0.0f;
  std::uint8_t enabled = 0;
  std::uint32_t color = 0;
  /// While hovered or pressed.
  std::uint32_t hovered_color = 0;

  /// When enabled, one scene disc at `position` of width round(2 x radius),
  /// outline 0, depth bias -1, in the hovered colour while `pressed` or hit.
  void draw(const GizmoView& view, draw::ShapeDrawList& scene_list, Vec3 position, bool pressed) const;
};

/// The snap of a translation: in the view plane (kind 1) or along a unit
/// axis (any other kind).
struct TranslationConstraint {
  std::uint32_t kind = 0;
  Vec3 axis_direction;

  static constexpr std::uint32_t kViewPlane = 1;
};

/// `moved` with its translation from `start` reduced to the constraint (the
/// part along the view direction, or across the axis, dropped) and each
/// component rounded to a multiple of `step` (when `step` is finite and
/// above 0 and the component finite); w kept from `moved`. A degenerate view
/// direction, or a view plane without a usable side axis, gives `moved`.
GizmoTransform snap_translation(const GizmoView& view, const GizmoTransform& start, const GizmoTransform& moved,
                                const TranslationConstraint& constraint, float step);

// ---------------------------------------------------------------- the assembled gizmo

/// Every handle, in the order a press tries them.
enum class GizmoHandle : std::uint8_t {
  UniformScale = 0,
  ScaleX = 1,
  ScaleY = 2,
  ScaleZ = 3,
  Centre = 4,
  ArrowX = 5,
  ArrowY = 6,
  ArrowZ = 7,
  RingX = 8,
  RingY = 9,
  RingZ = 10,
  ScreenRing = 11,
  FreeMove = 12,
};
inline constexpr std::size_t kGizmoHandleCount = 13;

/// The handles of one gizmo with their switches.
struct TransformGizmo {
  std::array<ArrowHandle, 3> arrows;
  std::array<RingHandle, 3> rings;
  std::array<ScaleHandle, 3> squares;
  ScaleHandle uniform_scale;
  ScreenRing screen_ring;
  CentrePoint centre;
  FreeMoveDisc free_move;
  bool translate_group = true;
  bool rotate_group = true;
  bool scale_group = false;
  /// Per `GizmoHandle`.
  std::array<bool, kGizmoHandleCount> handle_enabled{};

  /// The gizmo of the symmetry-origin tool: axis colours x (190, 70, 70),
  /// y (85, 150, 80), z (75, 100, 190) for rings, arrows and squares; rings
  /// of 120; a white screen ring of 140; arrows from 20 to 100; a centre of
  /// 12; squares at 160 of size 12 (14 hovered) picked within 10; a white
  /// knob at 160 of size 12 (14) picked within 11; a free-move disc of 140,
  /// transparent until hovered (10, 10, 10, 10); translate and rotate on,
  /// scale off, every handle switched on, everything idle.
  static TransformGizmo symmetry_origin();

  /// Whether the handle's group and its own switch are on.
  bool is_enabled(GizmoHandle handle) const;

  /// The first enabled handle the view's pointer is on, in press order
  /// (scale: knob, x, y, z squares; translate: centre, x, y, z arrows;
  /// rotate: x, y, z rings, screen ring; the free-move disc), or none. The
  /// arrows are tested along the frame's axes from its position.
  std::optional<GizmoHandle> hovered_handle(const GizmoView& view, const Mat4& frame) const;

  /// A press at (`x`, `y`): tries the enabled handles in press order and
  /// returns the first whose press starts a drag (the centre, knob, screen
  /// ring and free-move disc start on a hit; the controller drags them).
  /// Handles that are hit but cannot start are passed over.
  std::optional<GizmoHandle> press(const GizmoView& view, float x, float y, const GizmoTransform& frame);

  /// Zeroes every handle's drag state (release).
  void release();

  /// Draws the enabled handles of `frame` (its first three columns the axes,
  /// the fourth the position) in this order: the free-move disc; the
  /// translate group (centre point, x, y, z arrows); the scale group (x, y,
  /// z squares, uniform-scale knob); the rotate group (x, y, z rings, the
  /// screen ring facing the viewer), each group only while switched on. The
  /// discs, rings and screen ring go into `scene_list`, the arrows, squares
  /// and knob into `viewport_list`. The handle `hovered_handle` finds is the
  /// only one drawn with the view's pointer, every other one with no
  /// pointer, so at most one shows its highlight. A ring whose axis lies
  /// nearly in the view plane (1 - |forward . axis| > 0.7) is left out.
  /// `pressed` is the handle being dragged, drawn as hovered. Main thread.
  void draw(const GizmoView& view, draw::ShapeDrawList& scene_list, draw::ShapeDrawList& viewport_list,
            const Mat4& frame, std::optional<GizmoHandle> pressed) const;
};

/// The frame's line of axis `axis` (0 to 2): from its position along its
/// column.
GizmoAxis frame_axis(const Mat4& frame, std::uint32_t axis);

}  // namespace gizmo::gizmo
