#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace trackparser {

/// Monotonic instant of a sample; absent means "none".
using Instant = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

/// Kind of device behind a pointer (0 mouse, 1 pen, 2 touch).
enum class PointerKind : std::uint8_t { Mouse = 0, Pen = 1, Touch = 2 };

struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

/// One pointer sample: position in logical pixels and its instant (none when absent).
struct Sample {
  Point position;
  std::optional<Instant> instant;
};

/// One press-to-release gesture of a pointer.
struct GestureRecord {
  static constexpr int kRing = 5;

  Sample start;                   ///< the press sample (instant none: no gesture)
  Sample current;                 ///< the latest sample
  std::optional<Sample> previous; ///< the sample before `current`
  std::array<Sample, kRing> recent{};
  std::uint8_t recent_index = 0;  ///< next slot to write
  std::uint8_t recent_count = 0;  ///< valid samples, at most 5
  float distance = 0;             ///< length of the travelled path
  std::uint8_t source = 0;        ///< track number (see `track_for`)
  // Driver flags of a press: long press and hold detection.
  std::optional<Sample> hold_anchor;
  bool long_press_fired = false;
  bool hold_fired = false;

  /// True while this record holds a gesture (its press instant is known).
  bool is_active() const { return start.instant.has_value(); }
  /// Starts a gesture at the press sample: the ring holds it in slot 0 with a count
  /// of 0, so the first move overwrites it.
  static GestureRecord begin(Point position, Instant now, std::uint8_t source);
  /// Adds a move sample: path length, previous/current and the ring.
  void add_sample(Point position, Instant now);
  /// Widgets' drag threshold for this gesture's source, in logical pixels:
  /// 3 below track 3 (mouse), 6 for the pen (3, 4), 10 for touch (5 and up).
  float drag_threshold() const;
};

/// Per-pointer record: the gesture in progress and the last finished one.
/// Main thread only; plain value.
struct PointerTrack {
  GestureRecord current;   ///< inactive while the pointer is not pressed
  GestureRecord finished;  ///< copy of the last completed gesture (inactive: none)
  Point last_position;
  PointerKind kind = PointerKind::Mouse;
  std::optional<Sample> last_tap;  ///< release of the last tap (double-tap detection)

  bool is_pressed() const { return current.is_active(); }
  /// Starts a gesture (pointer down).
  void press(Point position, Instant now, std::uint8_t source);
  /// Adds a sample while pressed; does nothing while idle.
  void move(Point position, Instant now);
  /// Ends the gesture (pointer up): a final sample, then the current record is
  /// copied into `finished` and the track becomes idle. Does nothing while idle.
  void release(Point position, Instant now);
  /// The gesture a handler sees: the current one, or the finished one while idle.
  const GestureRecord& gesture() const { return is_pressed() ? current : finished; }

  /// Velocity of `record` in logical pixels per second over the 100 ms before
  /// `now`: the displacement of its recent samples with positive time steps divided
  /// by their total duration; (0, 0) with fewer than two qualifying samples.
  static Point velocity(const GestureRecord& record, Instant now);
  static Point velocity(const GestureRecord& record) {
    return velocity(record, std::chrono::steady_clock::now());
  }
};

/// Track number of a pointer: mouse button b → min(b, 2); pen → 3 for the tip
/// (contact 0) and 4 for the eraser; touch finger slot s → 5 + s.
std::uint8_t track_for(PointerKind kind, std::uint8_t button);

/// Limits of a short touch gesture.
struct ShortTouchLimits {
  Duration max_age;
  Duration max_duration;
  float max_distance = 0;
};

/// Release positions of recent short touch gestures, one per qualifying track in
/// order: a touch track whose finished gesture ended at most `max_age` before
/// `now`, lasted at most `max_duration` and travelled at most `max_distance`.
/// Vacant slots (nullopt) and mouse or pen tracks never qualify.
std::vector<Point> recent_short_touch_gestures(std::span<const std::optional<PointerTrack>> tracks,
                                               Instant now, const ShortTouchLimits& limits);

}  // namespace trackparser
