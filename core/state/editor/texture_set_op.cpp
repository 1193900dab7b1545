#include "core/state/editor/texture_set_op.hpp"

#include "core/model/surface/runtime.hpp"
#include "core/state/editor/layer_support.hpp"
#include "core/state/editor/operation.hpp"

namespace core::state::editor {

using core::model::TextureSet;

namespace {

bool is_modal_running(const EditorContext& ctx) { return ctx.editor.interaction != InteractionState::Idle; }

// Surfaces linked to `texture_set` rebuild their padding skirt (it is
// measured in the set's pixels) on the next surface build.
void flag_linked_surfaces(EditorContext& ctx, Index texture_set) {
  for (auto& surface : ctx.model.surfaces.surfaces)
    if (surface.texture_set_idx == texture_set)
      core::model::surface::surface_runtime(surface).needs_query_rebuild = true;
}

// The display switches' common end: the set's display follows the new mode,
// and every viewport redraws in full whatever happened.
void switch_display(EditorContext& ctx, TextureSet* set) {
  if (set) {
    core::model::refresh_display_tiles(*set);
    core::model::mark_all_display_tiles_dirty(*set);
  }
  ctx.host.refresh_viewports(true);
}

}  // namespace

TextureSet new_texture_set(std::string name) {
  TextureSet set;
  set.name = std::move(name);
  set.reference_resolution = {4096, 4096};
  return set;
}

void create_texture_set(EditorContext& ctx, std::string name) {
  if (is_modal_running(ctx)) return;
  auto step = begin_model_step(ctx, "history.texture_set.create");
  ctx.model.texture_sets.push_back(new_texture_set(std::move(name)));
  std::move(step).push(ctx);
  notify(ctx, "notification.texture_set.created");
}

void remove_texture_set(EditorContext& ctx, Index texture_set) {
  auto& sets = ctx.model.texture_sets;
  if (is_modal_running(ctx) || texture_set >= sets.size()) return;
  auto step = begin_model_step(ctx, "history.texture_set.remove");
  sets.erase(sets.begin() + static_cast<std::ptrdiff_t>(texture_set));
  for (auto& surface : ctx.model.surfaces.surfaces) {
    auto& link = surface.texture_set_idx;
    if (!link || *link < texture_set) continue;
    if (*link == texture_set) link.reset();
    else *link -= 1;
  }
  // Export textures follow their texture set, so an export never writes one
  // set's layers under another set's name.
  for (auto& texture : ctx.model.export_profile.textures) {
    if (texture.texture_set == kRemovedTextureSet || texture.texture_set < texture_set) continue;
    if (texture.texture_set == texture_set) texture.texture_set = kRemovedTextureSet;
    else texture.texture_set -= 1;
  }
  ctx.host.refresh_viewports(true);
  std::move(step).push(ctx);
  notify(ctx, "notification.texture_set.removed");
}

void rename_texture_set(EditorContext& ctx, Index texture_set, std::string name) {
  auto step = begin_scene_step(ctx, "history.texture_set.rename");
  auto* set = detail::texture_set_at(ctx, texture_set);
  if (!set) return std::move(step).drop();
  set->name = name;
  std::move(step).push(ctx);
  notify(ctx, "notification.texture_set.renamed", {{"name", name}});
}

void assign_texture_set_to_surface(EditorContext& ctx, Index texture_set, Index surface) {
  if (texture_set >= ctx.model.texture_sets.size()) return;
  auto step = begin_scene_step(ctx, "history.texture_set.assign_to_surface");
  auto& surfaces = ctx.model.surfaces.surfaces;
  if (surface >= surfaces.size()) return std::move(step).drop();
  auto& s = surfaces[surface];
  if (s.texture_set_idx != texture_set) {
    // The padding skirt and the GPU buffers follow the texture set.
    auto& runtime = core::model::surface::surface_runtime(s);
    runtime.needs_query_rebuild = true;
    runtime.needs_gpu_refresh = true;
  }
  s.texture_set_idx = texture_set;
  redraw_shown_surfaces(ctx);
  std::move(step).push(ctx);
  notify(ctx, "notification.texture_set.assigned");
}

void set_texture_set_reference_resolution(EditorContext& ctx, Index texture_set, std::uint32_t width,
                                          std::uint32_t height) {
  // Layers are made at this size: a size no canvas may have is refused
  // here, before it can ask for an allocation that cannot succeed.
  constexpr std::uint64_t kMaxSide = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  if (width > kMaxSide || height > kMaxSide ||
      std::uint64_t{width} * std::uint64_t{height} > core::model::layer::kMaxCanvasPixels) {
    return notify_error(ctx, "notification.texture_set.size_too_large",
                        {{"width", std::to_string(width)}, {"height", std::to_string(height)}});
  }
  // The scene snapshot does not hold the reference resolution or the
  // padding, so undo could not put them back: these steps keep the model.
  auto step = begin_model_step(ctx, "history.texture_set.set_reference_resolution");
  if (auto* set = detail::texture_set_at(ctx, texture_set)) {
    set->reference_resolution = {width, height};
    std::move(step).push(ctx);
    notify(ctx, "notification.texture_set.reference_resolution_updated");
  } else {
    std::move(step).drop();
  }
  flag_linked_surfaces(ctx, texture_set);
}

void set_texture_set_padding(EditorContext& ctx, Index texture_set, std::uint32_t padding) {
  if (padding > kMaxTextureSetPadding) {
    return notify_error(ctx, "notification.texture_set.padding_too_large", {{"pixels", std::to_string(padding)}});
  }
  auto step = begin_model_step(ctx, "history.texture_set.set_padding");
  if (auto* set = detail::texture_set_at(ctx, texture_set)) {
    set->padding = padding;
    std::move(step).push(ctx);
  } else {
    std::move(step).drop();
  }
  flag_linked_surfaces(ctx, texture_set);
}

void set_texture_set_display_mode(EditorContext& ctx, Index texture_set,
                                  core::model::TextureSetDisplayMode mode) {
  if (is_modal_running(ctx)) return;
  auto* set = detail::texture_set_at(ctx, texture_set);
  if (set && static_cast<std::uint8_t>(mode) <= 1) set->display_mode = mode;
  switch_display(ctx, set);
}

void set_texture_set_uv_aspect_ratio(EditorContext& ctx, Index texture_set,
                                     core::model::TextureSetUvAspectRatio ratio) {
  if (is_modal_running(ctx)) return;
  auto* set = detail::texture_set_at(ctx, texture_set);
  if (set && static_cast<std::uint8_t>(ratio) <= 1) set->uv_aspect_ratio = ratio;
  switch_display(ctx, set);
}

void set_texture_set_interpolation_mode(EditorContext& ctx, Index texture_set,
                                        core::model::TextureSetInterpolationMode mode) {
  if (is_modal_running(ctx)) return;
  auto* set = detail::texture_set_at(ctx, texture_set);
  if (set && static_cast<std::uint8_t>(mode) <= 1) set->interpolation_mode = mode;
  switch_display(ctx, set);
}

}  // namespace core::state::editor
