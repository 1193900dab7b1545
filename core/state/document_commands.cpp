#include "core/state/document_commands.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/state/editor/operation.hpp"
#include "core/state/state.hpp"
#include "filesys/document_path.hpp"
#include "toolkit/core/diagnostics.hpp"

namespace core::state {

namespace tk = toolkit::core;
using application::command::DocumentCommand;
using document::DocumentControllerState;
using Kind = DocumentControllerState::Kind;

namespace {

constexpr std::array<std::string_view, 6> kMeshExtensions = {"gltf", "glb", "vrm", "fbx", "obj", "stl"};

// A save to `file`, then `then`; asked about first when `file` exists.
DocumentControllerState save_to_chosen(const filesys::PersistentFile& file, DocumentControllerState then,
                                       const DocumentTransitionContext& context) {
  DocumentControllerState save = DocumentControllerState::save(file, std::move(then));
  if (context.exists && context.exists(file)) return DocumentControllerState::file_name_conflict(std::move(save), file);
  return save;
}

}  // namespace

bool is_mesh_extension(std::string_view extension) {
  std::string lower(extension);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::ranges::find(kMeshExtensions, lower) != kMeshExtensions.end();
}

std::expected<DocumentControllerState, filesys::FileError> next_document_state(const DocumentControllerState& current,
                                                                               const DocumentCommand& command,
                                                                               const DocumentTransitionContext& context) {
  const std::optional<filesys::PersistentFile> chosen = command.file();
  const std::optional<filesys::PersistentFile>* current_file = context.current_file;
  const bool has_file = current_file && current_file->has_value();
  // Replacing or dropping the document waits behind a dialog while
  // something is unsaved.
  auto guarded = [&](DocumentControllerState next) {
    if (!context.unsaved) return next;
    return has_file ? DocumentControllerState::unsaved_changes(std::move(next))
                    : DocumentControllerState::unsaved_document(std::move(next));
  };
  const auto tag = command.tag();

  switch (current.kind()) {
    case Kind::Idle:
      switch (tag) {
        case DocumentCommand::kOpen:
          if (chosen) return guarded(DocumentControllerState::open(*chosen));
          break;
        case DocumentCommand::kNew:
          return guarded(DocumentControllerState::new_document(context.fresh_model()));
        case DocumentCommand::kCloseRequest:
          return guarded(DocumentControllerState::exit());
        case DocumentCommand::kSave:
          if (has_file) return DocumentControllerState::save(**current_file, DocumentControllerState::idle());
          break;
        case DocumentCommand::kSaveVersion:
          if (has_file) {
            auto version = context.next_version(**current_file);
            if (!version) return std::unexpected(version.error());
            return DocumentControllerState::save(*version, DocumentControllerState::idle());
          }
          break;
        case DocumentCommand::kSaveAs:
          if (chosen) return save_to_chosen(*chosen, DocumentControllerState::idle(), context);
          break;
        default:
          break;
      }
      return DocumentControllerState::idle();

    case Kind::UnsavedChanges:
      if (tag == DocumentCommand::kConfirmSave && has_file) {
        return DocumentControllerState::save(**current_file, *current.then());
      }
      if (tag == DocumentCommand::kProceed) return *current.then();
      return DocumentControllerState::idle();

    case Kind::UnsavedDocument:
      if (tag == DocumentCommand::kSaveToChosen && chosen) return save_to_chosen(*chosen, *current.then(), context);
      if (tag == DocumentCommand::kProceed) return *current.then();
      return DocumentControllerState::idle();

    case Kind::FileNameConflict:
      if (tag == DocumentCommand::kProceed) return *current.then();
      if (tag == DocumentCommand::kSaveToChosen && chosen) {
        // Another name for the waiting save, whether the document has a
        // file or not: the save goes there (asked about again when that
        // file exists too).
        const DocumentControllerState& waiting = *current.then();
        return save_to_chosen(*chosen, waiting.then() ? *waiting.then() : DocumentControllerState::idle(), context);
      }
      return DocumentControllerState::idle();

    default:
      // The work states never rest, and a message in the quit or damaged
      // file state dismisses it.
      return DocumentControllerState::idle();
  }
}

void handle_document_command(State& state, const DocumentCommand& command) {
  if (command.tag() == DocumentCommand::kOpen) {
    const auto file = command.file();
    const auto extension = file ? filesys::path_extension(file->path()) : std::nullopt;
    if (extension && is_mesh_extension(*extension)) {
      // A mesh is no document: offer a new document to import it into.
      state.notifications->add(
          application::notification::Notification::make(state.interface_text("document.open_mesh.text"))
              .with_detail(state.interface_text("document.open_mesh.header"))
              .with_action(state.interface_text("import.create_new"),
                           tk::EventResponse::message(std::make_unique<DocumentCommand>(DocumentCommand::kNew))));
      return;
    }
  }
  // A running stroke ends first: the command may replace the canvases it
  // paints.
  state.end_tool_stroke();
  if (state.editor.interaction != editor::InteractionState::Idle) {
    // Replacing or saving the document under a running interaction would
    // pull the model from under it; the user learns why nothing happened.
    application::notification::Notification n = application::notification::Notification::make(
        editor::translate_text("notification.document.refused_while_busy"));
    n.kind = application::notification::NotificationKind::Error;
    state.notifications->add(std::move(n));
    return;
  }

  // Saving a document that has no file yet asks where to save it, the way
  // "Save As" does: the dialog's answer comes back as a save as, and the
  // controller stays idle meanwhile. Saving without a word would look
  // like success.
  if (command.tag() == DocumentCommand::kSave && state.document.state().kind() == Kind::Idle &&
      !state.document.current_file()) {
    state.pending_request = application::command::document_save_dialog(DocumentCommand::kSaveAs);
  }

  DocumentTransitionContext context;
  context.unsaved = document::has_unsaved_changes(state.history);
  context.current_file = &state.document.current_file();
  const std::string extension = state.document.document_extension();
  // The file asked about is the one the save would write ("cat" is saved
  // as "cat.qdx"); a file off the file system always counts as existing.
  context.exists = [extension](const filesys::PersistentFile& file) {
    const auto target = filesys::document_target(file, extension);
    return target ? target->exists() : file.exists();
  };
  context.next_version = [extension](const filesys::PersistentFile& file) {
    return filesys::next_version_file(file, extension);
  };
  context.fresh_model = [] { return std::make_shared<core::model::Model>(core::model::Model::make_empty()); };

  if (auto next = next_document_state(state.document.state(), command, context)) {
    state.document.set_state(std::move(*next));
  } else {
    tk::print_line(tk::Stream::Err, document::document_controller_error(next.error()));
  }
  state.run_document_work();
}

}  // namespace core::state
