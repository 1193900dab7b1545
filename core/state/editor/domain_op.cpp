#include "core/state/editor/domain_op.hpp"

#include <vector>

#include "core/model/domain.hpp"
#include "core/state/editor/layer_support.hpp"
#include "core/state/editor/operation.hpp"

namespace core::state::editor {

using core::model::CanvasFormat;
using core::model::DomainUsage;
using detail::domain_of_slot;

namespace {

bool is_usage(DomainUsage usage) { return static_cast<std::size_t>(usage) < core::model::kDomainUsages.size(); }
bool is_format(CanvasFormat format) { return static_cast<std::uint8_t>(format) <= 3; }

// The custom domain of slot `slot` (1 and above), or null.
core::model::Domain* custom_domain(EditorContext& ctx, Index slot) {
  return slot == 0 ? nullptr : domain_of_slot(ctx.model.domains, slot);
}

// Every layer's storages back in step with the domains; the display tiles of
// every texture set marked. A conversion that cannot allocate leaves its
// layer as it was: the operations convert canvases themselves first, so
// only a layer that was out of step before can meet that.
void match_all_layer_domains(EditorContext& ctx) { (void)core::model::sync_layer_domain_storages(ctx.model); }

// A domain slot after slot `removed` is gone: the same domain's new slot, or
// none for the removed one itself.
std::optional<std::uint64_t> renumbered(std::uint64_t slot, std::uint64_t removed) {
  if (slot == removed) return std::nullopt;
  return slot > removed ? slot - 1 : slot;
}

}  // namespace

void add_domain(EditorContext& ctx, DomainUsage usage, CanvasFormat format, std::optional<std::string> name) {
  if (!is_usage(usage) || !is_format(format)) return;
  auto step = begin_model_step(ctx, "history.domain.add");
  auto& custom = ctx.model.domains.custom;
  const std::string domain_name = name ? std::move(*name) : "Domain " + std::to_string(custom.size() + 1);
  custom.push_back(core::model::Domain::make(domain_name, format, usage));
  match_all_layer_domains(ctx);
  std::move(step).push(ctx);
  notify(ctx, "notification.domain.added", {{"name", domain_name}});
}

void remove_domain(EditorContext& ctx, Index slot) {
  if (!custom_domain(ctx, slot)) return;
  auto step = begin_model_step(ctx, "history.domain.remove");
  auto& domains = ctx.model.domains;
  const std::string name = domains.custom[slot - 1].name.str();
  domains.custom.erase(domains.custom.begin() + static_cast<std::ptrdiff_t>(slot - 1));
  for (auto& set : ctx.model.texture_sets)
    for (auto& layer : set.layers)
      if (slot < layer.domain_storages.size())
        layer.domain_storages.erase(layer.domain_storages.begin() + static_cast<std::ptrdiff_t>(slot));

  // What names domains by slot follows its domain, so the display and the
  // export keep reading the same channel; what named the removed domain is
  // cleared.
  if (auto& shown = domains.display_color_override) shown = renumbered(*shown, slot);
  for (auto& texture : ctx.model.export_profile.textures) {
    for (auto& channel : texture.channels) {
      if (!channel) continue;
      if (auto source = renumbered(channel->source_domain, slot)) channel->source_domain = *source;
      else channel.reset();
    }
  }

  match_all_layer_domains(ctx);
  std::move(step).push(ctx);
  notify(ctx, "notification.domain.removed", {{"name", name}});
}

void rename_domain(EditorContext& ctx, Index slot, std::string name) {
  auto step = begin_model_step(ctx, "history.domain.rename");
  auto* domain = custom_domain(ctx, slot);
  if (!domain) return std::move(step).drop();
  domain->name = core::model::SharedText(name);
  std::move(step).push(ctx);
  notify(ctx, "notification.domain.renamed", {{"name", name}});
}

void set_domain_usage(EditorContext& ctx, Index slot, DomainUsage usage) {
  if (slot == 0 || !is_usage(usage)) return;
  auto step = begin_model_step(ctx, "history.domain.set_usage");
  auto* domain = custom_domain(ctx, slot);
  if (!domain) return std::move(step).drop();
  domain->usage = usage;
  match_all_layer_domains(ctx);
  std::move(step).push(ctx);
  notify(ctx, "notification.domain.usage_updated");
}

void set_domain_format(EditorContext& ctx, Index slot, CanvasFormat format) {
  if (slot == 0 || !is_format(format)) return;
  auto step = begin_model_step(ctx, "history.domain.set_format");
  auto* domain = custom_domain(ctx, slot);
  if (!domain) return std::move(step).drop();

  // Every canvas of the domain is converted before anything changes, so a
  // canvas that cannot be made leaves the document as it was.
  const auto kind = core::model::layer::pixel_kind_of(format);
  std::vector<std::pair<core::model::layer::CanvasLayer*, core::model::layer::CanvasStorage>> converted;
  for (auto& set : ctx.model.texture_sets) {
    for (auto& layer : set.layers) {
      if (slot >= layer.domain_storages.size()) continue;
      const auto* canvas = layer.domain_storages[slot].canvas();
      if (!canvas || canvas->kind() == kind) continue;
      auto c = core::model::layer::convert_canvas_storage(*canvas, kind);
      if (!c) {
        std::move(step).drop();
        return detail::notify_canvas_failure(ctx, c.error());
      }
      converted.emplace_back(&layer, std::move(*c));
    }
  }
  domain->format = format;
  for (auto& [layer, canvas] : converted)
    layer->domain_storages[slot] = core::model::layer::DomainStorage::canvas(std::move(canvas));
  match_all_layer_domains(ctx);
  std::move(step).push(ctx);
  notify(ctx, "notification.domain.format_updated");
}

void set_domain_stochastic_dithering(EditorContext& ctx, Index slot, bool enabled) {
  auto* domain = domain_of_slot(ctx.model.domains, slot);
  if (!domain || domain->stochastic_dithering == enabled) return;
  if (domain->format == CanvasFormat::FloatColor || domain->format == CanvasFormat::FloatChannel) return;
  auto step = begin_model_step(ctx, "history.domain.set_stochastic_dithering");
  domain->stochastic_dithering = enabled;
  std::move(step).push(ctx);
}

namespace {

void swap_paint_colors(core::model::Domain& domain) {
  // The interface never holds the colours while an action runs; a cell that
  // is busy anyway is left alone rather than ending the program.
  auto colors = domain.paint_color.try_borrow_mut();
  if (!colors) return;
  auto primary = (*colors)->primary.get();
  (*colors)->primary.overwrite((*colors)->secondary.get());
  (*colors)->secondary.overwrite(std::move(primary));
}

}  // namespace

void swap_domain_paint_colors(EditorContext& ctx, Index slot) {
  if (auto* domain = domain_of_slot(ctx.model.domains, slot)) swap_paint_colors(*domain);
}

void swap_all_paint_colors(EditorContext& ctx) {
  swap_paint_colors(ctx.model.domains.mask);
  for (auto& domain : ctx.model.domains.custom) swap_paint_colors(domain);
}

}  // namespace core::state::editor
