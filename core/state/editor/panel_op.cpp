#include "core/state/editor/panel_op.hpp"

#include <algorithm>

namespace core::state::editor {

using core::model::PanelDistribution;
using core::model::ViewportSceneContent;

void set_panel_distribution(EditorContext& ctx, PanelDistribution distribution) {
  if (static_cast<std::uint8_t>(distribution) > 1) return;
  auto& layout = ctx.model.layout;
  layout.distribution = distribution;
  const std::size_t count = distribution == PanelDistribution::Split ? 2 : 1;
  if (layout.panels.size() > count)
    layout.panels.erase(layout.panels.begin() + static_cast<std::ptrdiff_t>(count), layout.panels.end());
  while (layout.panels.size() < count) layout.panels.push_back(core::model::new_panel());
  ctx.host.sync_viewport_states();
  ctx.host.refresh_viewports(true);
}

void set_panel_content(EditorContext& ctx, Index panel, ViewportSceneContent content) {
  auto& panels = ctx.model.layout.panels;
  if (panel < panels.size() && static_cast<std::uint8_t>(content) <= 2) {
    panels[panel].content = content;
    ctx.host.release_viewport_content_resources(panel, content);
    ctx.host.sync_viewport_states();
  }
  ctx.host.refresh_viewports(true);
}

void show_reference_board(EditorContext& ctx) {
  const auto& panels = ctx.model.layout.panels;
  const bool shown = std::any_of(panels.begin(), panels.end(),
                                 [](const auto& p) { return p.content == ViewportSceneContent::ReferenceBoard; });
  if (shown) return;
  if (ctx.model.layout.distribution == PanelDistribution::Single)
    set_panel_distribution(ctx, PanelDistribution::Split);
  set_panel_content(ctx, 1, ViewportSceneContent::ReferenceBoard);
}

}  // namespace core::state::editor
