#include "core/state/document/document_controller.hpp"

#include "application/i18n/translation.hpp"
#include "application/notification/notifications.hpp"
#include "core/model/model.hpp"
#include "core/state/document/document_file.hpp"
#include "core/state/history/history.hpp"
#include "filesys/document_path.hpp"
#include "toolkit/core/diagnostics.hpp"

namespace core::state::document {

using application::notification::Notification;
using application::notification::NotificationKind;
using Kind = DocumentControllerState::Kind;

// ---- DocumentControllerState ---------------------------------------------

DocumentControllerState::DocumentControllerState(const DocumentControllerState& other)
    : kind_(other.kind_),
      file_(other.file_),
      then_(other.then_ ? std::make_unique<DocumentControllerState>(*other.then_) : nullptr),
      model_(other.model_) {}

DocumentControllerState& DocumentControllerState::operator=(const DocumentControllerState& other) {
  if (this != &other) *this = DocumentControllerState(other);
  return *this;
}

DocumentControllerState::~DocumentControllerState() = default;

DocumentControllerState DocumentControllerState::make(Kind kind, std::optional<PersistentFile> file,
                                                      std::optional<DocumentControllerState> then) {
  DocumentControllerState s(kind);
  s.file_ = std::move(file);
  if (then) s.then_ = std::make_unique<DocumentControllerState>(std::move(*then));
  return s;
}

DocumentControllerState DocumentControllerState::save(PersistentFile file, DocumentControllerState then) {
  return make(Kind::Save, std::move(file), std::move(then));
}

DocumentControllerState DocumentControllerState::open(PersistentFile file) {
  return make(Kind::Open, std::move(file), std::nullopt);
}

DocumentControllerState DocumentControllerState::new_document(std::shared_ptr<core::model::Model> model) {
  DocumentControllerState s(Kind::New);
  s.model_ = std::move(model);
  return s;
}

DocumentControllerState DocumentControllerState::exit() { return DocumentControllerState(Kind::Exit); }

DocumentControllerState DocumentControllerState::unsaved_changes(DocumentControllerState then) {
  return make(Kind::UnsavedChanges, std::nullopt, std::move(then));
}

DocumentControllerState DocumentControllerState::unsaved_document(DocumentControllerState then) {
  return make(Kind::UnsavedDocument, std::nullopt, std::move(then));
}

DocumentControllerState DocumentControllerState::file_name_conflict(DocumentControllerState then, PersistentFile file) {
  return make(Kind::FileNameConflict, std::move(file), std::move(then));
}

DocumentControllerState DocumentControllerState::damaged_file(PersistentFile file) {
  return make(Kind::DamagedFile, std::move(file), std::nullopt);
}

std::string_view DocumentControllerState::name() const {
  switch (kind_) {
    case Kind::Idle: return "Idle";
    case Kind::Save: return "Save";
    case Kind::Open: return "Open";
    case Kind::New: return "New";
    case Kind::Exit: return "Exit";
    case Kind::UnsavedChanges: return "UnsavedChanges";
    case Kind::UnsavedDocument: return "UnsavedDocument";
    case Kind::FileNameConflict: return "FileNameConflict";
    case Kind::DamagedFile: return "DamagedFile";
  }
  return "Idle";
}

DocumentControllerState DocumentControllerState::take_then() {
  if (!then_) return {};
  DocumentControllerState then = std::move(*then_);
  then_.reset();
  return then;
}

// ---- queries ---------------------------------------------------------------

bool has_unsaved_changes(const core::state::history::History& history) {
  // Steps kept for undo say nothing about the file: right after a save they
  // are all still there, and the file holds what the model holds.
  return !history.is_at_saved_point();
}

std::string document_controller_error(const FileError& error) {
  return "Document controller error: " + error.debug_string();
}

// ---- DocumentController ----------------------------------------------------

DocumentController::DocumentController(std::string document_extension,
                                       std::shared_ptr<application::notification::Notifications> notifications)
    : last_saved_(std::chrono::steady_clock::now()),
      document_extension_(std::move(document_extension)),
      notifications_(std::move(notifications)) {}

namespace {

// The framework's text of `key` in the interface language, or the key.
std::string translated(std::string_view key) {
  const auto locale = application::i18n::current_locale();
  const auto text = application::i18n::translate(*locale, key);
  return text ? std::string(*text) : std::string(key);
}

}  // namespace

void DocumentController::post(std::string_view key) {
  if (notifications_) notifications_->add_text(translated(key));
}

void DocumentController::install(OpenDocument document, core::model::Model&& model) {
  // The old steps go first, deleting their snapshot folders; the history
  // then starts out at the installed document.
  document.history.clear();
  document.model = std::move(model);
  document.history.mark_saved();
  ++installed_documents_;
}

std::expected<void, FileError> DocumentController::run_command(OpenDocument document) {
  for (;;) {
    const Kind kind = state_.kind();
    if (kind != Kind::Save && kind != Kind::Open && kind != Kind::New) return {};
    DocumentControllerState work = std::exchange(state_, DocumentControllerState::idle());

    if (kind == Kind::Save) {
      // A name chosen without the extension ("cat") is written with it
      // ("cat.qdx"); the file written is the document's file from now on.
      auto target = filesys::document_target(*work.file(), document_extension_);
      auto saved = [&]() -> std::expected<void, SaveFailure> {
        if (!target) return std::unexpected(SaveFailure{target.error(), {}});
        toolkit::core::print_line(toolkit::core::Stream::Out, "Document Write " + target->debug_string());
        return save_document(*target, document.model);
      }();
      if (!saved) {
        // The step that waited for the save (an open, a new document,
        // quitting) is dropped with it: the document stays open.
        if (notifications_) {
          Notification notice = Notification::make(translated(kSaveFailedKey)).with_detail(saved.error().text());
          notice.kind = NotificationKind::Error;
          notifications_->add(std::move(notice));
        }
        return std::unexpected(saved.error().error);
      }
      // The document now belongs to the file it was saved to. Whole paths
      // are compared: a file of the same name in another folder is another
      // file, and the next save must go there.
      if (!current_file_ || *current_file_ != *target) current_file_ = *target;
      last_saved_ = std::chrono::steady_clock::now();
      document.history.mark_saved();
      post("document.notifications.saved");
      state_ = work.take_then();
      continue;
    }

    if (kind == Kind::Open) {
      const PersistentFile file = *work.file();
      auto loaded = load_document(file, document_extension_);
      if (!loaded) {
        state_ = DocumentControllerState::damaged_file(file);
        return {};
      }
      install(document, std::move(*loaded));
      current_file_ = file;
      last_saved_ = std::chrono::steady_clock::now();
      post("document.notifications.opened");
      continue;
    }

    // New: only a prepared model that no one else holds is taken. One still
    // shared is left alone, and so is the document: it keeps its file.
    std::shared_ptr<core::model::Model> prepared = work.model();
    work = {};
    if (prepared && prepared.use_count() == 1) {
      install(document, std::move(*prepared));
      current_file_.reset();
      post("document.notifications.created");
    }
  }
}

}  // namespace core::state::document
