#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "application/command/document_command.hpp"
#include "core/state/document/document_controller.hpp"

// The document controller's side of the message handler: what a document
// command (open, new, save, save a version, save as, the dialogs' answers,
// the window's close request) makes of the controller's pending state, before
// the document lifecycle carries that state out.
namespace core::state {

class State;

/// What a transition needs to know beyond the current state and the command.
struct DocumentTransitionContext {
  /// Leaving the document should ask first (`document::has_unsaved_changes`).
  bool unsaved = false;
  /// The document's file, none while it is untitled.
  const std::optional<filesys::PersistentFile>* current_file = nullptr;
  /// Whether the file a save to the chosen file would write exists (a save
  /// there asks first).
  std::function<bool(const filesys::PersistentFile&)> exists;
  /// The file of "save a version" of the current file, or its error.
  std::function<std::expected<filesys::PersistentFile, filesys::FileError>(const filesys::PersistentFile&)>
      next_version;
  /// A new empty document's model, made when a new document is asked for
  /// (before any dialog) and waiting inside the pending state.
  std::function<std::shared_ptr<core::model::Model>()> fresh_model;
};

/// The pending state that `command` makes of `current`. Idle takes the
/// requests: an open, a new document or the close request go ahead when
/// nothing is unsaved and otherwise wait behind the unsaved-changes dialog
/// (of a document with a file) or the unsaved-document dialog; a save needs
/// the document's file; a save as a chosen file that exists waits behind the
/// file-name-conflict dialog. The dialogs take their answers: save (to the
/// document's file, or to a file chosen then, asking again when it exists),
/// proceed (don't save, overwrite) and cancel. Every command a state does not
/// take returns the controller to Idle, dropping what waited. Errors: the
/// version file of "save a version" cannot be found; the state then stays
/// as it was. Pure apart from the context's calls.
std::expected<document::DocumentControllerState, filesys::FileError> next_document_state(
    const document::DocumentControllerState& current, const application::command::DocumentCommand& command,
    const DocumentTransitionContext& context);

/// The message handler's branch for a document command: refuses to open a
/// mesh file as a document (a notification offering a new document); refuses
/// every command while an interaction holds the editor, telling the user;
/// a save of a document without a file leaves the save dialog of "Save As"
/// as the state's pending platform request (its answer comes back as a save
/// as); otherwise sets the controller's next state, lets the lifecycle carry it
/// out ("Document controller error: " and the error on standard error when
/// that fails) and runs the post-action pass with the redraw marks. Main
/// thread.
void handle_document_command(State& state, const application::command::DocumentCommand& command);

/// True for the mesh file extensions ("gltf", "glb", "vrm", "fbx", "obj",
/// "stl"), whatever the letter case. Pure.
bool is_mesh_extension(std::string_view extension);

}  // namespace core::state
