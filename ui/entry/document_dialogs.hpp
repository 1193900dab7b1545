#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "core/state/document/document_controller.hpp"
#include "toolkit/core/event_response.hpp"
#include "toolkit/core/layer.hpp"
#include "toolkit/core/widget.hpp"

// The document dialogs: while the document controller waits for the user's
// decision (unsaved changes, an unsaved document, a file name conflict, a file
// that did not read), the "Document Controller Layer" shows the dialog of that
// state; each button posts one document command, and the dialog goes with the
// state. Main thread.
namespace ui::entry {

inline constexpr std::string_view kDocumentControllerLayer = "Document Controller Layer";

/// The dialog of the controller's state, or nothing when the state has none
/// (idle, saving, opening, quitting): one node with the dialog's element id
/// ("unsaved_changes_warning", "uncreated_document_warning",
/// "file_name_conflict_warning", "damaged_file_warning" or
/// "incompatible_file_warning"), its texts translated now.
std::vector<toolkit::core::Node> document_dialogs(const core::state::document::DocumentController& controller);

/// Whether a file that did not read is a damaged document (its extension is
/// `extension`, letter case counting) rather than an incompatible file.
bool is_damaged_document(const filesys::PersistentFile& file, std::string_view extension);

/// The root of the "Document Controller Layer": each frame, the dialog of
/// the document controller reached through the lens, centred in the window.
class DocumentDialogsRoot final : public toolkit::core::Widget {
 public:
  using Lens = const core::state::document::DocumentController& (*)(const toolkit::core::BuildContext&);
  explicit DocumentDialogsRoot(Lens lens) : lens(lens) {}

  std::unique_ptr<toolkit::core::Widget> clone_box() const override {
    return std::make_unique<DocumentDialogsRoot>(*this);
  }
  std::optional<std::vector<toolkit::core::Node>> build_children(const toolkit::core::BuildContext& ctx) override;

  Lens lens;
};

/// The layer "Document Controller Layer" over the document controller of the
/// core state, darkening what lies below (RGBA 0, 0, 0, 127) while it shows a
/// dialog.
toolkit::core::Layer document_controller_layer();

}  // namespace ui::entry
