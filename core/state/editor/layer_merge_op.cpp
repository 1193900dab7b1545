// Merge down and collapse all below.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "core/state/editor/layer_op.hpp"
#include "core/state/editor/layer_support.hpp"
#include "core/state/editor/operation.hpp"
#include "mathlib/color/blend.hpp"

namespace core::state::editor {

using core::model::mark_all_display_tiles_dirty;
using core::model::layer::Canvas;
using core::model::layer::CanvasError;
using detail::CanvasLayer;
using detail::CanvasStorage;
using detail::DomainStorage;
using mathlib::color::weighed;

namespace {

constexpr Color kTransparent{0.0f, 0.0f, 0.0f, 0.0f};

// One storage of a layer taking part in a merge, with its canvas brought to
// the merged size: the layer's own canvas when it already has that size,
// else a resampled copy owned here.
struct MergeSource {
  const DomainStorage* storage = nullptr;  // null: the layer has no storage here (Disabled)
  std::optional<CanvasStorage> resized;

  bool is_disabled() const { return !storage || storage->is_disabled(); }
  const Color* constant() const { return storage ? storage->constant_color() : nullptr; }
  const CanvasStorage* canvas() const {
    if (resized) return &*resized;
    return storage ? storage->canvas() : nullptr;
  }
  // The colour at pixel `i` of the merged size: Disabled transparent black,
  // a constant its colour, a canvas its pixel.
  Color color_at(std::uint64_t i) const {
    if (const auto* c = canvas()) return c->read_index(i);
    if (const auto* k = constant()) return *k;
    return kTransparent;
  }
  // The mask value at pixel `i`: Disabled 1, a constant its red, a canvas
  // its first channel.
  float mask_at(std::uint64_t i) const {
    if (const auto* c = canvas()) return c->read_weight_index(i);
    if (const auto* k = constant()) return k->r;
    return 1.0f;
  }
};

std::expected<MergeSource, CanvasError> merge_source(const CanvasLayer& layer, std::size_t k, std::int32_t width,
                                                     std::int32_t height) {
  MergeSource source;
  if (k >= layer.domain_storages.size()) return source;
  source.storage = &layer.domain_storages[k];
  if (const auto* canvas = source.storage->canvas();
      canvas && (canvas->width() != static_cast<std::uint64_t>(width) ||
                 canvas->height() != static_cast<std::uint64_t>(height))) {
    auto r = canvas->resized(width, height);
    if (!r) return std::unexpected(r.error());
    source.resized = std::move(*r);
  }
  return source;
}

// A merged storage that is the lower layer's storage as it stands (resized).
DomainStorage copy_of(const MergeSource& source) {
  if (const auto* c = source.canvas()) return DomainStorage::canvas(*c);
  if (const auto* k = source.constant()) return DomainStorage::constant(*k);
  return DomainStorage::disabled();
}

// Merges upper layer `upper` into the layer `lower` below it, domain by
// domain (for layers above the bottom pair).
std::expected<CanvasLayer, CanvasError> merge_into_lower(const CanvasLayer& upper, const CanvasLayer& lower,
                                                         const core::model::DomainContainer& domains) {
  const std::int32_t width = std::max(upper.resolution.x, lower.resolution.x);
  const std::int32_t height = std::max(upper.resolution.y, lower.resolution.y);
  const std::size_t n = std::min(upper.domain_storages.size(), lower.domain_storages.size());
  const std::uint64_t pixels = static_cast<std::uint64_t>(std::max(width, 0)) * std::max(height, 0);
  const BlendMode mode = upper.blend_mode;

  CanvasLayer merged;
  merged.name = lower.name;
  merged.visible = lower.visible;
  merged.alpha_lock = lower.alpha_lock;
  merged.blend_factor = lower.blend_factor;
  merged.blend_mode = lower.blend_mode;
  merged.resolution = {width, height};
  merged.domain_storages.reserve(n);
  if (n == 0) return merged;

  // Every canvas taking part, both masks included, is brought to the merged
  // size before any pixel is read, so all of them share one pixel numbering.
  auto upper_mask = merge_source(upper, 0, width, height);
  if (!upper_mask) return std::unexpected(upper_mask.error());
  auto lower_mask = merge_source(lower, 0, width, height);
  if (!lower_mask) return std::unexpected(lower_mask.error());
  const float opacity = upper.blend_factor;

  auto canvas_for = [&](std::size_t k, const CanvasStorage* fallback) {
    const auto* domain = domains.domain(k);
    if (domain) return Canvas::create(domain->format, width, height);
    return Canvas::create(fallback ? fallback->kind() : core::model::layer::PixelKind::Rgba8, width, height);
  };

  // The mask: the larger of the two values wherever both layers have one.
  if (upper_mask->is_disabled() || lower_mask->is_disabled()) {
    merged.domain_storages.push_back(DomainStorage::disabled());
  } else if (upper_mask->constant() && lower_mask->constant()) {
    const float m = std::fmax(lower_mask->constant()->r, upper_mask->constant()->r);
    merged.domain_storages.push_back(DomainStorage::constant({m, m, m, 1.0f}));
  } else {
    auto canvas = canvas_for(0, upper_mask->canvas() ? upper_mask->canvas() : lower_mask->canvas());
    if (!canvas) return std::unexpected(canvas.error());
    for (std::uint64_t i = 0; i < pixels; ++i) {
      const float v = std::fmax(lower_mask->mask_at(i), upper_mask->mask_at(i));
      const auto w = static_cast<std::uint64_t>(width);
      canvas->set_pixel(i % w, i / w, {v, v, v, 1.0f});
    }
    merged.domain_storages.push_back(DomainStorage::canvas(std::move(*canvas)));
  }

  const bool upper_mask_is_canvas = upper_mask->canvas() != nullptr;
  for (std::size_t k = 1; k < n; ++k) {
    auto u = merge_source(upper, k, width, height);
    if (!u) return std::unexpected(u.error());
    auto l = merge_source(lower, k, width, height);
    if (!l) return std::unexpected(l.error());

    if (u->is_disabled()) {
      merged.domain_storages.push_back(copy_of(*l));
      continue;
    }
    if (u->constant() && !l->canvas() && !upper_mask_is_canvas) {
      const float f = upper_mask->mask_at(0) * opacity;
      const Color below = l->constant() ? *l->constant() : kTransparent;
      merged.domain_storages.push_back(
          DomainStorage::constant(mathlib::color::composite(mode, below, weighed(*u->constant(), f))));
      continue;
    }
    auto canvas = canvas_for(k, u->canvas() ? u->canvas() : l->canvas());
    if (!canvas) return std::unexpected(canvas.error());
    const auto w = static_cast<std::uint64_t>(std::max(width, 1));
    for (std::uint64_t i = 0; i < pixels; ++i) {
      const float f = upper_mask->mask_at(i) * opacity;
      canvas->set_pixel(i % w, i / w, mathlib::color::composite(mode, l->color_at(i), weighed(u->color_at(i), f)));
    }
    merged.domain_storages.push_back(DomainStorage::canvas(std::move(*canvas)));
  }
  return merged;
}

// Replaces layers `first` .. `last` of `set` by `merged` and makes it active.
void replace_run(core::model::TextureSet& set, std::size_t first, std::size_t last, CanvasLayer merged) {
  set.layers[first] = std::move(merged);
  set.layers.erase(set.layers.begin() + static_cast<std::ptrdiff_t>(first + 1),
                   set.layers.begin() + static_cast<std::ptrdiff_t>(last + 1));
  set.active_layer_idx = first;
  mark_all_display_tiles_dirty(set);
}

}  // namespace

void merge_layer_down(EditorContext& ctx, Index texture_set, Index layer) {
  if (layer == 0) return;
  auto step = begin_layer_span_step(ctx, "history.layer.merge_down", texture_set, layer - 1, 2, 1);
  if (!detail::layer_at(ctx, texture_set, layer)) return std::move(step).drop();
  auto& set = ctx.model.texture_sets[texture_set];

  // Into the bottom layer the pair is flattened, as the collapse does: hidden
  // layers stay out, masks and opacity are applied and not kept.
  auto merged = layer == 1 ? CanvasLayer::flatten(std::span(set.layers).first(2), ctx.model.domains)
                           : merge_into_lower(set.layers[layer], set.layers[layer - 1], ctx.model.domains);
  if (!merged) {
    std::move(step).drop();
    return detail::notify_canvas_failure(ctx, merged.error());
  }
  replace_run(set, layer - 1, layer, std::move(*merged));
  std::move(step).push(ctx);
  notify(ctx, "notification.layer.merged_down");
}

void collapse_all_below(EditorContext& ctx, Index texture_set, Index layer) {
  if (layer == 0 || layer == std::numeric_limits<Index>::max()) return;
  auto step = begin_layer_span_step(ctx, "history.layer.collapse_all_below", texture_set, 0, layer + 1, 1);
  if (!detail::layer_at(ctx, texture_set, layer)) return std::move(step).drop();
  auto& set = ctx.model.texture_sets[texture_set];

  auto merged = CanvasLayer::flatten(std::span(set.layers).first(layer + 1), ctx.model.domains);
  if (!merged) {
    std::move(step).drop();
    return detail::notify_canvas_failure(ctx, merged.error());
  }
  replace_run(set, 0, layer, std::move(*merged));
  std::move(step).push(ctx);
  notify(ctx, "notification.layer.collapsed");
}

}  // namespace core::state::editor
