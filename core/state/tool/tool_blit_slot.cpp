/*
 * Turns per-pixel pick records into screen-sized canvases that start out as copies of a layer. A
 * slot is first created with a resolution but no records or canvases, so lookups and sampling are
 * bounded by the records actually present. Sampling maps each record's UV to a layer texel and
 * writes the colour at the same pixel of every domain canvas; marking then only flags domains and
 * touches no pixels.
 */
#include "core/state/tool/tool_blit_slot.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>

#include "support/fatal.hpp"

namespace core::state::tool {
namespace {

using model::layer::CanvasStorage;
using model::layer::Color;
using model::layer::DomainStorage;

}  // namespace

// For 4 texels, c = 0.3 gives round(0.7) = 1, and c = -0.25 wraps to 0.75 and gives round(2.5) =
// 3. At c = 1 the result rounds to 4, which the final clamp brings back to 3.
std::uint64_t nearest_texel(float c, std::uint32_t size) {
  float t = std::fmod(c, 1.0f);
  // fmod keeps the sign of c, so negative coordinates need shifting up by one repeat.
  if (t < 0.0f) t += 1.0f;
  if (c != 0.0f && t == 0.0f) t = 1.0f;
  float v = std::round(static_cast<float>(size) * t - 0.5f);
  if (!(v > 0.0f)) return 0;  // also NaN
  // The float is capped before the cast because converting an out-of-range float to an integer is
  // undefined.
  return std::min<std::uint64_t>(static_cast<std::uint64_t>(std::min(v, 4294967295.0f)), size - 1);
}

const ToolBlitPixel* ToolBlitSlot::pixel_at(std::int64_t x, std::int64_t y) const {
  if (x < 0 || y < 0 || x >= resolution.x || y >= resolution.y) return nullptr;
  const auto i = static_cast<std::size_t>(x + y * std::int64_t{resolution.x});
  // The records can be fewer than the resolution promises, as in a newly added slot, so the index
  // is checked as well.
  return i < pixels.size() ? &pixels[i] : nullptr;
}

void resize_tool_blit_slots(std::vector<ToolBlitSlot>& slots, std::size_t count, IVec2 size) {
  if (slots.size() > count) {
    slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(count), slots.end());
    return;
  }
  while (slots.size() < count) {
    ToolBlitSlot slot;
    slot.resolution = size;
    slots.push_back(std::move(slot));
  }
}

void sample_layer_into_slot(ToolBlitSlot& slot, const model::layer::CanvasLayer& layer) {
  const std::int64_t w = slot.resolution.x, h = slot.resolution.y;
  // Also keeps the width division below and `nearest_texel` from meeting a zero size.
  if (w < 1 || h < 1 || layer.resolution.x < 1 || layer.resolution.y < 1) return;
  const auto lw = static_cast<std::uint32_t>(layer.resolution.x);
  const auto lh = static_cast<std::uint32_t>(layer.resolution.y);
  const std::size_t n = std::min(slot.pixels.size(), static_cast<std::size_t>(w * h));
  std::vector<CanvasStorage>& canvases = slot.domain_canvases.canvases;
  if (layer.domain_storages.size() < canvases.size()) support::fatal("layer has no storage for a sampled domain");

  for (std::size_t d = 0; d < canvases.size(); ++d) {
    const Color fallback = d == 0 ? Color{1, 1, 1, 1} : Color{0, 0, 0, 1};
    const DomainStorage& storage = layer.domain_storages[d];
    CanvasStorage& out = canvases[d];
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t i = r.begin(); i < r.end(); ++i) {
        const ToolBlitPixel& p = slot.pixels[i];
        if (!p.has_triangle()) continue;
        // Stays in effect when the storage offers neither a constant nor a canvas.
        Color value = fallback;
        if (const Color* constant = storage.constant_color()) {
          value = *constant;
        } else if (const CanvasStorage* canvas = storage.canvas()) {
          value = canvas->get_pixel(nearest_texel(p.uv.x, lw), nearest_texel(p.uv.y, lh));
        }
        // Records run row by row: with a width of 100, record 205 is column 5 of row 2.
        out.set_pixel(i % static_cast<std::size_t>(w), i / static_cast<std::size_t>(w), value);
      }
    });
  }
}

void mark_painted_domains(ToolBlitSlot& slot, std::span<const std::uint64_t> domains) {
  std::vector<bool>& painted = slot.domain_canvases.painted;
  for (const std::uint64_t d : domains) {
    if (d >= slot.domain_canvases.canvases.size()) continue;
    // The flags grow only as far as the highest marked domain, so the list may be shorter than the
    // canvases.
    if (painted.size() <= d) painted.resize(static_cast<std::size_t>(d) + 1, false);
    painted[static_cast<std::size_t>(d)] = true;
  }
}

}  // namespace core::state::tool
