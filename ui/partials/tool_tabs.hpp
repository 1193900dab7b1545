#pragma once

#include <cstdint>

#include "toolkit/core/event_response.hpp"
#include "toolkit/core/node.hpp"

// The tab row of the tool inspector and the notes shown in the tabs a tool
// does not have: shared by the brush inspector and the settings panels of
// the other tools. Main thread.
namespace ui::partials {

/// The response of choosing tab `tab`: one application message, the editor
/// action `SetToolInspectorTab` {tab}.
toolkit::core::EventResponse select_tool_inspector_tab(std::uint8_t tab);

/// The row "tool_inspector_tabs" of the four tabs, "Presets" (0),
/// "Settings" (1), "Paint" (3), "Influence" (2) in that order, the tab
/// `current` marked; choosing one posts `select_tool_inspector_tab`.
toolkit::core::Node tool_inspector_tabs(std::uint8_t current);

/// "This tool has no presets": the Presets tab of every tool but the paint
/// brush and the eraser.
toolkit::core::Node no_presets_note();

/// "This tool does not support painting": the Paint tab of the tools that
/// do not paint.
toolkit::core::Node no_painting_note();

}  // namespace ui::partials
