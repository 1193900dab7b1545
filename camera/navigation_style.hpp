#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "camera/camera_scene.hpp"

// The arithmetic that turns one drag step, one two-finger step, one zoom
// step or one gesture into a camera change. Degenerate input (tiny deltas,
// rays parallel to the pan plane, planes behind the ray, missing anchors) is
// skipped silently. Main thread.
namespace camera {

/// What a drag does. Stable numbers.
enum class NavigationMode : std::uint8_t { Rotate = 0, Pan = 1, Zoom = 2, Roll = 3 };

/// One drag step: the grabbed point (kept by the caller between steps), the
/// controller's speeds, the pointer position and the move since the previous
/// step (viewport pixels).
struct DragStep {
  std::optional<Vec3> anchor;
  float rotation_speed = 0.5f;
  float zoom_speed = 0.5f;
  Vec2 position;
  Vec2 delta;
};

/// One finger of a two-finger step: its grabbed point and its position.
struct FingerPoint {
  std::optional<Vec3> anchor;
  Vec2 position;
};

/// A navigation style, made for every drag and every inertia step.
class NavigationStyle {
 public:
  virtual ~NavigationStyle() = default;
  virtual void begin(CameraScene& scene) = 0;
  virtual void drag(CameraScene& scene, NavigationMode mode, const DragStep& step) = 0;
  virtual void two_finger(CameraScene& scene, const FingerPoint& first, const FingerPoint& second) = 0;
};

/// Rotation that keeps world +Y up, with the polar angle held between 0.087
/// and 3.054 radians; roll does nothing; two fingers pinch and pan.
class TurntableStyle final : public NavigationStyle {
 public:
  void begin(CameraScene&) override {}
  void drag(CameraScene& scene, NavigationMode mode, const DragStep& step) override;
  void two_finger(CameraScene& scene, const FingerPoint& first, const FingerPoint& second) override;
};

/// Rotation about the camera's own axes without limit, roll, and a
/// two-finger twist besides the pinch and pan.
class TrackballStyle final : public NavigationStyle {
 public:
  /// Forgets the recorded twist angle.
  void begin(CameraScene&) override { recorded_angle_ = 0.0f; }
  void drag(CameraScene& scene, NavigationMode mode, const DragStep& step) override;
  void two_finger(CameraScene& scene, const FingerPoint& first, const FingerPoint& second) override;

  float recorded_angle() const { return recorded_angle_; }

 private:
  // The angle between the anchors' and the fingers' directions when the twist
  // started; later steps roll the camera to keep it.
  float recorded_angle_ = 0.0f;
};

/// A new style: turntable or trackball.
std::unique_ptr<NavigationStyle> make_navigation_style(bool turntable);

/// A zoom step of `amount` notches of `step`: an orthographic width becomes
/// (1 - amount step) times wider (at least 0.001); a perspective camera moves
/// the fraction amount x step of its distance towards the origin.
void step_zoom(NavigableCamera& camera, float amount, float step);

/// Moves the camera so that `anchor` lies under the pixel `position` again
/// (on the plane through the anchor facing the camera) and orbits the anchor.
void pan_to_anchor(CameraScene& scene, Vec3 anchor, Vec2 position);

/// A drag zoom of `dy` pixels at `zoom_speed` (dragging down zooms in): an
/// orthographic width shrinks by zoom_speed dy / 100 (at least 0.001); a
/// perspective camera moves along its forward vector by zoom_speed dy / 100 of
/// its distance to the anchor (at least 0.1; 1 without an anchor). The anchor,
/// when given, becomes the origin.
void zoom_towards(CameraScene& scene, std::optional<Vec3> anchor, float zoom_speed, float dy);

}  // namespace camera
