#include "ui/panels/tool/tool_settings.hpp"

namespace ui::panels::tool {

std::optional<toolkit::core::Node> build_tool_settings_inspector(const core::state::State& state) {
  (void)state;
  return std::nullopt;
}

}  // namespace ui::panels::tool
