#pragma once

// Whether canvases and layers hold only what a reader may hand on: every
// float sample finite and every colour alpha within [0, 1]. Checked
// independently of the readers' own rule (sample by sample, with the
// standard library's tests), for the tests and the fuzz targets of every
// reader of stored canvases alike; it needs no test framework.

#include <cmath>
#include <cstddef>
#include <cstring>
#include <span>
#include <vector>

#include "core/model/layer/canvas.hpp"
#include "core/model/layer/layer.hpp"
#include "core/model/model.hpp"

namespace document_test {

/// Whether the stored pixels of `kind` in `bytes` are sound: each float of
/// an `Rgba32F` or `R32F` pixel finite, each `Rgba32F` alpha within [0, 1].
/// Byte kinds always are.
inline bool has_sound_samples(core::model::layer::PixelKind kind, std::span<const std::byte> bytes) {
  using core::model::layer::PixelKind;
  if (kind != PixelKind::Rgba32F && kind != PixelKind::R32F) return true;
  for (std::size_t i = 0; i + sizeof(float) <= bytes.size(); i += sizeof(float)) {
    float v;
    std::memcpy(&v, bytes.data() + i, sizeof v);
    if (!std::isfinite(v)) return false;
    const bool alpha = kind == PixelKind::Rgba32F && i % 16 == 12;
    if (alpha && !(v >= 0.0f && v <= 1.0f)) return false;
  }
  return true;
}

/// The same of every page of `canvas`.
inline bool has_sound_samples(const core::model::layer::CanvasStorage& canvas) {
  for (std::size_t p = 0; p < canvas.page_count(); ++p)
    if (!has_sound_samples(canvas.kind(), canvas.page_bytes(p))) return false;
  return true;
}

/// Whether a colour (a constant storage, a paint colour) is sound: finite,
/// its alpha within [0, 1].
inline bool is_sound_color(const core::model::layer::Color& c) {
  return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && c.a >= 0.0f && c.a <= 1.0f;
}

/// Whether every canvas and constant colour of `layers` is sound.
inline bool has_sound_samples(const std::vector<core::model::layer::CanvasLayer>& layers) {
  for (const auto& layer : layers)
    for (const auto& storage : layer.domain_storages) {
      if (const auto* canvas = storage.canvas(); canvas && !has_sound_samples(*canvas)) return false;
      if (const auto* c = storage.constant_color(); c && !is_sound_color(*c)) return false;
    }
  return true;
}

/// Whether every layer of every texture set of `model` is sound, and every
/// domain's paint colours (which a brush lays on canvases).
inline bool has_sound_samples(const core::model::Model& model) {
  for (const auto& set : model.texture_sets)
    if (!has_sound_samples(set.layers)) return false;
  const auto sound_paint = [](const core::model::Domain& domain) {
    auto colors = domain.paint_color.try_borrow();
    return !colors || (is_sound_color((*colors)->primary->rgba) && is_sound_color((*colors)->secondary->rgba));
  };
  if (!sound_paint(model.domains.mask)) return false;
  for (const auto& domain : model.domains.custom)
    if (!sound_paint(domain)) return false;
  return true;
}

}  // namespace document_test
