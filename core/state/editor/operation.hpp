#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "application/i18n/translation.hpp"
#include "core/model/document/snapshot_writer.hpp"
#include "core/state/editor/editor_context.hpp"
#include "core/state/history/history_recorder.hpp"
#include "filesys/persistent_file.hpp"

// The pattern every undoable editor operation follows, and the routines it
// shares:
//   1. label: the translated "history." key (the key itself without a text);
//   2. entry: a `HistoryEntry` with that label;
//   3. snapshot: the state part about to change is captured into the entry
//      before anything changes (`begin_scene_step`, `begin_layer_span_step`,
//      `begin_model_step`);
//   4. checks: an operation that stops drops its step, which removes the
//      entry's folder;
//   5. change; 6. marks (`mark_all_display_tiles_dirty` of a changed texture
//      set, `mark_viewports_for_redraw`; `redraw_shown_surfaces` when which
//      surfaces are shown, or what they show, changed;
//      `redraw_surface_triangles` when which triangles of a surface are);
//   7. push: `CapturedStep::push` puts the step on the history; a step whose
//      snapshot could not be written is never pushed, and the user is told
//      that this change cannot be undone;
//   8. notification: `notify` with the translated "notification." key.
namespace core::state::editor {

using application::i18n::Placeholder;

/// The translated text of `key` in the current interface locale (with its
/// fallbacks and "en"), or the key itself when no table has it. Any thread.
std::string translate_text(std::string_view key);

/// Posts the notification `key`, translated, with its "%{name}" placeholders
/// filled from `values`: kind Info (a completed operation), no detail, no
/// actions. An equal notification still listed is not added again.
void notify(EditorContext& ctx, std::string_view key, std::initializer_list<Placeholder> values = {});

/// `notify` with kind Error (a failed operation).
void notify_error(EditorContext& ctx, std::string_view key, std::initializer_list<Placeholder> values = {});

/// Posts `text` as it stands (a fixed, untranslated message) with kind
/// Error.
void notify_error_text(EditorContext& ctx, std::string_view text);

/// The name by which messages show a file: its path's last component as
/// text (invalid UTF-8 replaced), empty when the path has none.
std::string file_display_name(const filesys::PersistentFile& file);

/// The undo step of one operation, captured before its change.
class CapturedStep {
 public:
  enum class Status : std::uint8_t {
    Captured,     // the snapshot is in the entry's folder
    WriteFailed,  // the snapshot could not be written: the change goes on without undo
    Refused,      // the capture named nothing (a texture set or span out of range); nothing on disk
  };

  static CapturedStep captured(std::unique_ptr<core::state::history::HistoryRecorder> recorder) {
    return CapturedStep(Status::Captured, std::move(recorder));
  }
  static CapturedStep write_failed() { return CapturedStep(Status::WriteFailed, nullptr); }
  static CapturedStep refused() { return CapturedStep(Status::Refused, nullptr); }

  Status status() const { return status_; }

  /// After the change: a captured step goes onto the history (which drops
  /// its oldest step beyond the limit and clears the redo list); for a
  /// snapshot that could not be written the user is told that the change
  /// cannot be undone; a refused capture does nothing.
  void push(EditorContext& ctx) &&;

  /// Drops the step unpushed (an operation that stopped): its folder goes.
  void drop() && { recorder_.reset(); }

 private:
  CapturedStep(Status status, std::unique_ptr<core::state::history::HistoryRecorder> recorder)
      : status_(status), recorder_(std::move(recorder)) {}

  Status status_;
  std::unique_ptr<core::state::history::HistoryRecorder> recorder_;
};

/// Steps 1 to 3 with the scene snapshot ("scene.bin": surfaces, texture sets
/// and the records of their layers).
CapturedStep begin_scene_step(EditorContext& ctx, std::string_view label_key);

/// Steps 1 to 3 with the layer-span snapshot: layers `start` ..
/// `start + count - 1` of texture set `texture_set`, which the operation
/// replaces by `inserted` layers, and the active layer. Refused when the
/// texture set or the span lies outside the model.
CapturedStep begin_layer_span_step(EditorContext& ctx, std::string_view label_key, std::size_t texture_set,
                                   std::size_t start, std::size_t count, std::size_t inserted);

/// Steps 1 to 3 with the whole-model snapshot ("model").
CapturedStep begin_model_step(EditorContext& ctx, std::string_view label_key);

/// Steps 1 to 3 with the snapshot of one surface ("surface.bin": its
/// triangle states, normal map, symmetry, mute and solo, with the active
/// surface index). Refused, with nothing left on disk, when `surface` names
/// no surface.
CapturedStep begin_surface_step(EditorContext& ctx, std::string_view label_key, std::uint64_t surface);

/// Steps 1 to 3 with the export-profile snapshot ("export_profile.bin").
CapturedStep begin_export_profile_step(EditorContext& ctx, std::string_view label_key);

/// Marks everything shown for redrawing: every runtime viewport (through the
/// host), then, for every texture set, its display resources are released
/// (the next frame makes them again) and all its display tiles marked.
void mark_viewports_for_redraw(EditorContext& ctx);

/// What follows any change of which surfaces are shown or what they show
/// (one imported or removed, muted, soloed, all shown again, given another
/// texture set, or the scene put back by undo or redo): which surfaces count
/// as shown is decided at once (`resolve_effective_visibility`), so that the
/// display step ending the action already draws them; everything shown is
/// marked for redrawing (`mark_viewports_for_redraw`); and every viewport is
/// refreshed in full, since its pick map, which tells the surface and texel
/// under each pixel, is drawn again only then. Main thread.
void redraw_shown_surfaces(EditorContext& ctx);

/// What follows a change of which triangles of `surface`, a surface of the
/// document, are shown: the surface is built at once (`rebuild_caches`, as
/// its flags ask), not in the post-action pass, which runs after the display
/// step ending the action; the build empties its GPU buffers, which that
/// step then makes again from the triangles as they are now; then
/// `redraw_shown_surfaces`. A surface that does not build keeps its error
/// and is drawn as the post-action pass would leave it. Main thread.
void redraw_surface_triangles(EditorContext& ctx, core::model::MeshSurface& surface);

/// Keeps the UV plane surface `plane` in step with the active layer of the
/// texture set `link` (the active surface's texture set): an empty surface
/// when there is no such layer; otherwise a plane grid of one column (row)
/// per 512 pixels of the layer's width (height), at least 2, whose height is
/// the set's aspect (1 for Square, else reference height / width), linked to
/// the set. The grid is rebuilt only when the layer's size or the aspect
/// differs from `cache`, and a plane made anew is built at once
/// (`rebuild_caches`, never padded), so that a display step before the next
/// post-action pass draws it; otherwise only the link is set. A layer of
/// zero width or height gives an empty, unlinked plane. True when what the
/// plane shows changed (made anew, emptied, or linked to another set): the
/// panels' pick maps and tool views were made from the plane as it was.
/// Main thread.
bool rebuild_uv_plane_surface(UvPlaneCache& cache, core::model::MeshSurface& plane, std::optional<std::size_t> link,
                              std::span<const core::model::TextureSet> texture_sets);

}  // namespace core::state::editor
