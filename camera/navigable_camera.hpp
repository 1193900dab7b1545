#pragma once

#include <cstdint>
#include <optional>

#include "camera/view_camera.hpp"

namespace camera {

/// What the camera navigation moves: a `ViewCamera` with an orbit origin and
/// an optional temporary orthographic view. Several operations have default
/// behaviours, which the 3D camera uses as they are. No operation ever makes
/// the camera's position, forward or up vector non-finite: a pose that would
/// be refused, the camera keeps its previous one. Main thread; implementations
/// borrow the camera they stand for.
class NavigableCamera {
 public:
  virtual ~NavigableCamera() = default;

  /// False for 2D cameras, whose rotations the navigation turns into pans.
  virtual bool is_3d() const = 0;
  /// The inner camera.
  virtual const ViewCamera& camera() const = 0;
  virtual ViewCamera& camera_mut() = 0;
  /// Camera to world. Default: the inverse of the inner camera's view, with
  /// x = right, y = up, z = minus forward and the position as translation.
  virtual Mat4 world_transform() const;
  /// Default: position = the translation, forward = minus the z axis
  /// normalised (or zero), up = the y axis normalised. When any of these is
  /// not finite (a NaN translation, a zero y axis), writes "Warning:
  /// Attempted to set camera position to NaN. Operation aborted." to standard
  /// output and changes nothing.
  virtual void set_world_transform(const Mat4& transform);
  /// Orbits the camera about the origin by `angle` radians about `axis`,
  /// given in camera space. Default: refused with the same warning when the
  /// new pose would not be finite.
  virtual void rotate_about_origin(Vec3 axis, float angle);
  virtual void set_origin(Vec3 origin) = 0;
  virtual Vec3 forward() const = 0;
  /// The picking ray through pixel (x, y). Default: the inner camera's ray.
  virtual Ray pick_ray(float x, float y, std::uint32_t width, std::uint32_t height) const;
  /// The orbit origin.
  virtual Vec3 origin() const = 0;
  virtual Vec3 position() const = 0;
  virtual void set_position(Vec3 position) = 0;
  virtual ProjectionType projection() const = 0;
  virtual void set_projection(ProjectionType projection) = 0;
  /// Shows the view orthographically, keeping the plane through `pivot`
  /// facing the camera at the same size on a viewport of aspect `aspect`
  /// (width / height). Default: only when no projection is saved and the
  /// projection is a perspective of field of view f: saves it and sets an
  /// orthographic width of 2 d tan(f / 2) aspect, d being the pivot's depth.
  /// A pivot at or behind the camera (no positive finite width) changes
  /// nothing.
  virtual void enter_temporary_orthographic(Vec3 pivot, float aspect);
  /// Ends the temporary orthographic view on a viewport of aspect `aspect`.
  /// Default: puts the saved projection back and clears it; a saved
  /// perspective also moves the camera along its forward vector so that the
  /// origin's plane keeps the width the orthographic view showed. With
  /// nothing saved, nothing changes.
  virtual void leave_temporary_orthographic(float aspect);
  /// True while a projection is saved.
  virtual bool has_temporary_orthographic() const;

 protected:
  /// Where the default temporary orthographic view keeps the saved
  /// projection; null for cameras without such a view (the defaults then
  /// do nothing).
  virtual std::optional<ProjectionType>* saved_projection() { return nullptr; }
  const std::optional<ProjectionType>* saved_projection() const {
    return const_cast<NavigableCamera*>(this)->saved_projection();
  }
};

/// Writes the refusal line of a non-finite camera pose to standard output.
void warn_non_finite_camera_position();

/// width / height of a viewport for the navigation's temporary views and
/// framing: 1 when that is not a finite positive number (an empty viewport).
float navigation_aspect(std::uint32_t width, std::uint32_t height);

}  // namespace camera
