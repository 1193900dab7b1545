/*
 * Builds the Paint tab's rows anew from the kernel's current values. The operation row comes
 * first, and erasing ends the list there. While painting, the blend mode and colour source rows
 * follow, and the source just read decides which further rows are added. The slots decide which
 * sources are offered, so a tool without a colour image slot shows the active colour alone. The
 * rows are collected in a column whose children are handed to the scroll area at the end.
 */
#include "ui/panels/brush/paint_section.hpp"

#include <algorithm>
#include <span>

#include "application/i18n/blend_mode_options.hpp"
#include "toolkit/widget/builders.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/panels/brush/asset_slot_selector.hpp"
#include "ui/panels/brush/module_sections.hpp"
#include "ui/partials/layout_parts.hpp"
#include "ui/partials/property_rows.hpp"
#include "ui/partials/tool_option_keys.hpp"

namespace ui::panels::brush {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace keys = partials::keys;
using mathlib::color::BlendMode;
using tool::PaintColorSource;
using tool::SurfaceOperation;

namespace {

// The active colour has to stay first: a tool without a colour image slot is offered only the
// first entry of this array. The order is also the order of the choices in the row.
constexpr PaintColorSource kColorSources[] = {PaintColorSource::ActiveColor, PaintColorSource::Image,
                                             PaintColorSource::Triplanar, PaintColorSource::Stencil};

// Whether the tool keeps a picked colour image. Every image source reads the
// holder's colour image slot; a holder without one (the gradient's, the shape
// clip's) would drop the picked image and paint the substitute checker.
bool holds_color_image(const tool::AssetSlots* slots) {
  // Null slots count as having no colour image, and the test stops before it reads their kinds.
  return slots && std::ranges::find(slots->kinds(), tool::AssetSlotKind::ColorImage) != slots->kinds().end();
}

// The colour sources the tool can paint with: all four, or the active colour
// alone for a tool that cannot keep an image.
std::span<const PaintColorSource> color_sources(const tool::AssetSlots* slots) {
  return holds_color_image(slots) ? std::span(kColorSources) : std::span(kColorSources).first(1);
}

std::vector<tw::SelectorOption<BlendMode>> blend_modes() {
  std::vector<tw::SelectorOption<BlendMode>> out;
  // An entry without a value becomes a separator between groups of modes, so it cannot be chosen.
  for (application::i18n::BlendModeOption& o : application::i18n::blend_mode_options())
    out.push_back(o.value ? tw::SelectorOption<BlendMode>::text(std::move(o.label), *o.value)
                          : tw::SelectorOption<BlendMode>::separator());
  return out;
}

}  // namespace

tk::Node paint_section(const core::state::State& state, const tool::SurfacePaintKernel& kernel, const tool::AssetSlots* slots) {
  tk::Node rows = partials::column(1.0f).with_grow(true, false);
  rows.children.push_back(partials::option_row(
      "inspector.tool.paint.operation",
      partials::option_choice(
          kernel.surface_operation, keys::surface_paint_kernel_surface_operation, SurfaceOperation::Paint,
          partials::keyed_options<SurfaceOperation>({SurfaceOperation::Paint, SurfaceOperation::Erase},
                                                    tool::surface_operation_label_key),
          false)));
  // The rows below depend on the operation as read in this build. Erasing only hides them; the
  // blend mode and colour source stored in the kernel are left as they are.
  if (*kernel.surface_operation == SurfaceOperation::Paint) {
    rows.children.push_back(
        partials::option_row("inspector.tool.paint.blend_mode",
                             partials::option_dropdown(kernel.blend_mode, keys::surface_paint_kernel_blend_mode,
                                                       BlendMode::Mix, blend_modes())));
    rows.children.push_back(tw::node::separator());
    rows.children.push_back(partials::option_row(
        "inspector.tool.paint.color_source",
        partials::option_choice(kernel.paint_color_source, keys::surface_paint_kernel_paint_color_source,
                                PaintColorSource::ActiveColor,
                                partials::keyed_options(color_sources(slots), tool::paint_color_source_label_key),
                                true)));
    const PaintColorSource source = *kernel.paint_color_source;
    // Image, Triplanar and Stencil share the one slot of kind 0, so changing between them keeps
    // the same selector in place.
    if (source != PaintColorSource::ActiveColor) rows.children.push_back(asset_slot_selector(state, slots, 0));
    // Scale and fade belong to the triplanar source alone, and come below the slot.
    if (source == PaintColorSource::Triplanar) {
      rows.children.push_back(partials::option_row(
          "inspector.tool.paint.scale",
          partials::option_slider(kernel.triplanar_scale, keys::surface_paint_kernel_triplanar_scale, 1.0f, 0.01f,
                                  100.0f)));
      rows.children.push_back(partials::option_row(
          "inspector.tool.paint.fade",
          partials::option_slider(kernel.triplanar_fade, keys::surface_paint_kernel_triplanar_fade, 0.5f, 0.0f, 1.0f)));
    }
  }
  return partials::settings_scroll(std::move(rows.children));
}

}  // namespace ui::panels::brush
