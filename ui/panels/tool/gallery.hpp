#pragma once

#include <array>
#include <string_view>

#include "core/state/state.hpp"
#include "toolkit/core/node.hpp"

// The tool gallery: one button per tool kind, an icon over the tool's
// translated name, the selected tool's kind highlighted, a click posting
// `SelectTool`. The inspector's Tool tab shows it as a grid of five columns,
// the compact tool strip as one column. Main thread.
namespace ui::panels::tool {

/// What the gallery shows of one tool kind: its name's translation key and
/// its icon (also the button's element id).
struct ToolKindFace {
  core::state::editor::ToolKind kind;
  std::string_view name_key;
  std::string_view icon;
};

/// The fifteen kinds in gallery order (not their numeric order): Brush,
/// Erase, Blur, Smudge, Grad, Clip, Pixel, Sample, Fill, Filter, Stamp,
/// Decal, Symm, Select, Partial.
const std::array<ToolKindFace, 15>& gallery_order();

/// The face of `kind` (one of the fifteen).
const ToolKindFace& tool_kind_face(core::state::editor::ToolKind kind);

/// The gallery button of `kind`: 60 x 40 logical pixels, id the kind's icon
/// name, posting exactly one `SelectTool` with the kind; highlighted (the
/// accent at 15 % inside an accent border) when the selected tool (not a
/// temporary override) is of that kind.
toolkit::core::Node tool_gallery_button(const core::state::State& state, core::state::editor::ToolKind kind);

/// The Tool tab's gallery: a scroll area 120 logical pixels high with the id
/// "tool_resource_gallery_scroll_container" holding the fifteen buttons in a
/// grid of five columns (three rows).
toolkit::core::Node build_tool_gallery(const core::state::State& state);

/// The compact tool strip's gallery: a scroll area growing vertically with
/// the id "tool_gallery" holding the fifteen buttons in one column.
toolkit::core::Node build_strip_gallery(const core::state::State& state);

}  // namespace ui::panels::tool
