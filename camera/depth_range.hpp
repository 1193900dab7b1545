#pragma once

#include "camera/camera_scene.hpp"

namespace camera {

/// Fits the inner camera's near and far planes around the scene's bounds, so
/// that depth precision follows the model: near is the nearest box corner's
/// depth (at least far / 10000 and 0.0001), far the farthest (at least near +
/// 1). An orthographic camera less than one unit in front of the nearest
/// corner first moves back until it is exactly one unit in front. Without
/// bounds, or when the planes would not be finite, nothing changes. Tells the
/// scene `CameraChanged` when a plane changed and returns whether one did.
/// Main thread.
bool camera_scene_depth_range(CameraScene& scene);

}  // namespace camera
