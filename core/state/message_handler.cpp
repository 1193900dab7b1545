// The application's message handler: every queued message that is not
// addressed to a node of the interface reaches the core here, one at a time,
// in arrival order. A message is recognised by its type; each type matches at
// most one branch, tested in this order: property change, document command,
// history command, notification dismissal, editor action, key binding edit,
// a file dialog that could not be shown. Messages of any other type change
// nothing.

#include <chrono>

#include "application/command/document_command.hpp"
#include "application/notification/dismiss_notification.hpp"
#include "application/settings/keymap/key_binding_edit.hpp"
#include "core/state/document_commands.hpp"
#include "core/state/editor/interaction_modal_op.hpp"
#include "core/state/editor/operation.hpp"
#include "core/state/gpu_access.hpp"
#include "core/state/settings/property_change.hpp"
#include "core/state/state.hpp"
#include "core/state/viewport/camera_scene.hpp"
#include "toolkit/core/diagnostics.hpp"
#include "toolkit/core/platform_requests.hpp"
#include "toolkit/widget/property/property_change.hpp"

namespace core::state {

namespace tk = toolkit::core;
using application::command::DocumentCommand;
using application::command::HistoryCommand;

void State::handle_message(const tk::Message& m, const tk::TrackList& tracks) {
  if (tk::message_cast<toolkit::widget::PropertyChange>(m)) {
    handle_property_change(m);
  } else if (const auto* command = tk::message_cast<DocumentCommand>(m)) {
    handle_document_command(*this, *command);
  } else if (const auto* history_command = tk::message_cast<HistoryCommand>(m)) {
    handle_history_command(static_cast<std::uint64_t>(history_command->kind()), history_command->count());
  } else if (const auto* dismiss = tk::message_cast<application::notification::DismissNotification>(m)) {
    dismiss_notification(dismiss->hash);
  } else if (const editor::EditorAction* action = editor::editor_action_of(m)) {
    // The editor gets a copy: the queued message is dropped after handling,
    // whatever the editor did with its action. The camera controllers read
    // the pointer tracks of this message.
    frame_tracks_ = &tracks;
    editor::GpuAccess gpu{render_hooks};
    apply(*action, &gpu);
    frame_tracks_ = nullptr;
  } else if (const auto* edit = tk::message_cast<application::settings::KeyBindingEdit>(m)) {
    settings::handle_key_binding_edit(settings, *edit, notifications.get());
  } else if (const auto* unavailable = tk::message_cast<tk::FileDialogUnavailable>(m)) {
    // Open, Save As, Import and Export all start with a file dialog: without
    // one, the user would see nothing happen and not know why.
    application::notification::Notification n =
        application::notification::Notification::make(editor::translate_text("notification.file_dialog.unavailable"))
            .with_detail(unavailable->reason);
    n.kind = application::notification::NotificationKind::Error;
    notifications->add(std::move(n));
  }
}

// ---------------------------------------------------------------------------
// Camera navigation

void State::navigate_camera(std::size_t panel, const tk::InputEvent& event, const tk::TrackList& tracks) {
  auto& panels = model.layout.panels;
  if (panel >= panels.size() || panel >= render.viewports.size()) return;
  const camera::PointerTrackTable table{tracks, std::chrono::steady_clock::now()};
  viewport::PanelCameraScene scene(panels[panel], render.viewports[panel], model, table);
  viewport::panel_runtime(panels[panel]).controller.handle_input(event, scene);
  viewport::copy_render_camera(panels[panel], render.viewports[panel]);
}

// ---------------------------------------------------------------------------
// Undo, redo and clearing the history

void State::handle_history_command(std::uint64_t kind, std::uint64_t count) {
  // A running stroke ends first (its worker joined, its paint kept as an
  // undo step): the step restores canvases the stroke paints. While a modal
  // holds the editor the history stays as it is.
  end_tool_stroke();
  if (editor.interaction != editor::InteractionState::Idle) return;
  history::HistoryTarget target{model, &snapshot_readers_, notifications.get()};
  std::expected<void, filesys::FileError> stepped;
  switch (static_cast<HistoryCommand::Kind>(kind)) {
    case HistoryCommand::Kind::Undo: stepped = history.undo(count, target); break;
    case HistoryCommand::Kind::Redo: stepped = history.redo(count, target); break;
    case HistoryCommand::Kind::Clear: history.clear(); break;
  }
  if (!stepped) {
    // The step was restored, but its inverse could not be kept: it is lost
    // with both its recorders, and the user has to know that this step
    // cannot be reversed.
    tk::print_line(tk::Stream::Err, history::history_message_error(stepped.error()));
    application::notification::Notification n =
        application::notification::Notification::make(editor::translate_text("notification.history.inverse_not_recorded"));
    n.kind = application::notification::NotificationKind::Error;
    notifications->add(std::move(n));
  }
  after_document_change();
  // The restored canvases show in this frame, not a frame later.
  editor::GpuAccess gpu{render_hooks};
  display_blit(gpu);
}

void State::run_document_work() {
  const std::uint64_t installed = document.installed_documents();
  if (auto ran = document.run_command(document::OpenDocument{model, history}); !ran) {
    tk::print_line(tk::Stream::Err, document::document_controller_error(ran.error()));
  }
  if (document.installed_documents() != installed) editor.initial_setup.reset();
  after_document_change();
}

void State::after_document_change() {
  // A document put in place (opened, new, or a whole-model step undone)
  // comes with a new, empty UV plane: the plane is built again whatever
  // size it was last built for.
  editor.uv_plane_cache = editor::UvPlaneCache{};
  sync_viewport_states();
  refresh();
  // Undo and redo may have put back surfaces, their mute and solo, their
  // texture sets or their triangles: the viewports draw which surface each
  // pixel shows again, not only the canvases.
  editor::EditorContext ctx = editor_context();
  editor::redraw_shown_surfaces(ctx);
}

// ---------------------------------------------------------------------------
// Notifications

void State::dismiss_notification(std::uint64_t hash) {
  if (auto taken = notifications->try_take(hash)) dismissed_notifications.push_back(std::move(*taken));
}

}  // namespace core::state
