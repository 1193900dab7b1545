/*
 * Captures undo snapshots, posts notifications, and brings the viewports and the UV plane up to
 * date after a change. Each begin function makes a history entry with a translated label, has the
 * state written into it, and returns a CapturedStep that remembers how this went. It has to run
 * while the model still holds the old state; after the change, push acts on the remembered status.
 * The redraw functions build on each other: redraw_surface_triangles ends in
 * redraw_shown_surfaces, which calls mark_viewports_for_redraw.
 */
#include "core/state/editor/operation.hpp"

#include <utility>

#include "application/notification/notification.hpp"
#include "core/i18n/translation.hpp"
#include "core/model/surface/plane_mesh.hpp"
#include "core/model/surface/rebuild.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/state/history/export_profile_snapshot.hpp"
#include "core/state/history/layers_recorder.hpp"
#include "core/state/history/model_recorder.hpp"
#include "core/state/history/recorded_step.hpp"
#include "core/state/history/scene_snapshot.hpp"
#include "core/state/history/surface_snapshot.hpp"
#include "filesys/text.hpp"

namespace core::state::editor {

using application::history::HistoryEntry;
using core::state::history::FileError;
using core::state::history::HistoryRecorder;

std::string translate_text(std::string_view key) { return core::i18n::translate_key(key); }

void notify(EditorContext& ctx, std::string_view key, std::initializer_list<Placeholder> values) {
  // Translation comes before substitution, so the placeholders are looked for in the translated
  // text and the values are inserted untranslated.
  const std::string text = translate_text(key);
  ctx.notifications.add(application::notification::Notification::make(
      application::i18n::substitute_placeholders(text, std::span<const Placeholder>(values.begin(), values.size()))));
}

void notify_error(EditorContext& ctx, std::string_view key, std::initializer_list<Placeholder> values) {
  const std::string text = translate_text(key);
  auto notification = application::notification::Notification::make(
      application::i18n::substitute_placeholders(text, std::span<const Placeholder>(values.begin(), values.size())));
  // The kind has to be set before the notification is moved into the list.
  notification.kind = application::notification::NotificationKind::Error;
  ctx.notifications.add(std::move(notification));
}

void notify_error_text(EditorContext& ctx, std::string_view text) { ctx.notifications.add_error_text(text); }

std::string file_display_name(const filesys::PersistentFile& file) {
  return filesys::path_to_text(file.path().filename());
}

// Callable only on an rvalue, as in std::move(step).push(ctx), because the recorder is moved out:
// a second push of a captured step would hand the history a null recorder.
void CapturedStep::push(EditorContext& ctx) && {
  switch (status_) {
    case Status::Captured:
      ctx.history.push(std::move(recorder_));
      break;
    case Status::WriteFailed:
      // The change is made without a step: no undo leads back to the file.
      ctx.history.lose_saved_point();
      core::state::history::report_unrecorded_step(ctx.notifications);
      break;
    case Status::Refused:
      break;
  }
}

namespace {

// Turns a recorder's result into a step. Any file error becomes WriteFailed and its details are
// dropped; Refused never comes from here, so a caller that takes an index has to check its range
// itself.
template <typename Recorder>
CapturedStep step_of(std::expected<std::unique_ptr<Recorder>, FileError> captured) {
  if (!captured) return CapturedStep::write_failed();
  return CapturedStep::captured(std::move(*captured));
}

}  // namespace

CapturedStep begin_scene_step(EditorContext& ctx, std::string_view label_key) {
  auto entry = HistoryEntry::make(translate_text(label_key));
  return step_of(core::state::history::SceneRecorder::make(std::move(entry), ctx.model));
}

CapturedStep begin_layer_span_step(EditorContext& ctx, std::string_view label_key, std::size_t texture_set,
                                   std::size_t start, std::size_t count, std::size_t inserted) {
  using core::model::document::SnapshotError;
  auto entry = HistoryEntry::make(translate_text(label_key));
  // The span describes both sides of the change: replacing layers 2 and 3 by a single layer is
  // start 2, count 2, inserted 1.
  auto written = core::model::document::replace_layer_span_result(
      std::move(entry), ctx.model, core::model::document::LayerSpan{texture_set, start, count, inserted});
  if (!written) {
    // The two range errors mean that the request named nothing, so push stays silent. Any other
    // error is a failed write, where the change may go on and push reports the missing step.
    const auto kind = written.error().kind;
    if (kind == SnapshotError::Kind::TextureSetOutOfRange || kind == SnapshotError::Kind::SpanOutOfRange)
      return CapturedStep::refused();
    return CapturedStep::write_failed();
  }
  return CapturedStep::captured(std::make_unique<core::state::history::LayersRecorder>(std::move(*written)));
}

CapturedStep begin_model_step(EditorContext& ctx, std::string_view label_key) {
  auto entry = HistoryEntry::make(translate_text(label_key));
  return step_of(core::state::history::ModelRecorder::make(std::move(entry), ctx.model));
}

CapturedStep begin_surface_step(EditorContext& ctx, std::string_view label_key, std::uint64_t surface) {
  auto entry = HistoryEntry::make(translate_text(label_key));
  const auto& surfaces = ctx.model.surfaces.surfaces;
  // An entry that never got a folder leaves nothing behind when dropped.
  if (surface >= surfaces.size()) return CapturedStep::refused();
  // The index goes along with the surface itself, since the surface is passed without its place in
  // the list.
  return step_of(core::state::history::SurfaceRecorder::make(std::move(entry), surfaces[surface], surface));
}

CapturedStep begin_export_profile_step(EditorContext& ctx, std::string_view label_key) {
  auto entry = HistoryEntry::make(translate_text(label_key));
  return step_of(core::state::history::ExportProfileRecorder::make(std::move(entry), ctx.model.export_profile));
}

void mark_viewports_for_redraw(EditorContext& ctx) {
  ctx.host.mark_runtime_viewports_for_redraw();
  // Every texture set is covered, whether or not a shown surface uses it.
  for (auto& set : ctx.model.texture_sets) {
    set.display.reset();
    core::model::mark_all_display_tiles_dirty(set);
  }
}

void redraw_shown_surfaces(EditorContext& ctx) {
  // Visibility is settled before the refresh, which would otherwise draw from the previous mute
  // and solo result.
  core::model::surface::resolve_effective_visibility(ctx.model.surfaces);
  mark_viewports_for_redraw(ctx);
  ctx.host.refresh_viewports(true);
}

void redraw_surface_triangles(EditorContext& ctx, core::model::MeshSurface& surface) {
  // A failure stays on the surface (its build error), as after the
  // post-action pass: such a surface is not drawn or picked.
  (void)core::model::surface::rebuild_caches(surface, ctx.model.texture_sets, true);
  redraw_shown_surfaces(ctx);
}

// Has three outcomes: no usable layer empties the plane, an unchanged size and aspect only updates
// the link, and anything else builds a new grid. The cache holds the size and aspect the current
// grid was made for.
bool rebuild_uv_plane_surface(UvPlaneCache& cache, core::model::MeshSurface& plane, std::optional<std::size_t> link,
                              std::span<const core::model::TextureSet> texture_sets) {
  // A link past the last texture set counts as no link.
  const core::model::TextureSet* set = link && *link < texture_sets.size() ? &texture_sets[*link] : nullptr;
  const core::model::layer::CanvasLayer* layer = set ? set->active_layer() : nullptr;
  const auto empty = [&] {
    // Compared before the plane is overwritten, so emptying a plane that is already empty and
    // unlinked reports no change.
    const bool changed = plane.texture_set_idx.has_value() || plane.source_mesh.triangle_count() != 0;
    plane = core::model::MeshSurface{};
    return changed;
  };
  if (!layer) {
    // Forgets the size along with the grid. Otherwise, when a 1024 x 1024 layer goes away and one
    // of equal size and aspect returns, the cache would match and the plane would stay empty.
    cache.width = 0;
    cache.height = 0;
    return empty();
  }
  const auto grid = core::model::surface::plane_grid_for(layer->resolution, *set);
  // A negative side becomes 0 before the cast, which would otherwise turn it into a huge unsigned
  // size.
  const auto width = static_cast<std::uint32_t>(std::max(0, layer->resolution.x));
  const auto height = static_cast<std::uint32_t>(std::max(0, layer->resolution.y));
  if (cache.width == width && cache.height == height && cache.aspect == grid.height) {
    // Stores the new link and compares the old one with it, so the result is true only when the
    // plane now shows another set.
    return std::exchange(plane.texture_set_idx, link) != link;
  }
  cache = UvPlaneCache{width, height, grid.height};
  if (width == 0 || height == 0) return empty();
  // A 2048 x 1024 layer gives 4 columns and 2 rows.
  plane = core::model::MeshSurface::make(core::model::surface::build_plane_mesh(grid.nx, grid.ny, grid.height));
  // The line above replaced the whole surface, its old link included, so the link is set again
  // afterwards.
  plane.texture_set_idx = link;
  // Built at once: the display step that may follow draws it. A plane that
  // does not build keeps its error and is not drawn, as after the
  // post-action pass.
  (void)core::model::surface::rebuild_caches(plane, texture_sets, false);
  return true;
}

}  // namespace core::state::editor
