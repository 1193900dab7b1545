/*
 * Follows pointer gestures from press to release and picks out recent short touches. A press
 * starts a record, moves add samples to it, and a release moves it to `finished`, where the touch
 * query reads it. The query looks at finished gestures only, so a finger still down does not count
 * by its current press.
 */
#include "trackparser/state/input.hpp"

#include <algorithm>
#include <cmath>

namespace trackparser {

namespace {
float length(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }
}  // namespace

GestureRecord GestureRecord::begin(Point position, Instant now, std::uint8_t source) {
  GestureRecord r;
  r.start = Sample{position, now};
  r.current = r.start;
  r.recent[0] = r.start;
  r.source = source;
  return r;
}

// The order matters: the distance is measured from the old `current`, which is then saved as
// `previous` before it is replaced. The ring index wraps at kRing, and the count stops there.
void GestureRecord::add_sample(Point position, Instant now) {
  distance += length(current.position, position);
  previous = current;
  current = Sample{position, now};
  recent[recent_index] = current;
  recent_index = static_cast<std::uint8_t>((recent_index + 1) % kRing);
  recent_count = static_cast<std::uint8_t>(std::min(recent_count + 1, kRing));
}

// The cut-offs match the numbers track_for gives: 0 to 2 for the mouse, 3 and 4 for the pen, 5 and
// up for touch.
float GestureRecord::drag_threshold() const {
  if (source < 3) return 3.0f;
  if (source < 5) return 6.0f;
  return 10.0f;
}

void PointerTrack::press(Point position, Instant now, std::uint8_t source) {
  current = GestureRecord::begin(position, now, source);
  last_position = position;
}

void PointerTrack::move(Point position, Instant now) {
  last_position = position;
  if (is_pressed()) current.add_sample(position, now);
}

void PointerTrack::release(Point position, Instant now) {
  last_position = position;
  if (!is_pressed()) return;
  // The release point has to be added before the copy, or the finished gesture would lack its last
  // stretch and its end time.
  current.add_sample(position, now);
  finished = current;
  current = GestureRecord{};
}

std::uint8_t track_for(PointerKind kind, std::uint8_t button) {
  switch (kind) {
    case PointerKind::Mouse: return std::min<std::uint8_t>(button, 2);
    case PointerKind::Pen: return button == 0 ? 3 : 4;
    // The sum is an int and is capped before narrowing: 5 + 251 = 256 becomes 255, where a bare
    // cast would wrap to 0, a mouse track.
    case PointerKind::Touch: return static_cast<std::uint8_t>(std::min(5 + button, 255));
  }
  return 0;
}

std::vector<Point> recent_short_touch_gestures(std::span<const std::optional<PointerTrack>> tracks,
                                               Instant now, const ShortTouchLimits& limits) {
  std::vector<Point> out;
  for (const auto& slot : tracks) {
    if (!slot || slot->kind != PointerKind::Touch) continue;
    const GestureRecord& f = slot->finished;
    if (!f.is_active() || !f.current.instant) continue;
    if (now - *f.current.instant > limits.max_age) continue;
    Duration took = *f.current.instant - *f.start.instant;
    // An end before the start counts as a duration of zero.
    if (took < Duration::zero()) took = Duration::zero();
    if (took > limits.max_duration) continue;
    // This is the length of the path, not the gap between its ends: 5 out and 5 back counts as 10.
    if (f.distance > limits.max_distance) continue;
    out.push_back(f.current.position);
  }
  return out;
}

}  // namespace trackparser
