/*
 * Assembles the paint brush and eraser inspector from the selected preset's options and the tab
 * stored in the editor state. The stored tab decides which content builder runs, and its result
 * goes under the tab row. The Settings tab stacks a preset card over a scrolling list of sections,
 * some of which depend on the surface operation. The options are taken const: widgets receive the
 * tracked values with their property keys, and the tree is rebuilt from whatever is stored next
 * time.
 */
#include "ui/panels/brush/brush_inspector.hpp"

#include "core/state/editor/editor_action.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/padding_box.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/panels/brush/influence_section.hpp"
#include "ui/panels/brush/module_sections.hpp"
#include "ui/panels/brush/paint_section.hpp"
#include "ui/panels/brush/preset_list.hpp"
#include "ui/partials/labels.hpp"
#include "ui/partials/layout_parts.hpp"
#include "ui/partials/property_rows.hpp"
#include "ui/partials/tool_option_keys.hpp"
#include "ui/partials/tool_tabs.hpp"

namespace ui::panels::brush {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;
namespace keys = partials::keys;
using tool::TracingPatternDirection;
using tool::TracingPatternShape;

namespace {

// Builds the Tracing Pattern section, whose rows depend on both the switch and the chosen shape.
// Lines gives four rows (shape, direction, scale, aspect ratio), Quads gives four with the
// endpoint switch instead of the direction, and Circles gives the three common ones.
tk::Node tracing_pattern_section(const tool::TracingPattern& pattern) {
  std::optional<tk::Node> rows;
  // While the switch is off `rows` stays empty and the section gets no body, but its header toggle
  // is still built below, so the pattern can be turned on again.
  if (*pattern.enabled) {
    // Read once, so the direction and endpoint tests below agree with each other on the shape.
    const TracingPatternShape shape = *pattern.shape;
    rows = partials::column(1.0f).with_grow(true, false);
    rows->children.push_back(partials::option_row(
        "inspector.tool.modules.tracing_pattern.shape",
        partials::option_dropdown(
            pattern.shape, keys::tracing_pattern_shape, TracingPatternShape::Lines,
            partials::text_options<TracingPatternShape>(
                {{"inspector.tool.modules.tracing_pattern.lines", TracingPatternShape::Lines},
                 {"inspector.tool.modules.tracing_pattern.waves", TracingPatternShape::Waves},
                 {"inspector.tool.modules.tracing_pattern.quads", TracingPatternShape::Quads},
                 {"inspector.tool.modules.tracing_pattern.triangles", TracingPatternShape::Triangles},
                 {"inspector.tool.modules.tracing_pattern.circles", TracingPatternShape::Circles}}))));
    // The direction is offered for the two line-like shapes alone. Hiding the row does not touch
    // the stored direction, which is shown again when the shape changes back.
    if (shape == TracingPatternShape::Lines || shape == TracingPatternShape::Waves)
      rows->children.push_back(partials::option_row(
          "inspector.tool.modules.tracing_pattern.direction",
          partials::option_dropdown(
              pattern.direction, keys::tracing_pattern_direction, TracingPatternDirection::Horizontal,
              partials::text_options<TracingPatternDirection>(
                  {{"inspector.tool.modules.tracing_pattern.horizontal", TracingPatternDirection::Horizontal},
                   {"inspector.tool.modules.tracing_pattern.vertical", TracingPatternDirection::Vertical}}))));
    // The arguments after the key are the default, the minimum and the maximum: 120 within 8 to
    // 512.
    rows->children.push_back(partials::option_row(
        "inspector.tool.modules.tracing_pattern.scale",
        partials::option_number_field(pattern.scale, keys::tracing_pattern_scale, 120.0f, 8.0f, 512.0f)));
    rows->children.push_back(partials::option_row(
        "inspector.tool.modules.tracing_pattern.aspect_ratio",
        partials::option_slider(pattern.aspect_ratio, keys::tracing_pattern_aspect_ratio, 0.5f, 0.0f, 1.0f)));
    // This test and the direction test name different shapes, so no shape shows both rows. A new
    // shape would show neither until it is added to one of them.
    if (shape == TracingPatternShape::Quads || shape == TracingPatternShape::Triangles)
      rows->children.push_back(partials::option_row(
          "inspector.tool.modules.tracing_pattern.stop_at_endpoints",
          partials::option_on_off(pattern.stop_at_endpoints, keys::tracing_pattern_stop_at_endpoints, false)));
  }
  return tw::section(i18n::tr("inspector.tool.modules.tracing_pattern.section"),
                     partials::option_toggle(pattern.enabled, keys::tracing_pattern_enabled, false), std::move(rows));
}

// Follows the same pattern as the tracing section: the toggle is built in either case, and the mix
// slider exists only while the stored switch is on.
tk::Node wet_paint_section(const tool::WetPaint& wet) {
  std::optional<tk::Node> rows;
  if (*wet.enabled)
    rows =
        partials::column(1.0f)
            .with_child(partials::option_row("inspector.tool.modules.wet_paint.paint_color_mix",
                                             partials::option_slider(wet.mix, keys::wet_paint_mix, 0.0f, 0.0f, 1.0f)))
            .with_grow(true, false);
  return tw::section(i18n::tr("inspector.tool.modules.wet_paint.section"),
                     partials::option_toggle(wet.enabled, keys::wet_paint_enabled, false), std::move(rows));
}

// The card of the selected preset: its name over its preview; a click opens
// the Presets tab.
tk::Node preset_card(const core::state::State& state, const tool::PaintBrushOptions& options) {
  const auto& selected = state.editor.tools.selected;
  // The name is copied into a string of its own. Without a selected preset, or with one that has
  // no name set, the card still gets a readable label.
  const std::string name = selected && selected->name ? *selected->name : std::string("Brush");
  // The preview is drawn from the options passed in, not from the selected preset, so it matches
  // the sections listed below the card.
  tk::Node preview = preset_preview(&options);
  tw::Button button;
  button.style = tk::StyleSpec{3, 0, {}};
  // The tab travels as its byte, here 0, the same form in which the inspector reads it back from
  // the editor state.
  button.on_click = partials::select_tool_inspector_tab(static_cast<std::uint8_t>(ToolInspectorTab::Presets));
  return tk::Node::of<tw::Button>(std::move(button))
      .with_child(partials::column(0.5f).with_child(partials::body_label(name)).with_child(std::move(preview)))
      .with_id("preset_card")
      .with_grow(true, false);
}

}  // namespace

std::vector<tk::Node> paint_brush_sections(const core::state::State& state, const tool::PaintBrushOptions& o) {
  // The stored operation decides what is shown, not the preset kind, which this function never
  // receives. Paint yields eight sections; any other operation yields six, as wet paint and jitter
  // drop out.
  const bool paints = *o.surface_paint_kernel.surface_operation == tool::SurfaceOperation::Paint;
  std::vector<tk::Node> sections;
  // Passing the asset slots makes the falloff section add its brush alpha selector; a null pointer
  // would leave that row out.
  sections.push_back(falloff_section(state, o.brush_falloff, &o.asset_slots));
  if (paints) sections.push_back(wet_paint_section(o.wet_paint));
  sections.push_back(dynamics_section(o.brush_input_dynamics));
  // Erasing has no colour to vary: no jitter.
  if (paints) sections.push_back(jitter_section(o.brush_jitter));
  sections.push_back(stroke_sampler_section(o.brush_stroke_sampler));
  sections.push_back(stabilizer_section(o.pointer_stabilizer));
  sections.push_back(tracing_pattern_section(o.tracing_pattern));
  sections.push_back(tip_section(o.brush_tip));
  return sections;
}

tk::Node paint_brush_inspector(const core::state::State& state, const tool::PaintBrushOptions& options,
                               std::uint8_t preset_kind) {
  // One read serves both the switch and the tab row, so the highlighted tab and the content come
  // from the same value.
  const std::uint8_t tab = state.editor.tool_inspector_tab;
  tk::Node content;
  switch (static_cast<ToolInspectorTab>(tab)) {
    case ToolInspectorTab::Presets: {
      // `preset_kind` matters in this tab alone, where it is handed to the preset list. The
      // selected preset goes along as a plain pointer, which is null when nothing is selected.
      content =
          partials::settings_scroll(preset_list(state, preset_kind, state.editor.tools.selected.get()), "tool_presets");
      break;
    }
    case ToolInspectorTab::Paint:
      content = paint_section(state, options.surface_paint_kernel, &options.asset_slots);
      break;
    case ToolInspectorTab::Influence:
      content = influence_section(state, options.surface_influence_provider, &options.asset_slots);
      break;
    // Settings doubles as the fallback: a stored byte that names no tab, such as 9, lands here
    // instead of leaving `content` a default node.
    case ToolInspectorTab::Settings:
    default: {
      // The card is a sibling of the scroll area, not a child, so it stays in place while the
      // sections scroll beneath it.
      content =
          partials::column(1.0f)
              .with_child(preset_card(state, options))
              .with_child(partials::settings_scroll(paint_brush_sections(state, options), "tool_settings_sections"))
              .with_grow(true, true);
      break;
    }
  }
  return partials::column(1.0f).with_child(partials::tool_inspector_tabs(tab)).with_child(std::move(content)).with_grow(true, true);
}

}  // namespace ui::panels::brush
