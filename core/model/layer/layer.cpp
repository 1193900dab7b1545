#include "core/model/layer/layer.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "core/model/layer/layer_stack.hpp"
#include "mathlib/color/blend.hpp"

namespace core::model::layer {

std::expected<void, CanvasError> CanvasLayer::match_domains(const DomainContainer& domains) {
  std::size_t n = domains.count();
  // Convert first and change the layer only when every conversion worked,
  // so a failed allocation leaves the layer as it was.
  std::vector<std::pair<std::size_t, CanvasStorage>> converted;
  for (std::size_t i = 0; i < std::min(n, domain_storages.size()); ++i) {
    const CanvasStorage* canvas = domain_storages[i].canvas();
    PixelKind wanted = pixel_kind_of(domains.domain(i)->format);
    if (!canvas || canvas->kind() == wanted) continue;
    auto result = convert_canvas_storage(*canvas, wanted);
    if (!result) return std::unexpected(result.error());
    converted.emplace_back(i, std::move(*result));
  }
  domain_storages.resize(n);
  for (auto& [i, canvas] : converted) domain_storages[i] = DomainStorage::canvas(std::move(canvas));
  return {};
}

// ---------------------------------------------------------------------------
// Sampling

namespace {

// u - trunc(u), moved into [0, 1); a non-zero whole number maps to 1, so
// u = 1.0 reads the last column and not the first.
inline float wrap_unit(float u) {
  float f = u - std::trunc(u);
  if (f < 0.0f) f += 1.0f;
  if (f == 0.0f && u != 0.0f) f = 1.0f;
  return f;
}

// round(size x f - 0.5) half away from zero, clamped to 0 .. size - 1
// (NaN reads as 0). `size` is at least 1.
inline std::uint64_t texel_coord(float f, std::int32_t size) {
  float v = static_cast<float>(size) * f - 0.5f;
  if (!(v > 0.0f)) return 0;
  float last = static_cast<float>(size - 1);
  if (v >= last) return static_cast<std::uint64_t>(size - 1);
  // 0 < v < size - 1: truncation is in range and exact below 2^23; above,
  // v is already whole.
  auto whole = static_cast<std::uint64_t>(v);
  if (v - static_cast<float>(whole) >= 0.5f) ++whole;
  return whole;
}

// The index of the texel of `canvas` nearest (u, v) on a layer of `size`,
// or none when the layer has no pixels or the texel lies outside the
// canvas's pages (a canvas that does not match its layer).
inline std::optional<std::uint64_t> uv_texel(const CanvasStorage& canvas, mathlib::IVec2 size, float u, float v) {
  if (size.x <= 0 || size.y <= 0) return std::nullopt;
  std::uint64_t x = texel_coord(wrap_unit(u), size.x);
  std::uint64_t y = texel_coord(wrap_unit(v), size.y);
  std::uint64_t i = y * canvas.width() + x;
  if (x >= canvas.width() || i >= canvas.pixel_count()) return std::nullopt;
  return i;
}

// The texel of an override canvas at display pixel (x, y), or none outside it.
inline std::optional<std::uint64_t> pixel_texel(const CanvasStorage& canvas, std::int32_t x, std::int32_t y) {
  if (x < 0 || y < 0) return std::nullopt;
  auto ux = static_cast<std::uint64_t>(x);
  auto uy = static_cast<std::uint64_t>(y);
  if (!canvas.contains(ux, uy)) return std::nullopt;
  return uy * canvas.width() + ux;
}

inline Color scaled(Color c, float w) { return {c.r * w, c.g * w, c.b * w, c.a * w}; }

// A float turned into an i32 with saturation; NaN gives 0.
inline std::int64_t floor_to_i32(float v) {
  float f = std::floor(v);
  if (!(f == f)) return 0;
  if (f >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (f < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(f);
}

// The layer's mask at (u, v) as a weight: a missing or Disabled mask
// storage weighs 1; none when its canvas cannot be read.
std::optional<float> layer_weight(const CanvasLayer& layer, float u, float v) {
  if (layer.domain_storages.empty()) return 1.0f;
  const DomainStorage& mask = layer.domain_storages[0];
  if (const Color* c = mask.constant_color()) return c->r;
  if (const CanvasStorage* canvas = mask.canvas()) {
    auto i = uv_texel(*canvas, layer.resolution, u, v);
    if (!i) return std::nullopt;
    return canvas->read_weight_index(*i);
  }
  return 1.0f;
}

// The override's weight: the first channel of its mask canvas at (x, y).
std::optional<float> override_weight(const OverrideCanvases& canvases, std::int32_t x, std::int32_t y) {
  if (canvases.canvases.empty()) return std::nullopt;
  const CanvasStorage& mask = canvases.canvases[0];
  auto i = pixel_texel(mask, x, y);
  if (!i) return std::nullopt;
  return mask.read_weight_index(*i);
}

void compose_layer(Color& acc, std::size_t domain, float u, float v, const CanvasLayer& layer, float weight) {
  if (domain >= layer.domain_storages.size()) return;
  const DomainStorage& storage = layer.domain_storages[domain];
  Color source;
  if (const Color* c = storage.constant_color()) {
    source = *c;
  } else if (const CanvasStorage* canvas = storage.canvas()) {
    auto i = uv_texel(*canvas, layer.resolution, u, v);
    if (!i) return;
    source = canvas->read_index(*i);
  } else {
    return;  // Disabled
  }
  acc = mathlib::color::composite(layer.blend_mode, acc, scaled(source, weight * layer.blend_factor));
}

void compose_override(Color& acc, std::size_t domain, std::int32_t x, std::int32_t y, const CanvasLayer& layer,
                      const OverrideCanvases& canvases, float weight) {
  if (domain >= canvases.canvases.size()) return;
  const CanvasStorage& canvas = canvases.canvases[domain];
  auto i = pixel_texel(canvas, x, y);
  if (!i) return;
  acc = mathlib::color::composite(layer.blend_mode, acc,
                                  scaled(canvas.read_index(*i), weight * layer.blend_factor));
}

void compose_entry(Color& acc, std::size_t domain, float u, float v, std::int32_t x, std::int32_t y,
                   const LayerStackEntry& entry, float weight) {
  switch (entry.kind) {
    case LayerStackEntry::Kind::Checkerboard: {
      std::int64_t sum = floor_to_i32(128.0f * u) + floor_to_i32(128.0f * v);
      float c = (sum & 1) == 0 ? 0.7f : 0.3f;
      acc = {c, c, c, 1.0f};  // replaces what lies below
      break;
    }
    case LayerStackEntry::Kind::Layer:
      if (entry.layer) compose_layer(acc, domain, u, v, *entry.layer, weight);
      break;
    case LayerStackEntry::Kind::Override:
      if (entry.layer && entry.canvases) compose_override(acc, domain, x, y, *entry.layer, *entry.canvases, weight);
      break;
  }
}

}  // namespace

Color CanvasLayer::sample_uv(const LayerStackView& view, std::size_t domain, float u, float v, std::int32_t x,
                             std::int32_t y) {
  Color acc;
  if (domain == 0) {
    if (view.active) compose_entry(acc, 0, u, v, x, y, *view.active, 1.0f);
    return acc;
  }
  for (const LayerStackEntry& entry : view.entries) {
    std::optional<float> weight = 1.0f;
    if (entry.kind == LayerStackEntry::Kind::Layer) {
      if (!entry.layer) continue;
      weight = layer_weight(*entry.layer, u, v);
    } else if (entry.kind == LayerStackEntry::Kind::Override) {
      if (!entry.canvases) continue;
      weight = override_weight(*entry.canvases, x, y);
    }
    if (!weight) continue;
    compose_entry(acc, domain, u, v, x, y, entry, *weight);
  }
  return acc;
}

}  // namespace core::model::layer
