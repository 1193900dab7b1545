#pragma once

#include <cstdint>

#include "mathlib/camera/camera.hpp"
#include "mathlib/vec.hpp"

// What the camera navigation sees of a camera that defines a view and a
// projection. Implemented for the maths library's 3D and 2D cameras in
// cameras.hpp.
namespace camera {

using mathlib::Mat4;
using mathlib::Vec2;
using mathlib::Vec3;
using mathlib::camera::ProjectionType;

/// The orthonormal frame of a camera.
struct Basis {
  Vec3 right;
  Vec3 up;
  Vec3 forward;
};

/// A picking ray.
struct Ray {
  Vec3 origin;
  Vec3 direction;
};

/// A camera with a view and a projection. Positions on screen are viewport
/// pixels; viewport sizes are pixel counts. Main thread; implementations
/// borrow the camera they stand for.
class ViewCamera {
 public:
  virtual ~ViewCamera() = default;

  virtual Vec3 position() const = 0;
  virtual void set_position(Vec3 position) = 0;
  /// The viewing direction.
  virtual Vec3 forward() const = 0;
  /// Stores `forward` normalised, or the zero vector when the reciprocal of
  /// its length is not a finite positive number.
  virtual void set_forward(Vec3 forward) = 0;
  virtual Vec3 up() const = 0;
  /// Stores `up` unchanged.
  virtual void set_up(Vec3 up) = 0;
  virtual ProjectionType projection() const = 0;
  virtual void set_projection(ProjectionType projection) = 0;
  /// The near plane distance.
  virtual float near() const = 0;
  /// Stores both planes; true only when either differs from the stored value.
  virtual bool set_near_far(float near, float far) = 0;
  /// World to camera.
  virtual Mat4 view_matrix() const = 0;
  /// The projection for a `width` x `height` viewport.
  virtual Mat4 projection_matrix(std::uint32_t width, std::uint32_t height) const = 0;
  /// Origin of the picking ray through pixel (x, y).
  virtual Vec3 ray_origin(float x, float y, std::uint32_t width, std::uint32_t height) const = 0;
  /// Direction of that ray.
  virtual Vec3 ray_direction(float x, float y, std::uint32_t width, std::uint32_t height) const = 0;
  /// Projection times view.
  virtual Mat4 view_projection(std::uint32_t width, std::uint32_t height) const = 0;
  /// The camera's orthonormal frame.
  virtual Basis basis() const = 0;
};

}  // namespace camera
