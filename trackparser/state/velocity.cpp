// Release velocity of a gesture over its last 100 ms.

#include "trackparser/state/input.hpp"

#include <chrono>
#include <utility>

namespace trackparser {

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

}  // namespace trackparser
