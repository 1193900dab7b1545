// The layer stack operations. Merge and collapse are in layer_merge_op.cpp,
// the mask operations in layer_mask_op.cpp.
#include "core/state/editor/layer_op.hpp"

#include <algorithm>
#include <limits>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "application/history/history_folder.hpp"
#include "core/state/editor/layer_support.hpp"
#include "core/state/editor/operation.hpp"
#include "core/state/history/layer_recorder.hpp"
#include "mathlib/utils/finite.hpp"

namespace core::state::editor {

using core::model::layer::Canvas;
using core::model::mark_all_display_tiles_dirty;
using detail::CanvasLayer;
using detail::DomainStorage;
using detail::layer_at;
using detail::texture_set_at;

namespace {

std::string decimal(std::uint64_t n) { return std::to_string(n); }

// The name of a copy of a layer named `name` among the layers `names`: the
// name without a trailing " <digits>", one space and the first number from 2
// up that gives a name not yet taken.
std::string duplicate_name(const std::string& name, const std::vector<std::string>& names) {
  std::string base = name;
  if (auto space = name.rfind(' '); space != std::string::npos) {
    const std::string_view tail = std::string_view(name).substr(space + 1);
    if (!tail.empty() && std::all_of(tail.begin(), tail.end(), [](char c) { return c >= '0' && c <= '9'; }))
      base = name.substr(0, space);
  }
  const std::unordered_set<std::string> taken(names.begin(), names.end());
  for (std::uint32_t n = 2;; ++n) {
    std::string candidate = base + ' ' + decimal(n);
    // Beyond 2^32 - 2 names the counter would wrap; no stack gets there.
    if (!taken.contains(candidate) || n == std::numeric_limits<std::uint32_t>::max()) return candidate;
  }
}

}  // namespace

void activate_layer(EditorContext& ctx, Index texture_set, Index layer) {
  auto step = begin_scene_step(ctx, "history.layer.activate");
  if (layer_at(ctx, texture_set, layer)) ctx.model.texture_sets[texture_set].active_layer_idx = layer;
  std::move(step).push(ctx);
}

void set_layer_visibility(EditorContext& ctx, Index texture_set, Index layer, bool visible) {
  auto step = begin_scene_step(ctx, "history.layer.set_visibility");
  if (auto* l = layer_at(ctx, texture_set, layer)) l->visible = visible;
  std::move(step).push(ctx);
}

void reposition_layer(EditorContext& ctx, Index texture_set, Index from, Index to) {
  if (from == to) return;
  auto entry = application::history::HistoryEntry::make(translate_text("history.layer.reposition"));
  auto* set = texture_set_at(ctx, texture_set);
  // An entry that never got a folder leaves nothing behind when dropped.
  if (!set || from >= set->layers.size() || to >= set->layers.size()) return;
  const auto active_before = set->active_layer_idx;
  // The move keeps no file, but its step needs a folder; without one nothing
  // is moved.
  if (!application::history::HistoryFolder::create(entry)) return;

  core::state::history::move_element(set->layers, from, to);
  if (auto& a = set->active_layer_idx) {
    if (*a == from) *a = to;
    else if (from < *a && *a <= to) *a -= 1;
    else if (to <= *a && *a < from) *a += 1;
  }
  mark_all_display_tiles_dirty(*set);
  ctx.history.push(std::make_unique<core::state::history::LayerRecorder>(std::move(entry), active_before,
                                                                        texture_set, to, from));
  notify(ctx, "notification.layer.moved", {{"position", decimal(to + 1)}});
}

void delete_layer(EditorContext& ctx, Index texture_set, Index layer) {
  auto step = begin_layer_span_step(ctx, "history.layer.delete", texture_set, layer, 1, 0);
  if (!layer_at(ctx, texture_set, layer)) return std::move(step).drop();
  auto& set = ctx.model.texture_sets[texture_set];
  const std::string name = set.layers[layer].name;
  set.layers.erase(set.layers.begin() + static_cast<std::ptrdiff_t>(layer));
  if (auto& a = set.active_layer_idx) {
    if (*a == layer) {
      if (set.layers.empty()) a.reset();
      else a = std::min<std::size_t>(layer, set.layers.size() - 1);
    } else if (*a > layer) {
      *a -= 1;
    }
  }
  mark_all_display_tiles_dirty(set);
  std::move(step).push(ctx);
  notify(ctx, "notification.layer.deleted", {{"name", name}});
}

void duplicate_layer(EditorContext& ctx, Index texture_set, Index layer) {
  if (layer == std::numeric_limits<Index>::max()) return;
  auto step = begin_layer_span_step(ctx, "history.layer.duplicate", texture_set, layer + 1, 0, 1);
  if (!layer_at(ctx, texture_set, layer)) return std::move(step).drop();
  auto& set = ctx.model.texture_sets[texture_set];

  CanvasLayer copy;
  try {
    copy = set.layers[layer];
  } catch (const std::bad_alloc&) {
    std::move(step).drop();
    return detail::notify_canvas_failure(ctx, {core::model::layer::CanvasError::Kind::OutOfMemory});
  }
  std::vector<std::string> names;
  names.reserve(set.layers.size());
  for (const auto& l : set.layers) names.push_back(l.name);
  copy.name = duplicate_name(set.layers[layer].name, names);
  copy.serial = core::model::ObjectSerial::fresh();
  const std::string new_name = copy.name;

  set.layers.insert(set.layers.begin() + static_cast<std::ptrdiff_t>(layer + 1), std::move(copy));
  set.active_layer_idx = layer + 1;
  mark_all_display_tiles_dirty(set);
  std::move(step).push(ctx);
  notify(ctx, "notification.layer.duplicated", {{"name", new_name}});
}

void rename_layer(EditorContext& ctx, Index texture_set, Index layer, std::string name) {
  auto step = begin_scene_step(ctx, "history.layer.rename");
  auto* l = layer_at(ctx, texture_set, layer);
  if (!l) return std::move(step).drop();
  l->name = name;
  std::move(step).push(ctx);
  notify(ctx, "notification.layer.renamed", {{"name", name}});
}

void add_layer(EditorContext& ctx, Index texture_set, NewLayerKind kind) {
  auto* set = texture_set_at(ctx, texture_set);
  if (!set) return;
  std::size_t position = set->layers.size();
  if (set->active_layer_idx) {
    if (*set->active_layer_idx >= set->layers.size()) return;
    position = *set->active_layer_idx + 1;
  }

  auto step = begin_layer_span_step(ctx, "history.layer.add", texture_set, position, 0, 1);
  const auto& domains = ctx.model.domains;
  CanvasLayer added;
  added.name = "Layer " + decimal(set->layers.size() + 1);
  const auto reference = set->reference_resolution;
  const bool has_reference = reference.x != 0 && reference.y != 0;
  const std::uint32_t width = has_reference ? reference.x : 1024;
  const std::uint32_t height = has_reference ? reference.y : 1024;
  constexpr auto kMaxSide = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
  if (width > kMaxSide || height > kMaxSide) {
    std::move(step).drop();
    return detail::notify_canvas_failure(ctx, {core::model::layer::CanvasError::Kind::TooLarge});
  }
  added.resolution = {static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
  (void)added.match_domains(domains);  // only appends Disabled storages: cannot fail

  for (std::size_t k = 0; k < domains.count(); ++k) {
    const auto& domain = *domains.domain(k);
    const bool is_mask = domain.usage == core::model::DomainUsage::LayerMask;
    std::expected<core::model::layer::CanvasStorage, core::model::layer::CanvasError> canvas;
    if (kind == NewLayerKind::Fill) {
      if (!is_mask) {
        added.domain_storages[k] = DomainStorage::constant({0.0f, 0.0f, 0.0f, 1.0f});
        continue;
      }
      // A fully opaque mask, in the mask domain's own pixel kind.
      canvas = detail::filled_mask_canvas(domain.format, added.resolution.x, added.resolution.y, 1.0f);
    } else {
      // A new canvas layer changes nothing until it is painted: a colour
      // canvas starts transparent, but a one-value canvas has no coverage
      // and would lay its zeros over the roughness, metalness or height
      // below. Those domains, and the mask, start Disabled; the paint
      // warning offers their canvas when one of them is painted.
      if (is_mask || !core::model::is_color_format(domain.format)) continue;
      canvas = Canvas::create(domain.format, added.resolution.x, added.resolution.y);
    }
    if (!canvas) {
      std::move(step).drop();
      return detail::notify_canvas_failure(ctx, canvas.error());
    }
    added.domain_storages[k] = DomainStorage::canvas(std::move(*canvas));
  }

  const std::string name = added.name;
  set->layers.insert(set->layers.begin() + static_cast<std::ptrdiff_t>(position), std::move(added));
  set->active_layer_idx = position;
  mark_all_display_tiles_dirty(*set);
  std::move(step).push(ctx);
  notify(ctx, "notification.layer.added", {{"name", name}});
}

void set_layer_opacity(EditorContext& ctx, Index texture_set, Index layer, float opacity) {
  auto step = begin_scene_step(ctx, "history.layer.set_opacity");
  if (auto* l = layer_at(ctx, texture_set, layer)) {
    l->blend_factor = mathlib::held_unit(opacity);
    mark_all_display_tiles_dirty(ctx.model.texture_sets[texture_set]);
  }
  std::move(step).push(ctx);
}

void resize_layer(EditorContext& ctx, Index texture_set, Index layer, std::int64_t width, std::int64_t height) {
  // Sizes the layer could not hold, or canvases no document may have, are
  // refused before anything is recorded.
  constexpr std::int64_t kMaxSide = std::numeric_limits<std::int32_t>::max();
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) return;
  if (width != 0 && static_cast<std::uint64_t>(height) >
                        core::model::layer::kMaxCanvasPixels / static_cast<std::uint64_t>(width))
    return;

  auto step = begin_layer_span_step(ctx, "history.layer.resize", texture_set, layer, 1, 1);
  auto* l = layer_at(ctx, texture_set, layer);
  if (!l) return std::move(step).drop();

  // Every canvas is resampled before the layer changes, so a canvas that
  // cannot be made leaves the layer as it was.
  std::vector<std::pair<std::size_t, core::model::layer::CanvasStorage>> resized;
  for (std::size_t k = 0; k < l->domain_storages.size(); ++k) {
    const auto* canvas = l->domain_storages[k].canvas();
    if (!canvas) continue;
    auto r = canvas->resized(width, height);
    if (!r) {
      std::move(step).drop();
      return detail::notify_canvas_failure(ctx, r.error());
    }
    resized.emplace_back(k, std::move(*r));
  }
  l->resolution = {static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
  for (auto& [k, canvas] : resized) l->domain_storages[k] = DomainStorage::canvas(std::move(canvas));
  mark_all_display_tiles_dirty(ctx.model.texture_sets[texture_set]);
  std::move(step).push(ctx);
  notify(ctx, "notification.layer.resized", {{"width", std::to_string(width)}, {"height", std::to_string(height)}});
}

void set_layer_blend_mode(EditorContext& ctx, Index texture_set, Index layer, BlendMode mode) {
  if (!mathlib::color::blend_mode_from_u8(static_cast<std::uint8_t>(mode))) return;
  auto step = begin_scene_step(ctx, "history.layer.set_blend_mode");
  if (auto* l = layer_at(ctx, texture_set, layer)) {
    l->blend_mode = mode;
    mark_all_display_tiles_dirty(ctx.model.texture_sets[texture_set]);
  }
  std::move(step).push(ctx);
}

void set_layer_domain_storage(EditorContext& ctx, Index texture_set, Index layer, Index domain,
                              std::uint8_t storage) {
  auto step = begin_layer_span_step(ctx, "history.layer.set_domain_storage", texture_set, layer, 1, 1);
  auto* l = layer_at(ctx, texture_set, layer);
  if (l && domain < l->domain_storages.size()) {
    DomainStorage replacement;
    if (storage == 1) {
      replacement = DomainStorage::constant({0.0f, 0.0f, 0.0f, 1.0f});
    } else if (storage != 0) {
      if (const auto* d = detail::domain_of_slot(ctx.model.domains, domain)) {
        auto canvas = Canvas::create(d->format, l->resolution.x, l->resolution.y);
        if (!canvas) {
          std::move(step).drop();
          return detail::notify_canvas_failure(ctx, canvas.error());
        }
        replacement = DomainStorage::canvas(std::move(*canvas));
      }
    }
    l->domain_storages[domain] = std::move(replacement);
    mark_all_display_tiles_dirty(ctx.model.texture_sets[texture_set]);
  }
  std::move(step).push(ctx);
}

void set_layer_domain_constant_color(EditorContext& ctx, Index texture_set, Index layer, Index domain,
                                     Color color) {
  // A colour control that ends without a change (the colour modal's Cancel,
  // a tap on the value already set) still reports its colour: recording
  // that as a step would add an undo entry that does nothing and throw away
  // the redo list. The colour is held as the constant will keep it.
  if (const auto* l = layer_at(ctx, texture_set, layer); l && domain < l->domain_storages.size()) {
    const auto& storage = l->domain_storages[domain];
    color = detail::held_layer_color(domain, storage, color);
    if (const auto* constant = storage.constant_color(); constant && *constant == color) return;
  }
  auto step = begin_layer_span_step(ctx, "history.layer.set_domain_constant_color", texture_set, layer, 1, 1);
  auto* l = layer_at(ctx, texture_set, layer);
  if (l && domain < l->domain_storages.size()) {
    if (auto* constant = l->domain_storages[domain].constant_color()) {
      *constant = color;
      mark_all_display_tiles_dirty(ctx.model.texture_sets[texture_set]);
    }
  }
  std::move(step).push(ctx);
}

void fill_layer(EditorContext& ctx, Index texture_set, Index layer, Index domain, Color color) {
  auto step = begin_layer_span_step(ctx, "history.layer.fill", texture_set, layer, 1, 1);
  auto* l = layer_at(ctx, texture_set, layer);
  if (l && domain < l->domain_storages.size()) {
    auto& target = l->domain_storages[domain];
    const Color held = detail::held_layer_color(domain, target, color);
    if (auto* constant = target.constant_color()) *constant = held;
    else if (auto* canvas = target.canvas()) detail::fill_canvas(*canvas, held);
    mark_all_display_tiles_dirty(ctx.model.texture_sets[texture_set]);
  }
  std::move(step).push(ctx);
}

}  // namespace core::state::editor
