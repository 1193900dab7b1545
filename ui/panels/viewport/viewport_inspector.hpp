#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/state/state.hpp"
#include "toolkit/core/node.hpp"

// One viewport panel's section of the inspector's View tab. Main thread.
namespace ui::panels::viewport {

/// The element id of the section of the panel whose `id_hash` is `panel_id`
/// ("viewport_section_" and the number): it follows the panel, not its
/// place, so a section keeps its scroll position when the other panel closes.
std::string viewport_section_id(std::uint64_t panel_id);
/// The element id of that panel's content choice ("viewport_content_" and
/// the number).
std::string viewport_content_id(std::uint64_t panel_id);

/// The section of panel `panel`: a box holding the content choice ("3D
/// View", "UV View", "References"; a choice posts `SetPanelContent`), with
/// `closable` a close button beside it (`ClosePanel`), a separator and the
/// panel's settings in a vertical scroll view. None past the last panel.
std::optional<toolkit::core::Node> build_viewport_inspector(const core::state::State& state, std::size_t panel,
                                                            bool closable);

}  // namespace ui::panels::viewport
