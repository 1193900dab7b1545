/*
 * Expands the header's key table twice, into the functions that return the texts and into an array
 * of their addresses, so both follow the table's order.
 */
#include "ui/partials/tool_option_keys.hpp"

#include <array>

namespace ui::partials::keys {

// Adjacent literals join: (brush_jitter, size) gives `brush_jitter_size()` returning
// "brush_jitter.size".
#define QUODA_DEFINE_TOOL_OPTION_KEY(group, field) \
  std::string_view group##_##field() { return #group "." #field; }
QUODA_TOOL_OPTION_KEYS(QUODA_DEFINE_TOOL_OPTION_KEY)
#undef QUODA_DEFINE_TOOL_OPTION_KEY

std::string_view single_float() { return "[f32; 1]"; }

// Written outside the table, so `all_tool_option_keys` does not list it.
std::string_view global_tool_state_flow() { return "global_tool_state.flow"; }
std::string_view global_tool_state_stencil_opacity() { return "global_tool_state.stencil_opacity"; }

std::span<const toolkit::widget::PropertyName> all_tool_option_keys() {
#define QUODA_LIST_TOOL_OPTION_KEY(group, field) &group##_##field,
  // Static, so the returned span stays valid after the call.
  static constexpr std::array kAll = {QUODA_TOOL_OPTION_KEYS(QUODA_LIST_TOOL_OPTION_KEY)};
#undef QUODA_LIST_TOOL_OPTION_KEY
  return {kAll.data(), kAll.size()};
}

}  // namespace ui::partials::keys
