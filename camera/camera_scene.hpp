#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "camera/navigable_camera.hpp"
#include "trackparser/state/input.hpp"

namespace camera {

/// A viewport's render size in pixels.
struct ViewportSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

/// An axis-aligned box.
struct Bounds {
  Vec3 min;
  Vec3 max;
};

/// The toolkit's pointer tracks by track id (mouse buttons 0 to 2, pen 3 and
/// 4, touch fingers from 5), with the instant their velocities are measured
/// at. A track is live while its pointer is pressed; a slot is vacant before
/// its pointer's first event. Borrowed for one call.
struct PointerTrackTable {
  std::span<const std::optional<trackparser::PointerTrack>> tracks;
  trackparser::Instant now;

  /// The track in slot `id`, or null when the slot is vacant or outside the
  /// table.
  const trackparser::PointerTrack* track(std::uint8_t id) const {
    if (id >= tracks.size() || !tracks[id]) return nullptr;
    return &*tracks[id];
  }
  /// True when the track's pointer is pressed.
  bool is_live(std::uint8_t id) const {
    const trackparser::PointerTrack* t = track(id);
    return t != nullptr && t->is_pressed();
  }
};

/// What the renderer hears of navigation (`CameraScene::set_navigation`).
enum class NavigationKind : std::uint8_t { Started = 0, CameraChanged = 1, Ended = 2 };

/// Everything a viewport panel lends the camera navigation for one call: its
/// camera, its size, the pointer tracks, picking against the visible
/// surfaces, their bounds, and a way to tell the renderer that navigation
/// starts, goes on or ends. Main thread; built fresh for each call.
class CameraScene {
 public:
  virtual ~CameraScene() = default;

  /// The panel's camera, writable.
  virtual NavigableCamera& camera() = 0;
  /// The panel's render size in pixels.
  virtual ViewportSize viewport_size() const = 0;
  /// The pointer tracks; none when the platform offers none.
  virtual std::optional<PointerTrackTable> pointer_tracks() const = 0;
  /// The nearest visible surface point under pixel (x, y), or none.
  virtual std::optional<Vec3> pick(float x, float y) = 0;
  /// The union of the visible surfaces' bounds, or none.
  virtual std::optional<Bounds> scene_bounds() const = 0;
  /// Tells the renderer that navigation started, changed the camera or ended.
  virtual void set_navigation(NavigationKind kind) = 0;
  /// `set_navigation(CameraChanged)`.
  virtual void notify_camera_changed() { set_navigation(NavigationKind::CameraChanged); }
};

}  // namespace camera
