#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "filesys/file_error.hpp"
#include "filesys/persistent_file.hpp"

namespace application::notification {
class Notifications;
}
namespace core::model {
struct Model;
}
namespace core::state::history {
class History;
}

// The document lifecycle: which file the open document belongs to, what the
// user asked to happen to it (save, open, new, quit) and the dialogs waiting
// for an answer, and the file work that carries those requests out. Main
// thread only.
namespace core::state::document {

using filesys::FileError;
using filesys::PersistentFile;

/// What the document controller has pending. `Save`, `Open` and `New` are
/// work for `DocumentController::run_command`, which never leaves one of
/// them behind; the others rest until the message handler moves on: `Idle`,
/// `Exit` (quitting accepted), the dialogs `UnsavedChanges` (of a document
/// with a file), `UnsavedDocument` (of one without), `FileNameConflict`
/// (the chosen file exists) and `DamagedFile` (a file did not read). A state
/// that continues (`then`) owns the rest of its chain: copies copy the whole
/// chain and share the files and the prepared model.
class DocumentControllerState {
 public:
  enum class Kind : std::uint8_t {
    Idle,
    Save,
    Open,
    New,
    Exit,
    UnsavedChanges,
    UnsavedDocument,
    FileNameConflict,
    DamagedFile,
  };

  /// `Idle`.
  DocumentControllerState() = default;
  DocumentControllerState(const DocumentControllerState& other);
  DocumentControllerState& operator=(const DocumentControllerState& other);
  DocumentControllerState(DocumentControllerState&&) noexcept = default;
  DocumentControllerState& operator=(DocumentControllerState&&) noexcept = default;
  ~DocumentControllerState();

  static DocumentControllerState idle() { return {}; }
  /// Write the document to `file`, then go on with `then`.
  static DocumentControllerState save(PersistentFile file, DocumentControllerState then);
  /// Replace the document by the one read from `file`.
  static DocumentControllerState open(PersistentFile file);
  /// Replace the document by `model`, untitled. The model is shared with
  /// whoever prepared it (the set-up view, a dialog's chain).
  static DocumentControllerState new_document(std::shared_ptr<core::model::Model> model);
  static DocumentControllerState exit();
  static DocumentControllerState unsaved_changes(DocumentControllerState then);
  static DocumentControllerState unsaved_document(DocumentControllerState then);
  /// `then` is the pending `Save` to `file`.
  static DocumentControllerState file_name_conflict(DocumentControllerState then, PersistentFile file);
  static DocumentControllerState damaged_file(PersistentFile file);

  Kind kind() const { return kind_; }
  /// The state's name ("Save", "DamagedFile").
  std::string_view name() const;
  /// The file of `Save`, `Open`, `FileNameConflict` and `DamagedFile`; null
  /// for the others.
  const PersistentFile* file() const { return file_ ? &*file_ : nullptr; }
  /// The continuation of `Save`, `UnsavedChanges`, `UnsavedDocument` and
  /// `FileNameConflict`; null for the others.
  const DocumentControllerState* then() const { return then_.get(); }
  /// The prepared model of `New`; null for the others.
  const std::shared_ptr<core::model::Model>& model() const { return model_; }

  /// The continuation, taken out of this state (`Idle` when there is none).
  DocumentControllerState take_then();

 private:
  explicit DocumentControllerState(Kind kind) : kind_(kind) {}
  static DocumentControllerState make(Kind kind, std::optional<PersistentFile> file,
                                      std::optional<DocumentControllerState> then);

  Kind kind_ = Kind::Idle;
  std::optional<PersistentFile> file_;
  std::unique_ptr<DocumentControllerState> then_;
  std::shared_ptr<core::model::Model> model_;
};

/// The open document as the core state holds it: the model and its undo
/// history, which the controller replaces together. Borrowed for one call.
struct OpenDocument {
  core::model::Model& model;
  core::state::history::History& history;
};

/// Whether leaving the document should ask first: the model is away from
/// the state last saved, opened or created (a step was recorded since, or
/// undo and redo moved it off that state, or a change could not be
/// recorded). Right after a successful save it is not, whatever steps remain
/// to undo. The message handler asks this before an open, a new document or
/// quitting.
bool has_unsaved_changes(const core::state::history::History& history);

/// The line the callers of `run_command` print on standard error for an
/// error: "Document controller error: " and the error's debug text.
std::string document_controller_error(const FileError& error);

/// The translation key of the notice of a failed save (the error's text is
/// its detail).
inline constexpr std::string_view kSaveFailedKey = "document.notifications.save_failed";

/// The file the open document belongs to and the lifecycle's pending state.
/// Held once by the core state beside the model and its history.
class DocumentController {
 public:
  /// An untitled document, nothing pending, last saved now. `document_extension`
  /// is the product's ("qdx", without the dot); `notifications` is the list
  /// the interface shows.
  DocumentController(std::string document_extension,
                     std::shared_ptr<application::notification::Notifications> notifications);

  /// The file the document was last saved to or opened from; none while it
  /// is untitled.
  const std::optional<PersistentFile>& current_file() const { return current_file_; }
  /// When the last save or open succeeded (the document panel's "saved ..."
  /// summary).
  std::chrono::steady_clock::time_point last_saved() const { return last_saved_; }
  const std::string& document_extension() const { return document_extension_; }

  const DocumentControllerState& state() const { return state_; }
  /// Sets what is pending (the message handler's transitions).
  void set_state(DocumentControllerState state) { state_ = std::move(state); }

  /// Carries out the pending work, following each finished `Save` into its
  /// continuation, until a resting state is reached; in a resting state it
  /// does nothing. A save writes the document to its file (given the
  /// document extension: "cat" writes "cat.qdx"), marks the history's saved
  /// point, records the file as the document's unless it already is, and
  /// posts "document.notifications.saved". An open reads the file and, when
  /// it reads, replaces the model and empties the history ("document.
  /// notifications.opened"); when it does not, the state becomes
  /// `DamagedFile` and the open document is untouched. A new document
  /// replaces the model by the prepared one, when no one else still holds
  /// it, and makes the document untitled ("document.notifications.created");
  /// a prepared model still shared installs nothing and changes nothing.
  /// Errors: a failed save, whose continuation is dropped (the state is
  /// `Idle`, the model, file and history untouched); the user is told by a
  /// notice "document.notifications.save_failed" (kind Error) whose detail
  /// is the error's text. The caller prints `document_controller_error`.
  std::expected<void, FileError> run_command(OpenDocument document);

  /// How many documents `run_command` has put in place (opened or new) so
  /// far: a caller that compares it around a call learns that the open
  /// document was replaced.
  std::uint64_t installed_documents() const { return installed_documents_; }

 private:
  // Replaces the open document by `model` with an empty history.
  void install(OpenDocument document, core::model::Model&& model);
  void post(std::string_view key);

  std::optional<PersistentFile> current_file_;
  std::chrono::steady_clock::time_point last_saved_;
  DocumentControllerState state_;
  std::string document_extension_;
  std::shared_ptr<application::notification::Notifications> notifications_;
  std::uint64_t installed_documents_ = 0;
};

}  // namespace core::state::document
