#pragma once

// A camera scene over a camera record of its own, with a fixed viewport size,
// pointer tracks the test fills, an optional picker and bounds, and the log of
// what it was told about navigation; and helpers to project points the way
// the pick rays address pixels.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "camera/camera_scene.hpp"
#include "camera/cameras.hpp"
#include "camera/projection.hpp"

namespace camera::testing {

using mathlib::camera::Orthographic;
using mathlib::camera::Perspective;

class FakeScene final : public CameraScene {
 public:
  /// A 3D scene (the default camera at (0, 0, 5) looking along -Z at the
  /// origin), or a 2D one.
  explicit FakeScene(bool is_3d = true) {
    if (is_3d) {
      nav_ = std::make_unique<NavigableCamera3d>(cam, origin, saved);
    } else {
      nav_ = std::make_unique<NavigableCamera2d>(cam2d);
    }
  }
  FakeScene(const FakeScene&) = delete;
  FakeScene& operator=(const FakeScene&) = delete;

  NavigableCamera& camera() override { return *nav_; }
  ViewportSize viewport_size() const override { return size; }
  std::optional<PointerTrackTable> pointer_tracks() const override {
    if (!has_tracks) return std::nullopt;
    return PointerTrackTable{tracks, now};
  }
  std::optional<Vec3> pick(float x, float y) override {
    if (!picker) return std::nullopt;
    return picker(x, y);
  }
  std::optional<Bounds> scene_bounds() const override { return bounds; }
  void set_navigation(NavigationKind kind) override { navigation.push_back(kind); }

  /// The pixel (viewport pixels as the pick rays address them) at which a
  /// world point appears.
  Vec2 pixel_of(Vec3 world) const {
    const mathlib::Vec4 clip = view_camera().view_projection(size.width, size.height) *
                               mathlib::Vec4{world.x, world.y, world.z, 1.0f};
    const float nx = clip.x / clip.w, ny = clip.y / clip.w;
    return {(nx + 1.0f) * 0.5f * static_cast<float>(size.width - 1),
            (1.0f - ny) * 0.5f * static_cast<float>(size.height - 1)};
  }

  /// A pointer track slot `id` holding a track pressed at `at` (live), or
  /// released there (ended).
  trackparser::PointerTrack& add_track(std::uint8_t id, Vec2 at, bool live = true,
                                       trackparser::PointerKind kind = trackparser::PointerKind::Touch) {
    if (tracks.size() <= id) tracks.resize(id + 1u);
    tracks[id].emplace();
    tracks[id]->kind = kind;
    tracks[id]->press({at.x, at.y}, now, id);
    if (!live) tracks[id]->release({at.x, at.y}, now);
    return *tracks[id];
  }

  mathlib::camera::Camera cam;
  Vec3 origin{};
  std::optional<ProjectionType> saved;
  mathlib::camera::Camera2D cam2d{{0.0f, 0.0f}, 10.0f, {0.0f, 1.0f}};
  ViewportSize size{201, 101};
  std::vector<std::optional<trackparser::PointerTrack>> tracks;
  bool has_tracks = true;
  trackparser::Instant now = trackparser::Instant{} + std::chrono::seconds(1000);
  std::function<std::optional<Vec3>(float, float)> picker;
  std::optional<Bounds> bounds;
  std::vector<NavigationKind> navigation;

 private:
  const ViewCamera& view_camera() const { return nav_->camera(); }
  std::unique_ptr<NavigableCamera> nav_;
};

inline void expect_near(Vec3 got, Vec3 want, float tolerance, const char* what = "") {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

inline void expect_near(Vec2 got, Vec2 want, float tolerance, const char* what = "") {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
}

}  // namespace camera::testing
