/*
 * Turns the state of the document controller into at most one dialog node. `document_dialogs`
 * picks the element id, texts and buttons by the kind of state, and `dialog` assembles them into a
 * panel; the layer's root widget calls it with the controller its lens finds. The dialogs keep no
 * state of their own: a button only posts a command or asks for the platform's save dialog, and
 * what is shown next depends on the controller's state at the next build.
 */
#include "ui/entry/document_dialogs.hpp"

#include <variant>

#include "application/command/document_command.hpp"
#include "application/i18n/translation.hpp"
#include "application/views/element_builders.hpp"
#include "filesys/document_path.hpp"
#include "toolkit/core/layout.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/element/button.hpp"
#include "ui/entry/state_access.hpp"
#include "ui/partials/labels.hpp"

namespace ui::entry {

namespace tk = toolkit::core;
using application::command::DocumentCommand;
using core::state::document::DocumentControllerState;
using Kind = DocumentControllerState::Kind;

namespace {

// The dialog's least width: its message stays on one line in every language.
constexpr tk::Lu kDialogWidth = 420 * tk::kLuPixel;

// The framework's text of `key` in the current locale (the key without one).
std::string text(std::string_view key) { return application::i18n::tr(key); }

// A choice that posts the one command `tag`.
struct Command {
  // Becomes a `DocumentCommand` only when `dialog` builds the button.
  std::uint64_t tag;
};

// The save button of the unsaved-document dialog: asks where to save first.
tk::EventResponse ask_where_to_save() {
  tk::EventResponse response;
  // The press posts no document command by itself; it only carries the request for the save
  // dialog, built with `kSaveToChosen`.
  response.platform_requests.emplace_back(application::command::document_save_dialog(DocumentCommand::kSaveToChosen));
  return response;
}

struct DialogButton {
  std::string_view label_key;
  std::variant<Command, tk::EventResponse> response;
};

// The buttons of a dialog, left to right (responses are move-only).
template <class... B>
std::vector<DialogButton> buttons(B&&... b) {
  // A braced initialiser would copy its elements, which move-only responses forbid; the fold moves
  // each argument in and keeps their order.
  std::vector<DialogButton> out;
  (out.push_back(std::forward<B>(b)), ...);
  return out;
}

// `header` is a translation key, but `message` arrives already translated, because one caller has
// to fill a placeholder into it first. `buttons` is taken by value since its responses are moved
// out while the row is built.
tk::Node dialog(std::string_view id, std::string_view header, const std::string& message,
                std::vector<DialogButton> buttons) {
  auto row = std::make_unique<tk::Flexbox>(std::uint8_t{0});
  tk::Node button_row(std::move(row));
  for (DialogButton& b : buttons) {
    // A `Command` gives a button that posts it; otherwise the prepared response is moved out of
    // `b`, which is why the loop needs a reference that is not const.
    tk::Node button = std::holds_alternative<Command>(b.response)
                          ? application::views::document_command_button(
                                text(b.label_key), DocumentCommand(std::get<Command>(b.response).tag))
                          : application::views::with_label_and_response(
                                text(b.label_key), std::move(std::get<tk::EventResponse>(b.response)));
    // The label's key doubles as the element id, so the id stays the same in every language.
    button_row.children.push_back(std::move(button).with_id(b.label_key));
  }
  tk::Node column = tk::Node(std::make_unique<tk::Flexbox>(std::uint8_t{1}))
                        .with_child(partials::title_label(text(header)))
                        .with_child(partials::body_label(message))
                        .with_child(std::move(button_row).with_grow(true, false));
  tk::Node node = toolkit::widget::separated_panel(std::move(column)).with_id(id);
  // The panel does not stretch over the window: it has a least width of 420 logical pixels, no
  // least height, and is centred on both axes.
  node.layout.grow = {false, false};
  node.layout.min_override = tk::LuPair{kDialogWidth, 0};
  node.layout.align = {1, 1};
  return node;
}

}  // namespace

// The name decides, not the content. A path without an extension gives an empty `found` and so
// counts as incompatible.
bool is_damaged_document(const filesys::PersistentFile& file, std::string_view extension) {
  const auto found = filesys::path_extension(file.path());
  return found && *found == extension;
}

std::vector<tk::Node> document_dialogs(const core::state::document::DocumentController& controller) {
  std::vector<tk::Node> out;
  const DocumentControllerState& state = controller.state();
  switch (state.kind()) {
    case Kind::UnsavedChanges:
      out.push_back(dialog("unsaved_changes_warning", "document.dialogs.unsaved_changes.header",
                           text("document.dialogs.unsaved_changes.text"),
                           buttons(DialogButton{"document.dialogs.buttons.cancel", Command(DocumentCommand::kCancel)},
                                   DialogButton{"document.dialogs.buttons.dont_save", Command(DocumentCommand::kProceed)},
                                   DialogButton{"document.dialogs.buttons.save", Command(DocumentCommand::kConfirmSave)})));
      break;
    // Offers the same choices as `UnsavedChanges`, except that the save button opens a save dialog
    // instead of posting `kConfirmSave`.
    case Kind::UnsavedDocument:
      out.push_back(dialog("uncreated_document_warning", "document.dialogs.unsaved_document.header",
                           text("document.dialogs.unsaved_document.text"),
                           buttons(DialogButton{"document.dialogs.buttons.cancel", Command(DocumentCommand::kCancel)},
                                   DialogButton{"document.dialogs.buttons.dont_save", Command(DocumentCommand::kProceed)},
                                   DialogButton{"document.dialogs.buttons.save", ask_where_to_save()})));
      break;
    // Overwriting posts `kProceed`, the same command as "don't save" above; what it means depends
    // on the state the controller is in when it arrives.
    case Kind::FileNameConflict:
      out.push_back(dialog("file_name_conflict_warning", "document.dialogs.file_name_conflict.header",
                           text("document.dialogs.file_name_conflict.text"),
                           buttons(DialogButton{"document.dialogs.buttons.cancel", Command(DocumentCommand::kCancel)},
                                   DialogButton{"document.dialogs.buttons.overwrite", Command(DocumentCommand::kProceed)})));
      break;
    case Kind::DamagedFile: {
      const std::string& extension = controller.document_extension();
      // Both variants below offer only this button; exactly one branch runs, so the list is moved
      // once.
      auto cancel = buttons(DialogButton{"document.dialogs.buttons.cancel", Command(DocumentCommand::kCancel)});
      // `file()` is tested before it is dereferenced; a state without a file falls through to the
      // incompatible dialog.
      if (state.file() && is_damaged_document(*state.file(), extension)) {
        out.push_back(dialog("damaged_file_warning", "document.dialogs.damaged_file.header",
                             text("document.dialogs.damaged_file.text"), std::move(cancel)));
      } else {
        const application::i18n::Placeholder values[] = {{"extension", extension}};
        // Translation comes first and the placeholder second, so each language can put the
        // extension where its sentence needs it.
        out.push_back(dialog("incompatible_file_warning", "document.dialogs.incompatible_file.header",
                             application::i18n::substitute_placeholders(
                                 text("document.dialogs.incompatible_file.text"), values),
                             std::move(cancel)));
      }
      break;
    }
    // The other kinds leave `out` empty, so no dialog is shown.
    default:
      break;
  }
  return out;
}

std::optional<std::vector<tk::Node>> DocumentDialogsRoot::build_children(const tk::BuildContext& ctx) {
  return document_dialogs(lens(ctx));
}

tk::Layer document_controller_layer() {
  // The lens is a function called at each build, so the widget stores no reference to a particular
  // controller.
  tk::Layer layer(std::string(kDocumentControllerLayer), std::make_unique<DocumentDialogsRoot>(&document_controller_state));
  layer.backdrop = tk::Rgba8{0, 0, 0, 127};
  return layer;
}

}  // namespace ui::entry
