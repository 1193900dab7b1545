#include "core/model/layer/layer.hpp"

#include <algorithm>
#include <array>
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
//
// One implementation serves single samples and rows of display pixels: an
// entry is composed into a run of accumulators that share a texture row
// (v) and a display row (y). Per run the row of every canvas and the pixel
// kind are settled once; per pixel only its column is found. Each pixel's
// accumulator takes the entries in the same order whatever the run length,
// so a row gives exactly the bytes of one sample per pixel.

namespace {

// Pixels per run; runs of a longer row follow one another.
constexpr std::size_t kRun = 128;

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

inline Color scaled(Color c, float w) { return {c.r * w, c.g * w, c.b * w, c.a * w}; }

// A float turned into an i32 with saturation; NaN gives 0.
inline std::int64_t floor_to_i32(float v) {
  float f = std::floor(v);
  if (!(f == f)) return 0;
  if (f >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (f < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(f);
}

// A run of pixels: texture coordinates (u[i], v), display pixels (x0 + i, y).
struct Run {
  const float* u;
  std::size_t n;
  float v;
  std::int32_t x0;
  std::int32_t y;
};

// Per pixel of a run: the value read and whether it could be read.
struct Reads {
  std::array<Color, kRun> color;
  std::array<float, kRun> weight;
  std::array<bool, kRun> ok;
};

// The texel columns of a run on a layer `width` wide.
void texel_columns(const Run& run, std::int32_t width, std::array<std::uint64_t, kRun>& tx) {
  for (std::size_t i = 0; i < run.n; ++i) tx[i] = texel_coord(wrap_unit(run.u[i]), width);
}

// Reads `canvas` at texel row `ty` and the columns `tx` (as colours, or as
// weights when `weights`); a texel outside the canvas's pixels (a canvas
// that does not match its layer) cannot be read.
void read_uv_texels(const CanvasStorage& canvas, std::uint64_t ty, const std::array<std::uint64_t, kRun>& tx,
                    std::size_t n, bool weights, Reads& out) {
  canvas.visit([&](const auto& data) {
    std::uint64_t width = data.width();
    std::uint64_t count = data.pixel_count();
    std::uint64_t base = ty * width;
    for (std::size_t i = 0; i < n; ++i) {
      std::uint64_t index = base + tx[i];
      out.ok[i] = tx[i] < width && index < count;
      if (!out.ok[i]) continue;
      if (weights)
        out.weight[i] = pixel_weight(data.at(index));
      else
        out.color[i] = pixel_color(data.at(index));
    }
  });
}

// Reads `canvas` at the display pixels of the run.
void read_display_texels(const CanvasStorage& canvas, const Run& run, bool weights, Reads& out) {
  canvas.visit([&](const auto& data) {
    for (std::size_t i = 0; i < run.n; ++i) {
      std::int64_t x = std::int64_t{run.x0} + static_cast<std::int64_t>(i);
      out.ok[i] = x >= 0 && run.y >= 0 && static_cast<std::uint64_t>(x) < data.width() &&
                  static_cast<std::uint64_t>(run.y) < data.height();
      if (!out.ok[i]) continue;
      std::uint64_t index = static_cast<std::uint64_t>(run.y) * data.width() + static_cast<std::uint64_t>(x);
      if (weights)
        out.weight[i] = pixel_weight(data.at(index));
      else
        out.color[i] = pixel_color(data.at(index));
    }
  });
}

void fill_reads(Reads& r, std::size_t n, bool ok) {
  std::fill_n(r.ok.begin(), n, ok);
}

// Lays `colors` times `weights` times the layer's opacity over the
// accumulators with the layer's blend mode, where both could be read.
void blend_run(Color* acc, std::size_t n, const CanvasLayer& layer, const Reads& colors, const Reads& weights) {
  for (std::size_t i = 0; i < n; ++i) {
    if (!weights.ok[i] || !colors.ok[i]) continue;
    acc[i] = mathlib::color::composite(layer.blend_mode, acc[i],
                                       scaled(colors.color[i], weights.weight[i] * layer.blend_factor));
  }
}

void compose_layer_run(Color* acc, std::size_t domain, const Run& run, const CanvasLayer& layer, bool weigh) {
  if (domain >= layer.domain_storages.size()) return;
  const DomainStorage& storage = layer.domain_storages[domain];
  if (storage.is_disabled()) return;
  mathlib::IVec2 size = layer.resolution;
  bool sized = size.x > 0 && size.y > 0;
  std::array<std::uint64_t, kRun> tx;
  std::uint64_t ty = 0;
  if (sized) {
    texel_columns(run, size.x, tx);
    ty = texel_coord(wrap_unit(run.v), size.y);
  }
  // The layer's mask weighs it: a missing or Disabled mask weighs 1, a
  // constant its red value, a canvas its first channel at the texel.
  Reads weights;
  const DomainStorage* mask = weigh && !layer.domain_storages.empty() ? &layer.domain_storages[0] : nullptr;
  if (const Color* c = mask ? mask->constant_color() : nullptr) {
    std::fill_n(weights.weight.begin(), run.n, c->r);
    fill_reads(weights, run.n, true);
  } else if (const CanvasStorage* canvas = mask ? mask->canvas() : nullptr) {
    if (!sized) return;
    read_uv_texels(*canvas, ty, tx, run.n, true, weights);
  } else {
    std::fill_n(weights.weight.begin(), run.n, 1.0f);
    fill_reads(weights, run.n, true);
  }
  Reads colors;
  if (const Color* c = storage.constant_color()) {
    std::fill_n(colors.color.begin(), run.n, *c);
    fill_reads(colors, run.n, true);
  } else {
    if (!sized) return;
    read_uv_texels(*storage.canvas(), ty, tx, run.n, false, colors);
  }
  blend_run(acc, run.n, layer, colors, weights);
}

void compose_override_run(Color* acc, std::size_t domain, const Run& run, const CanvasLayer& layer,
                          const OverrideCanvases& over, bool weigh) {
  if (domain >= over.canvases.size()) return;
  Reads weights;
  if (weigh) {
    read_display_texels(over.canvases[0], run, true, weights);
  } else {
    std::fill_n(weights.weight.begin(), run.n, 1.0f);
    fill_reads(weights, run.n, true);
  }
  Reads colors;
  read_display_texels(over.canvases[domain], run, false, colors);
  blend_run(acc, run.n, layer, colors, weights);
}

// Composes one entry into the run's accumulators; `weigh` false gives it
// weight 1 (the active layer alone, for the mask domain).
void compose_entry_run(Color* acc, std::size_t domain, const Run& run, const LayerStackEntry& entry, bool weigh) {
  switch (entry.kind) {
    case LayerStackEntry::Kind::Checkerboard: {
      std::int64_t row = floor_to_i32(128.0f * run.v);
      for (std::size_t i = 0; i < run.n; ++i) {
        float c = ((floor_to_i32(128.0f * run.u[i]) + row) & 1) == 0 ? 0.7f : 0.3f;
        acc[i] = {c, c, c, 1.0f};  // replaces what lies below
      }
      break;
    }
    case LayerStackEntry::Kind::Layer:
      if (entry.layer) compose_layer_run(acc, domain, run, *entry.layer, weigh);
      break;
    case LayerStackEntry::Kind::Override:
      // Without canvases there is nothing to weigh the entry by.
      if (entry.layer && entry.canvases && !entry.canvases->canvases.empty())
        compose_override_run(acc, domain, run, *entry.layer, *entry.canvases, weigh);
      break;
  }
}

void sample_run(const LayerStackView& view, std::size_t domain, const Run& run, Color* out) {
  std::fill_n(out, run.n, Color{});
  if (domain == 0) {
    if (view.active) compose_entry_run(out, 0, run, *view.active, false);
    return;
  }
  for (const LayerStackEntry& entry : view.entries) compose_entry_run(out, domain, run, entry, true);
}

}  // namespace

Color CanvasLayer::sample_uv(const LayerStackView& view, std::size_t domain, float u, float v, std::int32_t x,
                             std::int32_t y) {
  Color out;
  sample_run(view, domain, Run{&u, 1, v, x, y}, &out);
  return out;
}

void CanvasLayer::sample_uv_row(const LayerStackView& view, std::size_t domain, std::span<const float> u, float v,
                                std::int32_t x0, std::int32_t y, std::span<Color> out) {
  std::size_t n = std::min(u.size(), out.size());
  for (std::size_t start = 0; start < n; start += kRun) {
    std::size_t count = std::min(kRun, n - start);
    // Display columns past the i32 range cannot occur: rows are at most a
    // display texture wide.
    sample_run(view, domain, Run{u.data() + start, count, v, x0 + static_cast<std::int32_t>(start), y},
               out.data() + start);
  }
}

}  // namespace core::model::layer
