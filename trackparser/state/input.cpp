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

void GestureRecord::add_sample(Point position, Instant now) {
  distance += length(current.position, position);
  previous = current;
  current = Sample{position, now};
  recent[recent_index] = current;
  recent_index = static_cast<std::uint8_t>((recent_index + 1) % kRing);
  recent_count = static_cast<std::uint8_t>(std::min(recent_count + 1, kRing));
}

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
  current.add_sample(position, now);
  finished = current;
  current = GestureRecord{};
}

Point PointerTrack::velocity(const GestureRecord& record, Instant now) {
  if (record.recent_count < 2) return {};
  const Instant cutoff = now - std::chrono::milliseconds(100);
  auto qualifies = [&](const Sample& s) { return s.instant && *s.instant >= cutoff; };
  std::array<Sample, GestureRecord::kRing> picked{};
  int n = 0;
  int first = 0;
  while (first < GestureRecord::kRing && !qualifies(record.recent[first])) ++first;
  for (int i = first; i < GestureRecord::kRing; ++i)
    if (qualifies(record.recent[i])) picked[n++] = record.recent[i];
  if (n < 2) return {};
  // Insertion sort by instant, oldest first (at most five samples).
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && *picked[j].instant < *picked[j - 1].instant; --j) std::swap(picked[j], picked[j - 1]);
  double total = 0, sx = 0, sy = 0;
  for (int i = 1; i < n; ++i) {
    const double dt = std::chrono::duration<double>(*picked[i].instant - *picked[i - 1].instant).count();
    if (dt <= 0) continue;
    total += dt;
    // Time-weighted mean of segment velocities: each segment contributes v × dt.
    sx += (picked[i].position.x - picked[i - 1].position.x) / dt * dt;
    sy += (picked[i].position.y - picked[i - 1].position.y) / dt * dt;
  }
  if (total <= 0) return {};
  return {static_cast<float>(sx / total), static_cast<float>(sy / total)};
}

std::uint8_t track_for(PointerKind kind, std::uint8_t button) {
  switch (kind) {
    case PointerKind::Mouse: return std::min<std::uint8_t>(button, 2);
    case PointerKind::Pen: return button == 0 ? 3 : 4;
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
    if (took < Duration::zero()) took = Duration::zero();
    if (took > limits.max_duration) continue;
    if (f.distance > limits.max_distance) continue;
    out.push_back(f.current.position);
  }
  return out;
}

}  // namespace trackparser
