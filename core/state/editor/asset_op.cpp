#include "core/state/editor/asset_op.hpp"

#include <limits>

#include "core/model/layer/picture_pixel.hpp"
#include "core/state/editor/layer_support.hpp"
#include "core/state/editor/operation.hpp"
#include "core/state/editor/reference_op.hpp"
#include "filesys/text.hpp"

namespace core::state::editor {

using core::model::layer::quantize_unit_byte;
using core::state::asset::AssetKind;

void rename_asset_directory(EditorContext& ctx, Index folder, std::string name) {
  if (folder >= ctx.assets.folders.size()) return;
  ctx.assets.rename_folder(folder, std::move(name));
}

void reload_asset_directory(EditorContext& ctx, Index folder) {
  if (folder >= ctx.assets.folders.size()) return;
  // The library selects a folder it registers; a reload keeps the selection
  // the number it was.
  const auto selected = ctx.assets.selected_folder;
  ctx.assets.reload_folder(folder);
  ctx.assets.selected_folder = selected;
}

void remove_asset_directory(EditorContext& ctx, Index folder) {
  if (folder >= ctx.assets.folders.size()) return;
  ctx.assets.remove_folder(folder);
}

std::optional<ResolvedAsset> resolve_asset_image(core::state::asset::AssetLibrary& library, const AssetRef& asset) {
  if (asset.kind > static_cast<std::uint8_t>(AssetKind::Hdr)) return std::nullopt;
  core::state::asset::AssetEntry entry;
  entry.name = core::model::SharedText(asset.name ? filesys::path_to_text(*asset.name) : std::string());
  entry.id = asset.id;
  entry.kind = static_cast<AssetKind>(asset.kind);
  return library.image_source(entry);
}

namespace {

void use_as_environment(EditorContext& ctx, const AssetRef& asset) {
  if (auto resolved = resolve_asset_image(ctx.assets, asset); resolved && resolved->kind == AssetKind::Hdr) {
    const auto& image = *resolved->image;
    EnvironmentPicture picture;
    picture.width = image.size().x;
    picture.height = image.size().y;
    picture.pixel = [&](std::uint32_t column, std::uint32_t row) { return image.sample_rgba(column, row); };
    ctx.host.set_environment(picture);
  }
  for (auto& panel : ctx.model.layout.panels)
    if (panel.content == core::model::ViewportSceneContent::Scene3d)
      panel.settings_3d.background.set(core::model::Background3d::Environment);
}

void use_as_reference(EditorContext& ctx, const AssetRef& asset) {
  auto resolved = resolve_asset_image(ctx.assets, asset);
  if (!resolved) return;
  const auto& image = *resolved->image;
  const auto size = image.size();
  core::model::ImageReference reference;
  reference.name = core::model::SharedText(asset.name ? filesys::path_to_text(*asset.name) : std::string());
  reference.pixels.reserve(std::uint64_t{size.x} * size.y);
  for (std::uint32_t y = 0; y < size.y; ++y) {
    for (std::uint32_t x = 0; x < size.x; ++x) {
      const auto p = image.sample_rgba(x, y);
      reference.pixels.push_back(
          {quantize_unit_byte(p.x), quantize_unit_byte(p.y), quantize_unit_byte(p.z), quantize_unit_byte(p.w)});
    }
  }
  reference.resolution = size;
  add_reference_image(ctx, std::move(reference));
}

void use_as_new_layer(EditorContext& ctx, const AssetRef& asset) {
  auto resolved = resolve_asset_image(ctx.assets, asset);
  if (!resolved) return;
  const auto& surfaces = ctx.model.surfaces;
  if (!surfaces.active_surface_idx || *surfaces.active_surface_idx >= surfaces.surfaces.size()) return;
  const auto link = surfaces.surfaces[*surfaces.active_surface_idx].texture_set_idx;
  auto* set = link ? detail::texture_set_at(ctx, *link) : nullptr;
  if (!set) return;
  const auto picture_size = resolved->image->size();
  // A picture without pixels has nothing to sample: no layer is made.
  if (picture_size.x == 0 || picture_size.y == 0) return;
  const std::size_t position = set->layers.size();
  auto step = begin_layer_span_step(ctx, "history.layer.add", *link, position, 0, 1);

  const auto color_slot = ctx.model.domains.first_color_domain();
  constexpr auto kMaxSide = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
  const auto reference = set->reference_resolution;
  if (!color_slot || reference.x > kMaxSide || reference.y > kMaxSide) return std::move(step).drop();
  const auto& domain = *ctx.model.domains.domain(*color_slot);

  detail::CanvasLayer layer;
  layer.name = "Layer " + std::to_string(set->layers.size() + 1);
  layer.resolution = {static_cast<std::int32_t>(reference.x), static_cast<std::int32_t>(reference.y)};
  (void)layer.match_domains(ctx.model.domains);  // only appends Disabled storages: cannot fail
  auto canvas = core::model::layer::Canvas::create(domain.format, layer.resolution.x, layer.resolution.y);
  if (!canvas) {
    std::move(step).drop();
    return detail::notify_canvas_failure(ctx, canvas.error());
  }
  const auto& image = *resolved->image;
  detail::sample_image_nearest(*canvas, layer.resolution.x, layer.resolution.y, picture_size.x, picture_size.y,
                               [&](std::uint32_t x, std::uint32_t y) {
                                 // A colour asset's cached bytes hold colour multiplied by alpha;
                                 // the others are opaque.
                                 return core::model::layer::picture_pixel_for_canvas(
                                     image.sample_rgba(x, y), domain.format,
                                     core::model::layer::PictureColor::MultipliedByAlpha);
                               });
  layer.domain_storages[*color_slot] = detail::DomainStorage::canvas(std::move(*canvas));

  set->layers.push_back(std::move(layer));
  set->active_layer_idx = position;
  core::model::mark_all_display_tiles_dirty(*set);
  std::move(step).push(ctx);
}

}  // namespace

void use_asset(EditorContext& ctx, const AssetRef& asset, AssetUsage usage) {
  switch (usage) {
    case AssetUsage::PaintColor:
    case AssetUsage::BrushAlpha:
    case AssetUsage::StencilInfluence:
    case AssetUsage::TriplanarInfluence:
      return ctx.host.set_tool_asset_slot(static_cast<std::uint8_t>(usage), asset);
    case AssetUsage::ViewportHdri:
      return use_as_environment(ctx, asset);
    case AssetUsage::NewImageReference:
      return use_as_reference(ctx, asset);
    case AssetUsage::NewLayer:
      return use_as_new_layer(ctx, asset);
  }
}

}  // namespace core::state::editor
