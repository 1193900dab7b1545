#include "core/state/tool/modules/stabilizer.hpp"

namespace core::state::tool {

PointerSample PointerStabilizer::apply(const PointerSample& sample) {
  if (!*enabled) {
    std::vector<PointerSample>().swap(history);
    cursor = 0;
    average = {};
    rope_point = {};
    return sample;
  }

  mathlib::Vec2 position{sample.x, sample.y};
  float pressure = sample.pressure;
  const std::int32_t n = *average_samples;
  if (n >= 2) {
    const auto count = static_cast<std::size_t>(n);
    history.resize(count, sample);
    // A window made shorter than the cursor would leave it outside the ring.
    if (cursor >= count) cursor = 0;
    if (sample.phase == 0) {
      PointerSample silent = sample;
      silent.pressure = 0.0f;
      history.assign(count, silent);
    }
    history[cursor] = sample;
    cursor = cursor + 1 == count ? 0 : cursor + 1;
    mathlib::Vec2 sum;
    float pressure_sum = 0.0f;
    for (const PointerSample& s : history) {
      sum = sum + mathlib::Vec2{s.x, s.y};
      pressure_sum += s.pressure;
    }
    position = {sum.x / static_cast<float>(count), sum.y / static_cast<float>(count)};
    pressure = pressure_sum / static_cast<float>(count);
  }

  const float rope = *rope_length;
  if (rope > 0.0f) {
    average = position;
    // A new stroke starts where the pen is: a rope point left where the
    // last stroke ended would pull the first dabs towards that end.
    if (sample.phase == 0) rope_point = position;
    const mathlib::Vec2 delta = average - rope_point;
    const float gap = mathlib::length(delta);
    if (gap >= rope) rope_point = rope_point + delta * ((gap - rope) / gap);
    position = rope_point;
  }

  PointerSample out = sample;
  out.x = position.x;
  out.y = position.y;
  out.pressure = pressure;
  return out;
}

}  // namespace core::state::tool
