#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/model/export_profile.hpp"
#include "core/state/state.hpp"
#include "toolkit/core/event_response.hpp"
#include "toolkit/core/node.hpp"
#include "toolkit/core/widget.hpp"

// The document panel's export section: the button that opens the export
// profile editor in its modal, and the export-all row (shown while at least
// one export texture is active) that exports every active texture into a
// folder the user picks, or shares them through the platform. Main thread.
namespace ui::panels::export_ {

/// The section "Export" (id "export"): "Configure Export Profile", then the
/// export-all row when there is one.
toolkit::core::Node build_export_section(const core::state::State& state);

/// The export-all row of `textures`, none when no texture is active: "Export
/// All (<n>)" (a folder picker; the chosen folder posts `ExportAllTextures`
/// with it, a cancelled picker nothing) and "Share All (<n>)" (posts
/// `ExportAllTextures` without a folder at once), n the active textures.
std::optional<toolkit::core::Node> build_export_all_row(const std::vector<core::model::ExportTexture>& textures);

/// The root of the modal "export_profile_editor_modal": the export profile
/// editor in a box "export_profile_editor_modal" of at least 800 x 600
/// pixels; nothing when the application state is not the core state.
class ExportProfileEditorRoot final : public toolkit::core::Widget {
 public:
  std::unique_ptr<toolkit::core::Widget> clone_box() const override {
    return std::make_unique<ExportProfileEditorRoot>(*this);
  }
  std::optional<std::vector<toolkit::core::Node>> build_children(const toolkit::core::BuildContext& ctx) override;
};

/// Opens the export profile editor's modal: centred in the window over a
/// backdrop of black at alpha 0x66, closed by a press outside it.
toolkit::core::EventResponse open_export_profile_editor();

/// The response of a folder picker whose chosen folder becomes the message
/// `make(folder)`; a cancelled picker posts nothing.
toolkit::core::EventResponse pick_export_folder(
    std::function<std::unique_ptr<toolkit::core::Message>(filesys::SharedPath)> make);

}  // namespace ui::panels::export_
