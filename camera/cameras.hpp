#pragma once

#include <optional>

#include "camera/navigable_camera.hpp"
#include "mathlib/camera/camera.hpp"
#include "mathlib/camera/camera2d.hpp"

// The camera interfaces over the maths library's cameras: the 3D viewport
// camera with its orbit origin and saved projection, and the 2D camera of the
// UV view and the reference board. Each form borrows the fields it stands for
// (a panel's camera record) and must not outlive them. Main thread.
namespace camera {

/// `ViewCamera` over a 3D camera. Its projection is the reversed-depth one.
class ViewCamera3d final : public ViewCamera {
 public:
  explicit ViewCamera3d(mathlib::camera::Camera& camera) : camera_(&camera) {}

  Vec3 position() const override { return camera_->position; }
  void set_position(Vec3 position) override { camera_->position = position; }
  Vec3 forward() const override { return camera_->forward; }
  void set_forward(Vec3 forward) override { camera_->forward = mathlib::normalize_or_zero(forward); }
  Vec3 up() const override { return camera_->up; }
  void set_up(Vec3 up) override { camera_->up = up; }
  ProjectionType projection() const override { return camera_->projection; }
  void set_projection(ProjectionType projection) override { camera_->projection = projection; }
  float near() const override { return camera_->near; }
  bool set_near_far(float near, float far) override;
  Mat4 view_matrix() const override { return camera_->view_matrix(); }
  Mat4 projection_matrix(std::uint32_t width, std::uint32_t height) const override;
  Vec3 ray_origin(float x, float y, std::uint32_t width, std::uint32_t height) const override;
  Vec3 ray_direction(float x, float y, std::uint32_t width, std::uint32_t height) const override;
  Mat4 view_projection(std::uint32_t width, std::uint32_t height) const override;
  Basis basis() const override;

 private:
  mathlib::camera::Camera* camera_;
};

/// `ViewCamera` over a 2D camera: the view plane is z = 0 seen along -z, the
/// projection orthographic of the camera's size; near and far do not apply.
class ViewCamera2d final : public ViewCamera {
 public:
  explicit ViewCamera2d(mathlib::camera::Camera2D& camera) : camera_(&camera) {}

  Vec3 position() const override { return {camera_->position.x, camera_->position.y, 0.0f}; }
  void set_position(Vec3 position) override { camera_->position = {position.x, position.y}; }
  Vec3 forward() const override { return {0.0f, 0.0f, -1.0f}; }
  void set_forward(Vec3) override {}
  Vec3 up() const override { return {camera_->up.x, camera_->up.y, 0.0f}; }
  void set_up(Vec3 up) override { camera_->up = {up.x, up.y}; }
  ProjectionType projection() const override { return mathlib::camera::Orthographic{camera_->size}; }
  /// Only an orthographic projection changes the size.
  void set_projection(ProjectionType projection) override;
  float near() const override { return 0.0f; }
  bool set_near_far(float, float) override { return false; }
  Mat4 view_matrix() const override;
  Mat4 projection_matrix(std::uint32_t width, std::uint32_t height) const override;
  Vec3 ray_origin(float x, float y, std::uint32_t width, std::uint32_t height) const override;
  Vec3 ray_direction(float, float, std::uint32_t, std::uint32_t) const override { return {0.0f, 0.0f, -1.0f}; }
  Mat4 view_projection(std::uint32_t width, std::uint32_t height) const override;
  Basis basis() const override;

  /// Camera to world: x axis (u.y, -u.x, 0), y axis (u.x, u.y, 0), z axis
  /// (0, 0, 1), translation (position, 0), u the normalised up vector.
  Mat4 world_transform() const;

 private:
  mathlib::camera::Camera2D* camera_;
};

/// The navigable 3D camera of a viewport panel: the camera, the origin it
/// orbits and the projection saved by a temporary orthographic view. Every
/// operation but the field accessors is the interface's default.
class NavigableCamera3d final : public NavigableCamera {
 public:
  NavigableCamera3d(mathlib::camera::Camera& camera, Vec3& origin, std::optional<ProjectionType>& saved)
      : view_(camera), camera_(&camera), origin_(&origin), saved_(&saved) {}

  bool is_3d() const override { return true; }
  const ViewCamera& camera() const override { return view_; }
  ViewCamera& camera_mut() override { return view_; }
  void set_origin(Vec3 origin) override { *origin_ = origin; }
  Vec3 forward() const override { return camera_->forward; }
  Vec3 origin() const override { return *origin_; }
  Vec3 position() const override { return camera_->position; }
  void set_position(Vec3 position) override { camera_->position = position; }
  ProjectionType projection() const override { return camera_->projection; }
  void set_projection(ProjectionType projection) override { camera_->projection = projection; }

 protected:
  std::optional<ProjectionType>* saved_projection() override { return saved_; }

 private:
  ViewCamera3d view_;
  mathlib::camera::Camera* camera_;
  Vec3* origin_;
  std::optional<ProjectionType>* saved_;
};

/// The navigable 2D camera of a UV view or reference board: not 3D, so
/// rotation drags pan; it turns only about the view axis, orbits nothing (its
/// origin is its position) and has no temporary orthographic view.
class NavigableCamera2d final : public NavigableCamera {
 public:
  explicit NavigableCamera2d(mathlib::camera::Camera2D& camera) : view_(camera), camera_(&camera) {}

  bool is_3d() const override { return false; }
  const ViewCamera& camera() const override { return view_; }
  ViewCamera& camera_mut() override { return view_; }
  Mat4 world_transform() const override { return view_.world_transform(); }
  /// position = the translation's x and y, up = the y axis's x and y
  /// normalised. A transform that would make either non-finite changes
  /// nothing.
  void set_world_transform(const Mat4& transform) override;
  /// Turns the up vector by `angle` when the axis runs along the view
  /// (|axis.z| > 0.1); other axes do nothing.
  void rotate_about_origin(Vec3 axis, float angle) override;
  void set_origin(Vec3) override {}
  Vec3 forward() const override { return {0.0f, 0.0f, -1.0f}; }
  Vec3 origin() const override { return view_.position(); }
  Vec3 position() const override { return view_.position(); }
  void set_position(Vec3 position) override { view_.set_position(position); }
  ProjectionType projection() const override { return view_.projection(); }
  void set_projection(ProjectionType projection) override { view_.set_projection(projection); }
  void enter_temporary_orthographic(Vec3, float) override {}
  void leave_temporary_orthographic(float) override {}
  bool has_temporary_orthographic() const override { return false; }

 private:
  ViewCamera2d view_;
  mathlib::camera::Camera2D* camera_;
};

}  // namespace camera
