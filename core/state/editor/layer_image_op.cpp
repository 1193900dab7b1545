// Pictures into and out of one domain of a layer.
#include "core/state/editor/layer_image_op.hpp"

#include <limits>
#include <new>
#include <optional>

#include "core/model/layer/picture_pixel.hpp"
#include "core/state/editor/import_op.hpp"
#include "core/state/editor/layer_support.hpp"
#include "core/state/editor/operation.hpp"
#include "duviraza/image/export.hpp"
#include "duviraza/image/load.hpp"

namespace core::state::editor {

using core::model::CanvasFormat;
using core::model::layer::PictureColor;
using detail::CanvasLayer;
using scene_ir::scene::IrTexture;

namespace {

bool is_float_format(CanvasFormat format) {
  return format == CanvasFormat::FloatColor || format == CanvasFormat::FloatChannel;
}

// A stored value as a pixel of the exported picture. A colour domain holds
// colour multiplied by alpha, while the PNG it goes to holds colour apart
// from alpha: written as stored, every partly transparent pixel would come
// back darker by its own alpha. Under an alpha so small that the quotient is
// not finite the colour is written as stored, as the image reader keeps it
// (`unpremultiplied_rgb`). A channel domain's value is written as it is.
mathlib::Vec4 picture_pixel(const core::model::layer::Color& c, bool color_domain) {
  if (!color_domain) return {c.r, c.g, c.b, c.a};
  const mathlib::Vec3 rgb = c.unpremultiplied_rgb();
  return {rgb.x, rgb.y, rgb.z, c.a};
}

// The picture of a layer's storage for a colour domain or a channel domain,
// rows from the top, or none when there is nothing to write (disabled, no
// area) or no memory for it.
std::optional<IrTexture> picture_of(const CanvasLayer& layer, const detail::DomainStorage& storage,
                                    bool color_domain) {
  constexpr std::uint64_t kMaxSide = std::numeric_limits<std::int32_t>::max();
  IrTexture picture;
  try {
    if (const auto* color = storage.constant_color()) {
      if (layer.resolution.x <= 0 || layer.resolution.y <= 0) return std::nullopt;
      picture.width = static_cast<std::uint32_t>(layer.resolution.x);
      picture.height = static_cast<std::uint32_t>(layer.resolution.y);
      picture.pixels.assign(std::uint64_t{picture.width} * picture.height, picture_pixel(*color, color_domain));
      return picture;
    }
    const auto* canvas = storage.canvas();
    if (!canvas) return std::nullopt;
    const std::uint64_t w = canvas->width();
    const std::uint64_t h = canvas->height();
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) return std::nullopt;
    picture.width = static_cast<std::uint32_t>(w);
    picture.height = static_cast<std::uint32_t>(h);
    picture.pixels.resize(w * h);
    for (std::uint64_t k = 0; k < h; ++k) {
      const std::uint64_t row = h - 1 - k;
      for (std::uint64_t x = 0; x < w; ++x) {
        picture.pixels[k * w + x] = picture_pixel(canvas->read_index(row * w + x), color_domain);
      }
    }
    return picture;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace

namespace detail {

std::expected<IrTexture, LayerPictureError> load_layer_picture(const filesys::PersistentFile& file,
                                                               const core::model::Domain& domain) {
  const PictureColor held = core::model::layer::picture_color_to_read(domain.format);
  auto picture = duviraza::image::load_image_file(file, held == PictureColor::MultipliedByAlpha);
  if (!picture) return std::unexpected(LayerPictureError{picture.error()});
  if (picture->width == 0 || picture->height == 0) return std::unexpected(LayerPictureError{});
  return std::move(*picture);
}

void notify_layer_picture_error(EditorContext& ctx, std::string_view name, const LayerPictureError& error) {
  if (!error.load) return notify_error(ctx, "notification.import.image_zero_size", {{"name", std::string(name)}});
  notify_error(ctx, "notification.import.image_failed",
               {{"name", std::string(name)}, {"error", duviraza::image::image_load_error_name(*error.load)}});
}

std::expected<void, CanvasError> write_layer_picture(CanvasLayer& layer, std::size_t slot,
                                                     const core::model::Domain& domain, const IrTexture& picture) {
  auto canvas = canvas_for_picture(layer, slot, domain.format);
  if (!canvas) return std::unexpected(canvas.error());
  const auto& pixels = picture.pixels;
  const std::uint32_t width = picture.width;
  const PictureColor held = core::model::layer::picture_color_to_read(domain.format);
  sample_image_nearest(**canvas, layer.resolution.x, layer.resolution.y, picture.width, picture.height,
                       [&](std::uint32_t x, std::uint32_t y) {
                         const std::uint64_t i = std::uint64_t{x} + std::uint64_t{y} * width;
                         if (i >= pixels.size()) return core::model::layer::Color{0.0f, 0.0f, 0.0f, 1.0f};
                         return core::model::layer::picture_pixel_for_canvas(pixels[i], domain.format, held);
                       });
  return {};
}

}  // namespace detail

void import_image_to_layer(EditorContext& ctx, Index texture_set, Index layer, Index domain,
                           const filesys::PersistentFile& file) {
  const auto* target_domain = detail::domain_of_slot(ctx.model.domains, domain);
  if (!target_domain) return;
  auto picture = detail::load_layer_picture(file, *target_domain);
  if (!picture) return detail::notify_layer_picture_error(ctx, file_display_name(file), picture.error());

  auto step = begin_layer_span_step(ctx, "history.import.image_to_layer", texture_set, layer, 1, 1);
  auto* l = detail::layer_at(ctx, texture_set, layer);
  if (!l || domain >= l->domain_storages.size()) return std::move(step).drop();
  if (auto written = detail::write_layer_picture(*l, domain, *target_domain, *picture); !written) {
    std::move(step).drop();
    return detail::notify_canvas_failure(ctx, written.error());
  }
  core::model::mark_all_display_tiles_dirty(ctx.model.texture_sets[texture_set]);
  std::move(step).push(ctx);
  notify(ctx, "notification.import.image_imported");
}

void export_layer_image(EditorContext& ctx, Index texture_set, Index layer, Index domain,
                        const filesys::PersistentFile& file) {
  const auto* l = detail::layer_at(ctx, texture_set, layer);
  const auto* source = detail::domain_of_slot(ctx.model.domains, domain);
  std::optional<IrTexture> picture;
  if (l && domain < l->domain_storages.size())
    picture = picture_of(*l, l->domain_storages[domain], source && core::model::is_color_format(source->format));
  if (!picture) return notify_error(ctx, "notification.export.image_export_failed");
  picture->name = file.file_stem();

  const bool high_range = source && is_float_format(source->format);
  if (!duviraza::image::export_image(*picture, file, duviraza::image::ImageFormat::Png, high_range)) {
    return notify_error(ctx, "notification.export.image_export_failed");
  }
  // The file is already where the user chose it: offering it through the
  // file share would ask "Save file to..." a second time for the same bytes.
  notify(ctx, "notification.export.image_exported");
}

void import_image_to_active_layer(EditorContext& ctx, Index domain, const filesys::PersistentFile& file) {
  const auto* target_domain = detail::domain_of_slot(ctx.model.domains, domain);
  if (!target_domain) return;
  auto picture = detail::load_layer_picture(file, *target_domain);
  if (!picture) return;

  const auto& surfaces = ctx.model.surfaces;
  if (!surfaces.active_surface_idx || *surfaces.active_surface_idx >= surfaces.surfaces.size()) return;
  const auto& link = surfaces.surfaces[*surfaces.active_surface_idx].texture_set_idx;
  auto* set = link ? detail::texture_set_at(ctx, *link) : nullptr;
  if (!set || !set->active_layer_idx) return;
  auto* l = detail::layer_at(ctx, *link, *set->active_layer_idx);
  if (!l || domain >= l->domain_storages.size()) return;
  if (detail::write_layer_picture(*l, domain, *target_domain, *picture))
    core::model::mark_all_display_tiles_dirty(*set);
}

}  // namespace core::state::editor
