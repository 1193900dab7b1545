#pragma once

#include <cstdint>
#include <string_view>

#include "core/state/state.hpp"
#include "toolkit/core/node.hpp"
#include "toolkit/widget/property/selector.hpp"

// The overlays the root view lays over the docked view: the initial set-up of
// a new document (pick a scene, choose its painting domains, resolution and
// display mode) and the dialog of a scene opened while the document already
// has content. They read the core state and post editor actions and property
// changes; they keep nothing of their own. Main thread.
namespace ui::entry {

/// The set-up overlay over the whole window: a darkened panel holding, centred,
/// the 600 x 400 panel "initial_setup_inspector_panel" with the scene picker
/// (no scene yet) or the scene's summary and the set-up controls.
toolkit::core::Node setup_overlay(const core::state::editor::InitialDocumentSetup& setup);

/// The content shown while the set-up has no scene: "Skip Setup", the import
/// button (an open-file dialog whose first chosen file is loaded as the
/// set-up's scene) and the supported formats.
toolkit::core::Node setup_scene_picker();

/// One card of the domain choice: the paint icon, `title` and `description`,
/// standing for `value`.
toolkit::widget::SelectorOption<std::uint8_t> setup_option_card(std::string_view title, std::string_view description,
                                                                std::uint8_t value);

/// The dialog of a scene opened into a document with content, over the whole
/// window: add it to the document, make a new document of it, or drop it.
toolkit::core::Node pending_import_overlay(const scene_ir::scene::IrScene& scene);

}  // namespace ui::entry
