#include "core/state/editor/asset_op.hpp"

#include <limits>

#include "core/state/editor/layer_image_op.hpp"
#include "core/state/editor/layer_support.hpp"
#include "core/state/editor/operation.hpp"
#include "core/state/editor/reference_op.hpp"
#include "filesys/text.hpp"

namespace core::state::editor {

using core::state::asset::AssetKind;

namespace {

// The display name of `asset`: the path relative to its folder, as text.
std::string asset_display_name(const AssetRef& asset) {
  return asset.name ? filesys::path_to_text(*asset.name) : std::string();
}

// Whether `asset` names a picture (kinds 0 to 2, 2 the HDR ones).
bool is_picture(const AssetRef& asset) { return asset.kind <= static_cast<std::uint8_t>(AssetKind::Hdr); }

}  // namespace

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
  if (!is_picture(asset)) return std::nullopt;
  core::state::asset::AssetEntry entry;
  entry.name = core::model::SharedText(asset_display_name(asset));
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

// The file a scanned folder (the first in list order) lists under the
// asset's id, read from disk as the file imports read it, whatever the
// library's image cache holds for it. None when no scanned folder lists the
// id, or lists it as no picture. The asset's own name is never joined onto a
// folder, so it cannot lead outside one.
std::optional<filesys::PersistentFile> listed_picture_file(const core::state::asset::AssetLibrary& library,
                                                           const AssetRef& asset) {
  auto listed = library.find_listed(asset.id);
  if (!listed || listed->entry->kind == AssetKind::Toml) return std::nullopt;
  return filesys::PersistentFile::file_system(listed->path);
}

void use_as_reference(EditorContext& ctx, const AssetRef& asset) {
  if (!is_picture(asset)) return;
  const auto file = listed_picture_file(ctx.assets, asset);
  auto reference = file ? load_reference_image(*file) : std::nullopt;
  if (!reference) return notify_error(ctx, "notification.reference.import_failed");
  reference->name = core::model::SharedText(asset_display_name(asset));
  add_reference_image(ctx, std::move(*reference));
}

void use_as_new_layer(EditorContext& ctx, const AssetRef& asset) {
  if (!is_picture(asset)) return;
  const auto& surfaces = ctx.model.surfaces;
  if (!surfaces.active_surface_idx || *surfaces.active_surface_idx >= surfaces.surfaces.size()) return;
  const auto link = surfaces.surfaces[*surfaces.active_surface_idx].texture_set_idx;
  auto* set = link ? detail::texture_set_at(ctx, *link) : nullptr;
  if (!set) return;
  const auto color_slot = ctx.model.domains.first_color_domain();
  constexpr auto kMaxSide = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
  const auto reference = set->reference_resolution;
  if (!color_slot || reference.x > kMaxSide || reference.y > kMaxSide) return;
  const auto& domain = *ctx.model.domains.domain(*color_slot);

  // The file goes through the layer image import's own decode and pixel
  // rule: the cache's forms of a picture (grey as opaque luma, HDR at alpha
  // 1, colour as 8-bit bytes) serve brushes and the environment, and would
  // drop what a layer keeps of the file.
  const auto file = listed_picture_file(ctx.assets, asset);
  if (!file) {
    const auto name = asset.name ? filesys::path_to_text(asset.name->filename()) : std::string();
    return detail::notify_layer_picture_error(ctx, name, {duviraza::image::ImageLoadError::FormatCorrupt});
  }
  auto picture = detail::load_layer_picture(*file, domain);
  if (!picture) return detail::notify_layer_picture_error(ctx, file_display_name(*file), picture.error());

  const std::size_t position = set->layers.size();
  auto step = begin_layer_span_step(ctx, "history.layer.add", *link, position, 0, 1);
  detail::CanvasLayer layer;
  layer.name = "Layer " + std::to_string(set->layers.size() + 1);
  layer.resolution = {static_cast<std::int32_t>(reference.x), static_cast<std::int32_t>(reference.y)};
  (void)layer.match_domains(ctx.model.domains);  // only appends Disabled storages: cannot fail
  if (auto written = detail::write_layer_picture(layer, *color_slot, domain, *picture); !written) {
    std::move(step).drop();
    return detail::notify_canvas_failure(ctx, written.error());
  }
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
