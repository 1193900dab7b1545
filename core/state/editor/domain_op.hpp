#pragma once

#include <optional>
#include <string>

#include "core/state/editor/editor_action.hpp"
#include "core/state/editor/editor_context.hpp"

// The operations on the document's domains. The structural ones (add,
// remove, usage, format) bring every layer's storages back in step with the
// domain list and record the whole model first, so one undo restores
// domains and layers together. Domain slot 0 is the layer-mask domain, slot
// k >= 1 the custom domain k - 1. A usage or format value that names no
// usage or format is refused before anything is recorded. Main thread,
// inside the dispatcher.
namespace core::state::editor {

/// Appends a custom domain named `name`, or "Domain n" (n = the custom count
/// + 1) without one; every layer gets a Disabled storage for it. Posts
/// "notification.domain.added".
void add_domain(EditorContext& ctx, core::model::DomainUsage usage, core::model::CanvasFormat format,
                std::optional<std::string> name);

/// Removes custom domain `slot` and its storage from every layer; the
/// display colour override and the export channels that named a later slot
/// follow their domain, and those that named the removed one are cleared.
/// Nothing for slot 0 or beyond the last domain. Posts
/// "notification.domain.removed".
void remove_domain(EditorContext& ctx, Index slot);

/// Renames custom domain `slot`. Posts "notification.domain.renamed".
void rename_domain(EditorContext& ctx, Index slot, std::string name);

/// Sets a custom domain's usage (display tiles of every set marked). Posts
/// "notification.domain.usage_updated".
void set_domain_usage(EditorContext& ctx, Index slot, core::model::DomainUsage usage);

/// Sets a custom domain's format and converts its canvases in every layer.
/// Posts "notification.domain.format_updated".
void set_domain_format(EditorContext& ctx, Index slot, core::model::CanvasFormat format);

/// Switches stochastic dithering of a byte-format domain. Nothing for float
/// formats or an unchanged value. No notification.
void set_domain_stochastic_dithering(EditorContext& ctx, Index slot, bool enabled);

/// Exchanges the primary and secondary paint colours of domain `slot` (each
/// stamp stays with its slot). No history step.
void swap_domain_paint_colors(EditorContext& ctx, Index slot);

/// `swap_domain_paint_colors` for the mask domain and every custom domain.
void swap_all_paint_colors(EditorContext& ctx);

}  // namespace core::state::editor
