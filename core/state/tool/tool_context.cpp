/*
 * Derives three facts of a tool step from its model objects: which canvases it paints, the domain
 * indices behind them, and how many mirrored copies it makes.
 */
#include "core/state/tool/tool_context.hpp"

#include <algorithm>

#include "core/model/domain.hpp"
#include "core/model/layer/layer.hpp"
#include "core/model/mesh_surface.hpp"

namespace core::state::tool {

std::vector<std::uint64_t> target_domains(std::span<const ToolTarget> targets) {
  std::vector<std::uint64_t> out;
  out.reserve(targets.size());
  for (const ToolTarget& t : targets) out.push_back(t.domain);
  return out;
}

std::size_t symmetry_copy_count(const ToolContext& context) {
  if (!context.paint_surface) return 1;
  const auto& axes = context.paint_surface->symmetry.axis;
  // Each axis switched on doubles the copies: two axes give 1 << 2 = 4, none gives 1 << 0 = 1, the
  // unmirrored copy alone.
  return std::size_t{1} << std::count(axes.begin(), axes.end(), true);
}

std::vector<ToolTarget> collect_tool_targets(const model::DomainContainer& domains, model::layer::CanvasLayer& layer) {
  std::vector<ToolTarget> targets;
  for (std::size_t i = 0; i < layer.domain_storages.size(); ++i) {
    // One index serves both lists: storage i of the layer belongs to domain i, and an index
    // without a domain is skipped.
    const model::Domain* domain = domains.domain(i);
    model::layer::CanvasStorage* canvas = layer.domain_storages[i].canvas();
    if (domain && domain->edit_enabled && canvas) targets.push_back({canvas, i});
  }
  return targets;
}

}  // namespace core::state::tool
