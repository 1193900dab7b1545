#include "core/state/editor/surface_op.hpp"

#include <cstdint>

#include "core/model/surface/runtime.hpp"
#include "core/model/surface/scene_surfaces.hpp"
#include "core/state/editor/operation.hpp"
#include "duviraza/image/load.hpp"

// Sections: surfaces; triangle selection and visibility.
namespace core::state::editor {

using core::model::MeshSurface;
using core::model::TriangleState;
using core::model::surface::surface_runtime;

namespace {

MeshSurface* surface_at(EditorContext& ctx, Index surface) {
  auto& surfaces = ctx.model.surfaces.surfaces;
  return surface < surfaces.size() ? &surfaces[surface] : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Surfaces

void remove_surface(EditorContext& ctx, Index surface) {
  auto& container = ctx.model.surfaces;
  if (surface >= container.surfaces.size()) return notify_error(ctx, "notification.surface.not_found");
  auto step = begin_model_step(ctx, "history.surface.remove");
  container.surfaces.erase(container.surfaces.begin() + static_cast<std::ptrdiff_t>(surface));
  if (auto& active = container.active_surface_idx) {
    if (*active == surface) {
      if (surface > 0) *active = surface - 1;
      else if (!container.surfaces.empty()) *active = 0;
      else active.reset();
    } else if (*active > surface) {
      *active -= 1;
    }
  }
  redraw_shown_surfaces(ctx);
  std::move(step).push(ctx);
  notify(ctx, "notification.surface.removed");
}

namespace {

// The scene step of one surface: `change` applied and the step pushed; false
// (the step dropped) when the index names no surface.
template <typename Change>
bool change_surface(EditorContext& ctx, Index surface, std::string_view label, Change change) {
  auto step = begin_scene_step(ctx, label);
  auto* s = surface_at(ctx, surface);
  if (!s) {
    std::move(step).drop();
    return false;
  }
  change(*s);
  std::move(step).push(ctx);
  return true;
}

}  // namespace

void set_surface_name(EditorContext& ctx, Index surface, std::string name) {
  if (!change_surface(ctx, surface, "history.surface.set_name", [&](MeshSurface& s) { s.name = name; }))
    return notify_error(ctx, "notification.surface.not_found");
  notify(ctx, "notification.surface.renamed", {{"name", name}});
}

void toggle_surface_mute(EditorContext& ctx, Index surface) {
  if (!change_surface(ctx, surface, "history.surface.toggle_mute",
                      [](MeshSurface& s) { s.visibility_mute = !s.visibility_mute; }))
    return notify_error(ctx, "notification.surface.not_found");
  redraw_shown_surfaces(ctx);
  notify(ctx, "notification.surface.visibility_toggled");
}

void toggle_surface_solo(EditorContext& ctx, Index surface) {
  if (!change_surface(ctx, surface, "history.surface.toggle_solo", [&](MeshSurface& s) {
        s.visibility_solo = !s.visibility_solo;
        if (s.visibility_solo) ctx.model.surfaces.active_surface_idx = surface;
      }))
    return notify_error(ctx, "notification.surface.not_found");
  redraw_shown_surfaces(ctx);
  notify(ctx, "notification.surface.solo_toggled");
}

void show_all_surfaces(EditorContext& ctx) {
  auto step = begin_scene_step(ctx, "history.surface.show_all");
  for (auto& s : ctx.model.surfaces.surfaces) {
    s.visibility_mute = false;
    s.visibility_solo = false;
  }
  redraw_shown_surfaces(ctx);
  std::move(step).push(ctx);
}

void clear_surface_texture_set(EditorContext& ctx, Index surface) {
  const bool found = change_surface(ctx, surface, "history.surface.clear_texture_set", [](MeshSurface& s) {
    if (s.texture_set_idx) {
      // The padding skirt and the GPU buffers follow the texture set.
      auto& runtime = surface_runtime(s);
      runtime.needs_query_rebuild = true;
      runtime.needs_gpu_refresh = true;
    }
    s.texture_set_idx.reset();
  });
  // Fixed words, not looked up: this message reads the same in every
  // language.
  if (!found) return notify_error_text(ctx, "Surface not found");
  notify(ctx, "notification.surface.texture_set_cleared");
}

void import_normal_map(EditorContext& ctx, Index surface, const filesys::PersistentFile& file) {
  auto picture = duviraza::image::load_texture_image(file);
  if (!picture) {
    return notify_error(ctx, "notification.surface.normal_map_import_failed",
                        {{"name", file_display_name(file)},
                         {"error", duviraza::image::image_load_error_name(picture.error())}});
  }
  auto step = begin_surface_step(ctx, "history.surface.import_normal_map", surface);
  auto* s = surface_at(ctx, surface);
  if (!s) return std::move(step).drop();
  // The decoder always gives width x height pixels; anything else is not a
  // picture to store.
  auto normal_map = core::model::surface::normal_map_from_texture(*picture);
  if (!normal_map) return std::move(step).drop();
  s->normal_map = std::move(*normal_map);
  std::move(step).push(ctx);
  notify(ctx, "notification.surface.normal_map_imported");
}

void clear_normal_map(EditorContext& ctx, Index surface) {
  auto step = begin_surface_step(ctx, "history.surface.clear_normal_map", surface);
  auto* s = surface_at(ctx, surface);
  if (!s) return std::move(step).drop();
  s->normal_map.reset();
  std::move(step).push(ctx);
  notify(ctx, "notification.surface.normal_map_cleared");
}

// ---------------------------------------------------------------------------
// Triangle selection and visibility

namespace {

enum class Changed : std::uint8_t { Selection, Visibility };

// The common frame of the triangle operations: the surface snapshot, the
// change of every triangle state, the rebuild flag, the push. A selection
// shows only as the tint each frame draws from the surface's GPU buffers,
// which the post-action pass empties and the next frame makes again; which
// triangles are shown is also in the pick map, drawn again only when the
// viewports are refreshed in full, so a change of it is built and redrawn at
// once (`redraw_surface_triangles`). Returns the surface's triangle count,
// or nothing when `surface` names none.
template <typename Change>
std::optional<std::size_t> change_triangles(EditorContext& ctx, Index surface, std::string_view label,
                                            Changed changed, Change change) {
  auto step = begin_surface_step(ctx, label, surface);
  auto* s = surface_at(ctx, surface);
  if (!s) {
    std::move(step).drop();
    return std::nullopt;
  }
  for (TriangleState& state : s->source_triangle_states) change(state);
  auto& runtime = surface_runtime(*s);
  if (changed == Changed::Selection) {
    runtime.needs_gpu_refresh = true;
  } else {
    runtime.needs_query_rebuild = true;
    redraw_surface_triangles(ctx, *s);
  }
  std::move(step).push(ctx);
  return s->source_triangle_states.size();
}

std::uint8_t flag(bool on) { return on ? 1 : 0; }

}  // namespace

void set_triangle_selection(EditorContext& ctx, Index surface, bool selected) {
  const auto count = change_triangles(ctx, surface, "history.surface.set_all_triangle_selection",
                                      Changed::Selection, [&](TriangleState& t) {
                                        if (t.visible != 0) t.selected = flag(selected);
                                      });
  if (!count) return;
  notify(ctx, selected ? "notification.surface.triangles_selected" : "notification.surface.triangles_deselected",
         {{"count", std::to_string(*count)}});
}

void invert_triangle_selection(EditorContext& ctx, Index surface) {
  const auto count = change_triangles(ctx, surface, "history.surface.invert_triangle_selection",
                                      Changed::Selection, [](TriangleState& t) {
                                        if (t.visible != 0) t.selected = flag(t.selected == 0);
                                      });
  if (!count) return;
  notify(ctx, "notification.surface.selection_inverted", {{"count", std::to_string(*count)}});
}

void set_triangle_visibility(EditorContext& ctx, Index surface, bool visible) {
  const auto count = change_triangles(ctx, surface, "history.surface.set_all_triangle_visibility",
                                      Changed::Visibility, [&](TriangleState& t) { t.visible = flag(visible); });
  if (!count) return;
  notify(ctx, visible ? "notification.surface.triangles_shown" : "notification.surface.triangles_hidden",
         {{"count", std::to_string(*count)}});
}

void invert_triangle_visibility(EditorContext& ctx, Index surface) {
  const auto count = change_triangles(ctx, surface, "history.surface.invert_triangle_visibility",
                                      Changed::Visibility, [](TriangleState& t) { t.visible = flag(t.visible == 0); });
  if (!count) return;
  notify(ctx, "notification.surface.visibility_inverted", {{"count", std::to_string(*count)}});
}

void hide_unselected_triangles(EditorContext& ctx, Index surface) {
  std::uint32_t hidden = 0;
  change_triangles(ctx, surface, "history.surface.hide_selected_triangles", Changed::Visibility,
                   [&](TriangleState& t) {
                     if (t.selected != 0) return;
                     t.visible = 0;
                     ++hidden;
                   });
  if (hidden > 0) notify(ctx, "notification.surface.unselected_hidden", {{"count", std::to_string(hidden)}});
  else notify(ctx, "notification.surface.no_unselected_to_hide");
}

}  // namespace core::state::editor
