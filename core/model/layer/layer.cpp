#include "core/model/layer/layer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/model/layer/color_run.hpp"
#include "core/model/layer/layer_stack.hpp"
#include "mathlib/color/blend.hpp"
#include "support/saturating.hpp"

namespace core::model::layer {

using mathlib::color::weighed;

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
// The general path serves single samples and every entry the row path
// cannot take: an entry is composed into a run of accumulators that share a
// texture row (v) and a display row (y). Per run the row of every canvas and
// the pixel kind are settled once; per pixel only its column is found and
// checked. Each pixel's accumulator takes the entries in the same order
// whatever the run length, so a row gives exactly the bytes of one sample
// per pixel.
//
// The row path (`StackRowSampler`) finds the columns of each layer width
// once for all rows, reads a layer's texels straight from its canvas row
// when every one of them lies in it (the usual case: checking the run's
// first and last column is enough), converts them into a run of colours
// held channel by channel, and lays the run over the accumulators with the
// layer's blend mode (`composite_color_run`). Any other entry (overrides,
// the checkerboard, layers whose canvases do not match their resolution)
// goes through the general path for that run.

namespace {

// Pixels per run; runs of a longer row follow one another.
constexpr std::size_t kRun = kColorRunPixels;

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

// Pixel i of a run of colours held channel by channel: `c` times `w`, each
// product as it comes. With `hold_color_run` after the run is written (a
// product past a float's reach is held), the run form of `weighed`.
inline void set_run_product(ColorRun& run, std::size_t i, const Color& c, float w) {
  run.r[i] = c.r * w;
  run.g[i] = c.g * w;
  run.b[i] = c.b * w;
  run.a[i] = c.a * w;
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
                                       weighed(colors.color[i], weights.weight[i] * layer.blend_factor));
  }
}

// Where a run reads a layer's canvases: the texel columns and the texel
// row of its pixels, when the layer has texels (`sized`).
struct LayerTexels {
  bool sized = false;
  std::array<std::uint64_t, kRun> tx;
  std::uint64_t ty = 0;
};

LayerTexels layer_texels(const CanvasLayer& layer, const Run& run) {
  LayerTexels at;
  const mathlib::IVec2 size = layer.resolution;
  at.sized = size.x > 0 && size.y > 0;
  if (at.sized) {
    texel_columns(run, size.x, at.tx);
    at.ty = texel_coord(wrap_unit(run.v), size.y);
  }
  return at;
}

// The colours of `storage` (a constant or a canvas) over the run; false
// when a canvas has no texels to read.
bool read_layer_colors(const DomainStorage& storage, const LayerTexels& at, std::size_t n, Reads& out) {
  if (const Color* c = storage.constant_color()) {
    std::fill_n(out.color.begin(), n, *c);
    fill_reads(out, n, true);
    return true;
  }
  if (!at.sized || !storage.canvas()) return false;
  read_uv_texels(*storage.canvas(), at.ty, at.tx, n, false, out);
  return true;
}

void compose_layer_run(Color* acc, std::size_t domain, const Run& run, const CanvasLayer& layer, bool weigh) {
  if (domain >= layer.domain_storages.size()) return;
  const DomainStorage& storage = layer.domain_storages[domain];
  if (storage.is_disabled()) return;
  const LayerTexels at = layer_texels(layer, run);
  // The layer's mask weighs it: a missing or Disabled mask weighs 1, a
  // constant its red value, a canvas its first channel at the texel.
  Reads weights;
  const DomainStorage* mask = weigh && !layer.domain_storages.empty() ? &layer.domain_storages[0] : nullptr;
  if (const Color* c = mask ? mask->constant_color() : nullptr) {
    std::fill_n(weights.weight.begin(), run.n, c->r);
    fill_reads(weights, run.n, true);
  } else if (const CanvasStorage* canvas = mask ? mask->canvas() : nullptr) {
    if (!at.sized) return;
    read_uv_texels(*canvas, at.ty, at.tx, run.n, true, weights);
  } else {
    std::fill_n(weights.weight.begin(), run.n, 1.0f);
    fill_reads(weights, run.n, true);
  }
  Reads colors;
  if (!read_layer_colors(storage, at, run.n, colors)) return;
  blend_run(acc, run.n, layer, colors, weights);
}

// A painted domain is its canvas at the display pixel, weighed by the mask
// canvas there; any other domain is the layer's own, weighed by the mask
// canvas when the preview paints the mask and by the layer's own mask when
// it does not.
void compose_override_run(Color* acc, std::size_t domain, const Run& run, const CanvasLayer& layer,
                          const OverrideCanvases& over, bool weigh) {
  const bool painted = over.stands_in(domain);
  if (!painted && !(weigh && over.stands_in(0))) return compose_layer_run(acc, domain, run, layer, weigh);
  Reads colors;
  if (painted) {
    read_display_texels(over.canvases[domain], run, false, colors);
  } else {
    if (domain >= layer.domain_storages.size() || layer.domain_storages[domain].is_disabled()) return;
    if (!read_layer_colors(layer.domain_storages[domain], layer_texels(layer, run), run.n, colors)) return;
  }
  Reads weights;
  if (weigh) {
    read_display_texels(over.canvases[0], run, true, weights);
  } else {
    std::fill_n(weights.weight.begin(), run.n, 1.0f);
    fill_reads(weights, run.n, true);
  }
  blend_run(acc, run.n, layer, colors, weights);
}

// Composes one entry into the run's accumulators; `weigh` false gives it
// weight 1 (the active layer alone, for the mask domain).
void compose_entry_run(Color* acc, std::size_t domain, const Run& run, const LayerStackEntry& entry, bool weigh) {
  switch (entry.kind) {
    case LayerStackEntry::Kind::Checkerboard: {
      // The sums of the two floors are taken in 64 bits, where they cannot
      // overflow.
      const std::int64_t row = support::floor_to_i32(128.0f * run.v);
      for (std::size_t i = 0; i < run.n; ++i) {
        float c = ((support::floor_to_i32(128.0f * run.u[i]) + row) & 1) == 0 ? 0.7f : 0.3f;
        acc[i] = {c, c, c, 1.0f};  // replaces what lies below
      }
      break;
    }
    case LayerStackEntry::Kind::Layer:
      if (entry.layer) compose_layer_run(acc, domain, run, *entry.layer, weigh);
      break;
    case LayerStackEntry::Kind::Override:
      if (entry.layer && entry.canvases) compose_override_run(acc, domain, run, *entry.layer, *entry.canvases, weigh);
      else if (entry.layer) compose_layer_run(acc, domain, run, *entry.layer, weigh);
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

// ---------------------------------------------------------------------------
// The row path

// The texel columns of every pixel of a row on a layer `width` wide, and per
// run the smallest and largest of them.
struct ColumnPlan {
  struct RunColumns {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    // Pixel i of the run reads column first + i.
    bool contiguous = true;
  };

  std::int32_t width = 0;
  std::vector<RunColumns> runs;
  // Per pixel of the row: its column minus its run's first.
  std::vector<std::uint32_t> offsets;
};

ColumnPlan make_column_plan(std::span<const float> u, std::int32_t width) {
  ColumnPlan plan;
  plan.width = width;
  plan.offsets.resize(u.size());
  for (std::size_t start = 0; start < u.size(); start += kRun) {
    const std::size_t n = std::min(kRun, u.size() - start);
    std::array<std::uint64_t, kRun> tx{};  // n >= 1 columns are written; the rest is never read
    texel_columns(Run{u.data() + start, n, 0.0f, 0, 0}, width, tx);
    ColumnPlan::RunColumns cols{tx[0], tx[0], true};
    for (std::size_t i = 0; i < n; ++i) {
      cols.first = std::min(cols.first, tx[i]);
      cols.last = std::max(cols.last, tx[i]);
      cols.contiguous = cols.contiguous && tx[i] == tx[0] + i;
    }
    for (std::size_t i = 0; i < n; ++i) plan.offsets[start + i] = static_cast<std::uint32_t>(tx[i] - cols.first);
    plan.runs.push_back(cols);
  }
  return plan;
}

// The pixels of `data` that a run of columns reads in texel row `ty`, from
// the run's first column on; null when one of them lies outside the canvas
// or the run crosses a page (the general path then reads them one by one).
template <typename P>
const P* run_pixels(const CanvasData<P>& data, std::uint64_t ty, const ColumnPlan::RunColumns& cols) {
  if (cols.last >= data.width() || ty >= data.height()) return nullptr;
  const std::uint64_t first = ty * data.width() + cols.first, last = ty * data.width() + cols.last;
  if (first >> CanvasData<P>::kShift != last >> CanvasData<P>::kShift) return nullptr;
  return &data.at(first);
}

// Asks the processor to fetch the texels the same run reads one texel row
// further down: the next display row usually reads them, and a run is too
// short a stretch of its canvas row for the processor to see the stream
// by itself. Only a hint; nothing is read.
template <typename P>
void prefetch_next_row(const CanvasData<P>& data, std::uint64_t ty, const ColumnPlan::RunColumns& cols) {
  if (ty + 1 >= data.height()) return;
  const P* next = run_pixels(data, ty + 1, cols);
  if (!next) return;
  const auto* bytes = reinterpret_cast<const char*>(next);
  const std::size_t size = static_cast<std::size_t>(cols.last - cols.first + 1) * sizeof(P);
  for (std::size_t offset = 0; offset < size; offset += 64) __builtin_prefetch(bytes + offset);
}

// Where a run's texels are: `pixels` plus each pixel's offset, or plus its
// position in the run when `offsets` is null.
template <typename P>
struct RunTexels {
  const P* pixels = nullptr;
  const std::uint32_t* offsets = nullptr;

  const P& operator[](std::size_t i) const { return pixels[offsets ? offsets[i] : i]; }
};
// Clang before 17 deduces no template arguments of an aggregate by itself.
template <typename P>
RunTexels(const P*, const std::uint32_t*) -> RunTexels<P>;

// weights[i] = (the mask texel's weight) x factor.
template <typename P>
void read_run_weights(const RunTexels<P>& texels, std::size_t n, float factor, float* weights) {
  if (!texels.offsets) {
    for (std::size_t i = 0; i < n; ++i) weights[i] = pixel_weight(texels.pixels[i]) * factor;
  } else {
    for (std::size_t i = 0; i < n; ++i) weights[i] = pixel_weight(texels[i]) * factor;
  }
}

// Pixel i of `source` = the colour texel weighed by weights[i], or by
// `weight` when `weights` is null (`weighed`: a product past a float's reach
// held).
template <typename P>
void read_run_colors(const RunTexels<P>& texels, std::size_t n, const float* weights, float weight,
                     ColorRun& source) {
  for (std::size_t i = 0; i < n; ++i)
    set_run_product(source, i, pixel_color(texels[i]), weights ? weights[i] : weight);
  hold_color_run(source, n);
}

// Pixel i of `source` = `color` weighed by weights[i], or by `weight` when
// `weights` is null (a layer of one constant colour).
void spread_run_color(const Color& color, std::size_t n, const float* weights, float weight, ColorRun& source) {
  for (std::size_t i = 0; i < n; ++i) set_run_product(source, i, color, weights ? weights[i] : weight);
  hold_color_run(source, n);
}

// What the row paths read of one layer for a domain: its storage, its size
// (`sized`: it has texels), its mask's constant colour or canvas when the
// layer is weighed, and its own constant colour. None when the layer adds
// nothing to a run (no such domain, disabled, or no texels to read).
struct LayerReads {
  const DomainStorage& storage;
  mathlib::IVec2 size;
  bool sized;
  const Color* mask_color;
  const CanvasStorage* mask_canvas;
  const Color* color;
};

std::optional<LayerReads> layer_reads(std::size_t domain, const CanvasLayer& layer, bool weigh) {
  if (domain >= layer.domain_storages.size()) return std::nullopt;
  const DomainStorage& storage = layer.domain_storages[domain];
  if (storage.is_disabled()) return std::nullopt;
  const mathlib::IVec2 size = layer.resolution;
  const bool sized = size.x > 0 && size.y > 0;
  const DomainStorage* mask = weigh && !layer.domain_storages.empty() ? &layer.domain_storages[0] : nullptr;
  const Color* mask_color = mask ? mask->constant_color() : nullptr;
  const CanvasStorage* mask_canvas = mask ? mask->canvas() : nullptr;
  const Color* color = storage.constant_color();
  if (!sized && (mask_canvas || !color)) return std::nullopt;
  return LayerReads{storage, size, sized, mask_color, mask_canvas, color};
}

// What the row path makes of one layer entry for one run.
enum class RowCompose : std::uint8_t {
  Nothing,  // the layer adds nothing to the run (as in the general path)
  Ready,    // its run of source colours is ready to be laid over the run
  Rgba8,    // so is its run of 8-bit texels, to be converted on the way
  General,  // some texel needs the general path
};

}  // namespace

struct StackRowSampler::State {
  const LayerStackView& view;
  std::span<const float> u;
  std::int32_t x0;
  std::vector<ColumnPlan> plans;  // one per layer width met so far
  ColorRun acc;                   // the run's accumulators, channel by channel
  ColorRun source;                // one layer's run of source colours
  std::array<float, kRun> weights;
  Rgba8Run rgba8;                 // a layer's 8-bit texels read in place
  std::array<Color, kRun> colors;  // the accumulators as the general path keeps them
  bool by_channel = true;          // which of acc and colors holds the accumulators

  const ColumnPlan& plan_for(std::int32_t width) {
    for (const ColumnPlan& plan : plans)
      if (plan.width == width) return plan;
    return plans.emplace_back(make_column_plan(u, width));
  }

  void to_channels(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      acc.r[i] = colors[i].r;
      acc.g[i] = colors[i].g;
      acc.b[i] = colors[i].b;
      acc.a[i] = colors[i].a;
    }
    by_channel = true;
  }
  void to_colors(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) colors[i] = {acc.r[i], acc.g[i], acc.b[i], acc.a[i]};
    by_channel = false;
  }

  // Fills `source` with the layer's colours times its weights for the run,
  // mirroring `compose_layer_run` case by case.
  RowCompose prepare_layer(std::size_t domain, std::size_t run_index, std::size_t n, float v,
                           const CanvasLayer& layer, bool weigh) {
    const std::optional<LayerReads> reads = layer_reads(domain, layer, weigh);
    if (!reads) return RowCompose::Nothing;
    const auto& [storage, size, sized, mask_color, mask_canvas, color] = *reads;

    const ColumnPlan::RunColumns* cols = nullptr;
    const std::uint32_t* offsets = nullptr;
    std::uint64_t ty = 0;
    if (sized) {
      const ColumnPlan& plan = plan_for(size.x);
      cols = &plan.runs[run_index];
      offsets = cols->contiguous ? nullptr : plan.offsets.data() + run_index * kRun;
      ty = texel_coord(wrap_unit(v), size.y);
    }
    // The texels of both canvases first: nothing is written before the
    // general path could still be needed.
    auto find = [&](const CanvasStorage& canvas) {
      return canvas.visit([&](const auto& data) { return run_pixels(data, ty, *cols) != nullptr; });
    };
    if (mask_canvas && !find(*mask_canvas)) return RowCompose::General;
    if (!color && !find(*storage.canvas())) return RowCompose::General;

    // A layer without a mask canvas weighs every pixel alike.
    const float factor = layer.blend_factor;
    const float* per_pixel = nullptr;
    const float weight = (mask_color ? mask_color->r : 1.0f) * factor;
    if (mask_canvas) {
      mask_canvas->visit([&](const auto& data) {
        read_run_weights(RunTexels{run_pixels(data, ty, *cols), offsets}, n, factor, weights.data());
        prefetch_next_row(data, ty, *cols);
      });
      per_pixel = weights.data();
    }
    if (color) {
      spread_run_color(*color, n, per_pixel, weight, source);
    } else {
      bool packed = false;
      storage.canvas()->visit([&](const auto& data) {
        const RunTexels texels{run_pixels(data, ty, *cols), offsets};
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(data)>, CanvasData<std::uint32_t>>) {
          // A row of 8-bit texels side by side is converted as it is laid.
          packed = !texels.offsets;
          if (packed) rgba8 = {texels.pixels, per_pixel, weight};
        }
        if (!packed) read_run_colors(texels, n, per_pixel, weight, source);
        prefetch_next_row(data, ty, *cols);
      });
      if (packed) return RowCompose::Rgba8;
    }
    return RowCompose::Ready;
  }

  // Composes run `run_index` of the row into the accumulators (either form).
  void sample_run_of_row(std::size_t domain, std::size_t run_index, float v, std::int32_t y) {
    const std::size_t start = run_index * kRun, n = std::min(kRun, u.size() - start);
    std::fill_n(acc.r, n, 0.0f);
    std::fill_n(acc.g, n, 0.0f);
    std::fill_n(acc.b, n, 0.0f);
    std::fill_n(acc.a, n, 0.0f);
    by_channel = true;
    const Run run{u.data() + start, n, v, x0 + static_cast<std::int32_t>(start), y};
    auto compose = [&](const LayerStackEntry& entry, bool weigh) {
      if (entry.kind == LayerStackEntry::Kind::Layer && entry.layer) {
        switch (prepare_layer(domain, run_index, n, v, *entry.layer, weigh)) {
          case RowCompose::Nothing:
            return;
          case RowCompose::Ready:
            if (!by_channel) to_channels(n);
            composite_color_run(entry.layer->blend_mode, acc, source, n);
            return;
          case RowCompose::Rgba8:
            if (!by_channel) to_channels(n);
            composite_rgba8_run(entry.layer->blend_mode, acc, rgba8, n);
            return;
          case RowCompose::General:
            break;
        }
      }
      if (by_channel) to_colors(n);
      compose_entry_run(colors.data(), domain, run, entry, weigh);
    };
    if (domain == 0) {
      if (view.active) compose(*view.active, false);
      return;
    }
    for (const LayerStackEntry& entry : view.entries) compose(entry, true);
  }
};

StackRowSampler::StackRowSampler(const LayerStackView& view, std::span<const float> u, std::int32_t x0)
    : state_(new State{view, u, x0, {}, {}, {}, {}, {}, {}, true}) {}

StackRowSampler::~StackRowSampler() = default;

void StackRowSampler::sample_row(std::size_t domain, float v, std::int32_t y, std::span<Color> out) {
  State& s = *state_;
  const std::size_t n = std::min(s.u.size(), out.size());
  for (std::size_t start = 0; start < n; start += kRun) {
    const std::size_t count = std::min(kRun, n - start);
    s.sample_run_of_row(domain, start / kRun, v, y);
    if (s.by_channel) s.to_colors(count);
    std::copy_n(s.colors.begin(), count, out.begin() + static_cast<std::ptrdiff_t>(start));
  }
}

void StackRowSampler::sample_row_packed(std::size_t domain, float v, std::int32_t y, std::span<std::uint32_t> out) {
  State& s = *state_;
  const std::size_t n = std::min(s.u.size(), out.size());
  for (std::size_t start = 0; start < n; start += kRun) {
    const std::size_t count = std::min(kRun, n - start);
    s.sample_run_of_row(domain, start / kRun, v, y);
    if (!s.by_channel) s.to_channels(count);
    pack_color_run(s.acc, count, out.data() + start);
  }
}

// ---------------------------------------------------------------------------
// The point path
//
// Display pixels side by side whose texture coordinates differ pixel by
// pixel (a surface seen in a viewport): per run every layer's texel of each
// pixel is found and read on its own, but the layer is laid over the whole
// run at once with its blend mode (`composite_color_run`), as the row path
// does. An entry some pixel of the run cannot read goes through the general
// path pixel by pixel.

namespace {

class PointSampler {
 public:
  PointSampler(const LayerStackView& view, const float* u, const float* v, std::int32_t x0, std::int32_t y)
      : view_(view), u_(u), v_(v), x0_(x0), y_(y) {}

  // Pixels [start, start + n) of the call (n at most `kRun`) composed into
  // out[start ..].
  void sample(std::size_t domain, std::size_t start, std::size_t n, Color* out) {
    start_ = start;
    n_ = n;
    std::fill_n(acc_.r, n, 0.0f);
    std::fill_n(acc_.g, n, 0.0f);
    std::fill_n(acc_.b, n, 0.0f);
    std::fill_n(acc_.a, n, 0.0f);
    if (domain == 0) {
      if (view_.active) compose(domain, *view_.active, false);
    } else {
      for (const LayerStackEntry& entry : view_.entries) compose(domain, entry, true);
    }
    for (std::size_t i = 0; i < n; ++i) out[start + i] = {acc_.r[i], acc_.g[i], acc_.b[i], acc_.a[i]};
  }

 private:
  float u(std::size_t i) const { return u_[start_ + i]; }
  float v(std::size_t i) const { return v_[start_ + i]; }
  std::int32_t x(std::size_t i) const { return x0_ + static_cast<std::int32_t>(start_ + i); }

  void compose(std::size_t domain, const LayerStackEntry& entry, bool weigh) {
    switch (entry.kind) {
      case LayerStackEntry::Kind::Checkerboard:
        for (std::size_t i = 0; i < n_; ++i) {
          const float c =
              ((std::int64_t{support::floor_to_i32(128.0f * u(i))} + support::floor_to_i32(128.0f * v(i))) & 1) == 0
                  ? 0.7f
                  : 0.3f;
          acc_.r[i] = acc_.g[i] = acc_.b[i] = c;  // replaces what lies below
          acc_.a[i] = 1.0f;
        }
        return;
      case LayerStackEntry::Kind::Layer:
        if (entry.layer && compose_layer(domain, *entry.layer, weigh)) return;
        break;
      case LayerStackEntry::Kind::Override:
        if (!entry.layer) return;
        if (entry.canvases ? compose_override(domain, *entry.layer, *entry.canvases, weigh)
                           : compose_layer(domain, *entry.layer, weigh))
          return;
        break;
    }
    // Some pixel cannot be read: each pixel as a single sample composes it.
    for (std::size_t i = 0; i < n_; ++i) {
      Color c{acc_.r[i], acc_.g[i], acc_.b[i], acc_.a[i]};
      const float ui = u(i);
      compose_entry_run(&c, domain, Run{&ui, 1, v(i), x(i), y_}, entry, weigh);
      acc_.r[i] = c.r, acc_.g[i] = c.g, acc_.b[i] = c.b, acc_.a[i] = c.a;
    }
  }

  // The texel of every pixel of the run in `data` (a canvas of a layer of
  // `size`); false when one lies outside the canvas's pixels.
  template <typename P>
  bool find_texels(const CanvasData<P>& data, mathlib::IVec2 size) {
    const std::uint64_t width = data.width(), count = data.pixel_count();
    for (std::size_t i = 0; i < n_; ++i) {
      const std::uint64_t tx = texel_coord(wrap_unit(u(i)), size.x), ty = texel_coord(wrap_unit(v(i)), size.y);
      index_[i] = ty * width + tx;
      if (tx >= width || index_[i] >= count) return false;
    }
    return true;
  }

  // Lays the layer's colours times its weights over the run, as
  // `compose_layer_run` does pixel by pixel; false when the general path
  // must do it.
  bool compose_layer(std::size_t domain, const CanvasLayer& layer, bool weigh) {
    const std::optional<LayerReads> reads = layer_reads(domain, layer, weigh);
    if (!reads) return true;  // nothing to read: adds nothing
    const auto& [storage, size, sized, mask_color, mask_canvas, color] = *reads;

    const float factor = layer.blend_factor;
    const float weight = (mask_color ? mask_color->r : 1.0f) * factor;
    const float* per_pixel = nullptr;
    if (mask_canvas) {
      const bool read = mask_canvas->visit([&](const auto& data) {
        if (!find_texels(data, size)) return false;
        for (std::size_t i = 0; i < n_; ++i) weights_[i] = pixel_weight(data.at(index_[i])) * factor;
        return true;
      });
      if (!read) return false;
      per_pixel = weights_.data();
    }
    if (color) {
      spread_run_color(*color, n_, per_pixel, weight, source_);
      composite_color_run(layer.blend_mode, acc_, source_, n_);
      return true;
    }
    return storage.canvas()->visit([&](const auto& data) {
      if (!find_texels(data, size)) return false;
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(data)>, CanvasData<std::uint32_t>>) {
        // 8-bit texels are converted as they are laid.
        for (std::size_t i = 0; i < n_; ++i) rgba8_[i] = data.at(index_[i]);
        composite_rgba8_run(layer.blend_mode, acc_, Rgba8Run{rgba8_.data(), per_pixel, weight}, n_);
      } else {
        for (std::size_t i = 0; i < n_; ++i)
          set_run_product(source_, i, pixel_color(data.at(index_[i])), per_pixel ? per_pixel[i] : weight);
        hold_color_run(source_, n_);
        composite_color_run(layer.blend_mode, acc_, source_, n_);
      }
      return true;
    });
  }

  // Lays the override canvases at the display pixels over the run, as
  // `compose_override_run` does; false when the general path must do it.
  bool compose_override(std::size_t domain, const CanvasLayer& layer, const OverrideCanvases& over, bool weigh) {
    if (!over.stands_in(domain)) {
      // The layer's own domain, as a layer entry; weighed by a painted mask
      // canvas, by the general path.
      if (weigh && over.stands_in(0)) return false;
      return compose_layer(domain, layer, weigh);
    }
    auto inside = [&](const auto& data) {
      return x(0) >= 0 && y_ >= 0 && static_cast<std::uint64_t>(x(n_ - 1)) < data.width() &&
             static_cast<std::uint64_t>(y_) < data.height();
    };
    auto first = [&](const auto& data) {
      return static_cast<std::uint64_t>(y_) * data.width() + static_cast<std::uint64_t>(x(0));
    };
    const float factor = layer.blend_factor;
    if (weigh) {
      const bool read = over.canvases[0].visit([&](const auto& data) {
        if (!inside(data)) return false;
        const std::uint64_t base = first(data);
        for (std::size_t i = 0; i < n_; ++i) weights_[i] = pixel_weight(data.at(base + i)) * factor;
        return true;
      });
      if (!read) return false;
    } else {
      std::fill_n(weights_.begin(), n_, 1.0f * factor);
    }
    return over.canvases[domain].visit([&](const auto& data) {
      if (!inside(data)) return false;
      const std::uint64_t base = first(data);
      for (std::size_t i = 0; i < n_; ++i) set_run_product(source_, i, pixel_color(data.at(base + i)), weights_[i]);
      hold_color_run(source_, n_);
      composite_color_run(layer.blend_mode, acc_, source_, n_);
      return true;
    });
  }

  const LayerStackView& view_;
  const float* u_;
  const float* v_;
  std::int32_t x0_;
  std::int32_t y_;
  std::size_t start_ = 0;
  std::size_t n_ = 0;
  ColorRun acc_;
  ColorRun source_;
  std::array<float, kRun> weights_;
  std::array<std::uint32_t, kRun> rgba8_;
  std::array<std::uint64_t, kRun> index_;
};

}  // namespace

void CanvasLayer::sample_uv_points(const LayerStackView& view, std::size_t domain, std::span<const float> u,
                                   std::span<const float> v, std::int32_t x0, std::int32_t y, std::span<Color> out) {
  const std::size_t n = std::min({u.size(), v.size(), out.size()});
  PointSampler sampler(view, u.data(), v.data(), x0, y);
  for (std::size_t start = 0; start < n; start += kRun) sampler.sample(domain, start, std::min(kRun, n - start), out.data());
}

Color CanvasLayer::sample_uv(const LayerStackView& view, std::size_t domain, float u, float v, std::int32_t x,
                             std::int32_t y) {
  Color out;
  sample_run(view, domain, Run{&u, 1, v, x, y}, &out);
  return out;
}

void CanvasLayer::sample_uv_row(const LayerStackView& view, std::size_t domain, std::span<const float> u, float v,
                                std::int32_t x0, std::int32_t y, std::span<Color> out) {
  const std::size_t n = std::min(u.size(), out.size());
  StackRowSampler(view, u.first(n), x0).sample_row(domain, v, y, out.first(n));
}

}  // namespace core::model::layer
