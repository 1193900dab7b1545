/*
 * Builds the widget tree that shows the settings of the selected tool. The entry point takes the
 * preset's read lock without waiting and passes the options to a switch on the tool kind. Some
 * kinds have a panel of their own; the rest go into a shared frame, a tab strip above the content
 * chosen by the tab number in the editor state. That content comes from an overload picked by the
 * option type, or from templates that look at compile time at what the type holds. Controls are
 * bound to option values and keys, and nothing here writes to the options.
 */
#include "ui/panels/tool/tool_settings.hpp"

#include <array>
#include <mutex>
#include <shared_mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/state/tool/filter_passes.hpp"
#include "core/state/tool/tool_state.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/panels/brush/brush_inspector.hpp"
#include "ui/panels/brush/influence_section.hpp"
#include "ui/panels/brush/module_sections.hpp"
#include "ui/panels/brush/paint_section.hpp"
#include "ui/panels/tool/surface_settings.hpp"
#include "ui/partials/labels.hpp"
#include "ui/partials/layout_parts.hpp"
#include "ui/partials/property_rows.hpp"
#include "ui/partials/tool_option_keys.hpp"
#include "ui/partials/tool_tabs.hpp"

namespace ui::panels::tool {

namespace tk = toolkit::core;
namespace keys = partials::keys;
using partials::Choice;
using partials::option_choice;
using partials::option_number_field;
using partials::option_row;
using partials::option_section;
using partials::option_slider;
using partials::settings_scroll;
using partials::text_options;
namespace brush = panels::brush;
namespace t = core::state::tool;
using core::state::editor::ToolKind;

namespace {

// The stored tab numbers.
constexpr std::uint8_t kPresetsTab = 0;
// Number 1 has no constant: tabbed() treats it as the tool's own settings, which is what remains
// once these three have been ruled out.
constexpr std::uint8_t kInfluenceTab = 2;
constexpr std::uint8_t kPaintTab = 3;

// The number in each entry is the byte the option holds. Entries can be reordered, but renumbering
// them would change the meaning of values already stored.
constexpr std::array<Choice<std::uint8_t>, 2> kSamplerSources = {{
    {"inspector.tool.sampler.active_layer", 0},
    {"inspector.tool.sampler.combined", 1},
}};
// Square is 0, which is also the fallback the pixel pencil's row passes as `std::uint8_t{}`.
// Giving 0 to another shape would change that fallback too.
constexpr std::array<Choice<std::uint8_t>, 2> kGrowShapes = {{
    {"inspector.tool.pixel_pencil.square", 0},
    {"inspector.tool.pixel_pencil.diamond", 1},
}};
constexpr std::array<Choice<t::GradientSpace>, 2> kGradientSpaces = {{
    {"inspector.tool.gradient.viewport", t::GradientSpace::Viewport},
    {"inspector.tool.gradient.scene", t::GradientSpace::Scene},
}};
constexpr std::array<Choice<t::GradientShape>, 3> kGradientShapes = {{
    {"inspector.tool.gradient.linear", t::GradientShape::Linear},
    {"inspector.tool.gradient.radial", t::GradientShape::Radial},
    {"inspector.tool.gradient.angular", t::GradientShape::Angular},
}};
constexpr std::array<Choice<t::GradientRepeatMode>, 2> kRepeatModes = {{
    {"inspector.tool.gradient.loop", t::GradientRepeatMode::Loop},
    {"inspector.tool.gradient.ping_pong", t::GradientRepeatMode::PingPong},
}};
// The shape clip panel tests for Star and Polygon by name, so a further shape that has points
// needs a change to that test as well as an entry here.
constexpr std::array<Choice<t::ViewportShapeKind>, 5> kClipShapes = {{
    {"inspector.tool.shape_clip.lasso", t::ViewportShapeKind::Lasso},
    {"inspector.tool.shape_clip.rectangle", t::ViewportShapeKind::Rectangle},
    {"inspector.tool.shape_clip.circle", t::ViewportShapeKind::Circle},
    {"inspector.tool.shape_clip.star", t::ViewportShapeKind::Star},
    {"inspector.tool.shape_clip.polygon", t::ViewportShapeKind::Polygon},
}};
// The filter's modes as the option stores them (bytes), labelled by the
// filter's own keys.
constexpr std::array<std::uint8_t, 6> kFilterModes = {
    static_cast<std::uint8_t>(t::FilterMode::Red),        static_cast<std::uint8_t>(t::FilterMode::Green),
    static_cast<std::uint8_t>(t::FilterMode::Blue),       static_cast<std::uint8_t>(t::FilterMode::Hue),
    static_cast<std::uint8_t>(t::FilterMode::Saturation), static_cast<std::uint8_t>(t::FilterMode::Value),
};
// The label function handed to keyed_options together with kFilterModes. The option holds a plain
// byte, so the byte is turned back into a FilterMode before its label key is looked up.
std::string_view filter_mode_label(std::uint8_t mode) { return t::filter_mode_label_key(t::filter_mode_of(mode)); }
constexpr std::array<Choice<std::uint8_t>, 2> kOrientations = {{
    {"inspector.tool.anchor.fixed", 0},
    {"inspector.tool.anchor.rake", 1},
}};
constexpr std::array<Choice<t::TopologyElement>, 3> kFillElements = {{
    {"inspector.tool.fill.single_triangle", t::TopologyElement::SingleTriangle},
    {"inspector.tool.fill.uv_island", t::TopologyElement::UvIsland},
    {"inspector.tool.fill.connected", t::TopologyElement::Connected},
}};

// Node lists are filled by moves. A braced vector would copy its nodes, because the elements of an
// initializer list are const and cannot be moved out.
std::vector<tk::Node> nodes(tk::Node a) {
  std::vector<tk::Node> v;
  v.push_back(std::move(a));
  return v;
}
// Longer lists start from this form and are extended with push_back, as the gradient and smooth
// brush panels do.
std::vector<tk::Node> nodes(tk::Node a, tk::Node b) {
  std::vector<tk::Node> v = nodes(std::move(a));
  v.push_back(std::move(b));
  return v;
}

// ---------------------------------------------------------------------------
// The Settings content of each tool

tk::Node sampler_panel(const t::SamplerOptions& o) {
  // The sampler is shown without the tab frame: panel_of() calls this directly, so this one
  // section is the whole panel and the stored tab number has no effect on it.
  return settings_scroll(nodes(option_section(
      "inspector.tool.sampler.section",
      nodes(option_row("inspector.tool.sampler.source",
                       option_choice<std::uint8_t>(o.source, keys::sampler_tool_source, std::uint8_t{},
                                                   text_options<std::uint8_t>(kSamplerSources), true)),
            option_row("inspector.tool.sampler.average_radius",
                       option_number_field(o.average_radius, keys::sampler_tool_average_radius, 0, 0, 16))))));
}

// The state is not used here. The parameter stays so that tabbed() can call each settings_of
// overload in the same way and let the option type choose between them.
tk::Node settings_of(const core::state::State&, const t::PixelPencilOptions& o) {
  return settings_scroll(nodes(option_section(
      "inspector.tool.pixel_pencil.section",
      nodes(option_row("inspector.tool.pixel_pencil.grow_pixels",
                       option_number_field(o.grow_pixels, keys::pixel_pencil_tool_grow_pixels, 0, 0, 16)),
            option_row("inspector.tool.pixel_pencil.shape",
                       option_choice<std::uint8_t>(o.grow_shape, keys::pixel_pencil_tool_grow_shape, std::uint8_t{},
                                                   text_options<std::uint8_t>(kGrowShapes), true))))));
}

tk::Node settings_of(const core::state::State& state, const t::SmoothBrushOptions& o) {
  // The blur radius is the smooth brush's own setting, from 1 to 32 with 5 as the fallback. The
  // sections after it come from the shared brush code, each bound to its own part of the options.
  std::vector<tk::Node> items = nodes(option_section(
      "inspector.tool.smooth_brush.section",
      nodes(option_row("inspector.tool.smooth_brush.blur_radius",
                       option_number_field(o.smooth_radius_px, keys::smooth_kernel_smooth_radius_px, 5, 1, 32)))));
  // The slots go in by address and point into the preset's options, so this call relies on the
  // read lock that build_tool_settings_inspector() holds during the build.
  items.push_back(brush::falloff_section(state, o.brush_falloff, &o.asset_slots));
  items.push_back(brush::dynamics_section(o.brush_input_dynamics));
  items.push_back(brush::stabilizer_section(o.pointer_stabilizer));
  items.push_back(brush::tip_section(o.brush_tip));
  items.push_back(brush::stroke_sampler_section(o.brush_stroke_sampler));
  // The list is moved in because it is not used again; the order of the push_back calls above is
  // the order of the sections.
  return settings_scroll(std::move(items));
}

tk::Node settings_of(const core::state::State&, const t::GradientOptions& o) {
  const t::GradientModule& g = o.gradient_module;
  // Holds the rows of the second section. It is built ahead of the tree because it has three rows
  // and nodes() takes two at most.
  std::vector<tk::Node> pattern =
      nodes(option_row("inspector.tool.gradient.repeat",
                       option_number_field(g.repeat, keys::factor_pattern_map_repeat_count, 0, 1, 16)),
            option_row("inspector.tool.gradient.mode",
                       option_choice<t::GradientRepeatMode>(g.mode, keys::factor_pattern_map_repeat_pattern,
                                                            t::GradientRepeatMode{},
                                                            text_options<t::GradientRepeatMode>(kRepeatModes), true)));
  pattern.push_back(option_row("inspector.tool.gradient.hardness",
                               option_slider(g.hardness, keys::factor_pattern_map_hardness, 0.0f, 0.0f, 1.0f)));
  // Space names Scene as its fallback, while shape and repeat mode use the zero value of their
  // enums. Renumbering those two enums would therefore move their fallbacks, but renumbering
  // GradientSpace would not.
  return settings_scroll(nodes(
      option_section(
          "inspector.tool.gradient.section",
          nodes(
              option_row("inspector.tool.gradient.space",
                         option_choice<t::GradientSpace>(g.space, keys::gradient_module_space, t::GradientSpace::Scene,
                                                         text_options<t::GradientSpace>(kGradientSpaces), true)),
              option_row("inspector.tool.gradient.shape",
                         option_choice<t::GradientShape>(g.shape, keys::gradient_module_shape, t::GradientShape{},
                                                         text_options<t::GradientShape>(kGradientShapes), true)))),
      option_section("inspector.tool.gradient.pattern_section", std::move(pattern))));
}

tk::Node settings_of(const core::state::State&, const t::ShapeClipOptions& o) {
  const t::ViewportShapeState& s = o.viewport_shape;
  // The plain value decides which rows exist, while the tracked setting itself goes to the
  // control. A new choice changes the rows when the panel is next built.
  const t::ViewportShapeKind shape = s.shape.get();
  // The rows follow the shape shown: Points for a star or a polygon, the
  // inner radius for a star only.
  std::vector<tk::Node> rows =
      nodes(option_row("inspector.tool.shape_clip.shape",
                       option_choice<t::ViewportShapeKind>(s.shape, keys::viewport_shape_shape, t::ViewportShapeKind{},
                                                           text_options<t::ViewportShapeKind>(kClipShapes), true)));
  // A lasso leaves one row, a polygon gives two and a star three. The count starts at 3, the
  // fewest corners a polygon can have, and falls back to 5.
  if (shape == t::ViewportShapeKind::Star || shape == t::ViewportShapeKind::Polygon)
    rows.push_back(option_row("inspector.tool.shape_clip.points",
                              option_number_field(s.point_count, keys::viewport_shape_point_count, 5, 3, 32)));
  // Tested apart from the points row, so that a star gets both rows and a polygon stops at the
  // points. The control runs from 0.1 to 0.9 around a fallback of 0.5.
  if (shape == t::ViewportShapeKind::Star)
    rows.push_back(
        option_row("inspector.tool.shape_clip.inner_radius",
                   option_number_field(s.star_inner_radius, keys::viewport_shape_star_inner_radius, 0.5f, 0.1f, 0.9f)));
  return settings_scroll(nodes(option_section("inspector.tool.shape_clip.shape", std::move(rows))));
}

tk::Node settings_of(const core::state::State&, const t::FilterOptions& o) {
  // The choice works on bytes, as the option stores them, so its entries come from kFilterModes
  // through filter_mode_label and not from a table of enum values.
  return settings_scroll(nodes(
      option_section("inspector.tool.filter.mode_section",
                     nodes(option_row("inspector.tool.filter.mode",
                                      option_choice<std::uint8_t>(o.mode, keys::filter_tool_mode, std::uint8_t{},
                                                                  partials::keyed_options<std::uint8_t>(kFilterModes, filter_mode_label),
                                                                  true))))));
}

// The whole tab is built by the brush panels, scroll area included. This overload exists so that
// tabbed() can reach it by option type like the others.
tk::Node settings_of(const core::state::State& state, const t::StampOptions& o) {
  return brush::stamp_settings_tab(state, o);
}

tk::Node settings_of(const core::state::State& state, const t::DecalOptions& o) {
  // The orientation belongs to the decal alone; the falloff section is the one the smooth brush
  // uses and needs the asset slots in the same way.
  return settings_scroll(nodes(
      option_section("inspector.tool.anchor.decal_section",
                     nodes(option_row("inspector.tool.anchor.orientation",
                                      option_choice<std::uint8_t>(
                                          o.orientation_mode, keys::decal_anchor_sampler_provider_orientation_mode,
                                          std::uint8_t{}, text_options<std::uint8_t>(kOrientations), true)))),
      brush::falloff_section(state, o.brush_falloff, &o.asset_slots)));
}

tk::Node settings_of(const core::state::State&, const t::FillOptions& o) {
  // A single row, put straight into the scroll area without a titled section around it.
  return settings_scroll(
      nodes(option_row("inspector.tool.fill.element",
                       option_choice<t::TopologyElement>(o.element, keys::mesh_topology_element, t::TopologyElement{},
                                                         text_options<t::TopologyElement>(kFillElements), true))));
}

// Forwards like the stamp's overload. Without it tabbed() would not compile for
// SmudgeBrushOptions.
tk::Node settings_of(const core::state::State& state, const t::SmudgeBrushOptions& o) {
  return brush::smudge_settings_tab(state, o);
}

// ---------------------------------------------------------------------------
// The tabbed frame

// The tool's asset slots, which its slot selectors show; null for a tool
// without them.
template <class R>
const t::AssetSlots* slots_of(const R& o) {
  // The test is made for each option type at compile time, and the branch not taken is discarded,
  // so a type without the member still compiles. The pointer refers into `o` and is valid no
  // longer than the options are.
  if constexpr (requires { o.asset_slots; }) return &o.asset_slots;
  else return nullptr;
}

// The pixel pencil is singled out by type. Another option type shown in the tabbed frame must have
// a `surface_influence_provider`, or this template fails to compile for it.
template <class R>
tk::Node influence_content(const core::state::State& state, const R& o) {
  if constexpr (std::is_same_v<R, t::PixelPencilOptions>) {
    (void)state, (void)o;
    return partials::body_label(i18n::tr("inspector.tool.influence.no_influence"));
  } else {
    // slots_of() may give null here, which stands for a tool without asset slots.
    return brush::influence_section(state, o.surface_influence_provider, slots_of(o));
  }
}

// The pixel pencil is tested first and so gets its own note whatever members it has. After that
// the member decides: a new option type with a `surface_paint_kernel` gets the paint section
// without a change here, and one without it gets the note.
template <class R>
tk::Node paint_content(const core::state::State& state, const R& o) {
  if constexpr (std::is_same_v<R, t::PixelPencilOptions>) {
    (void)state, (void)o;
    return partials::body_label(i18n::tr("inspector.tool.assets.no_assets"));
  } else if constexpr (requires { o.surface_paint_kernel; }) {
    return brush::paint_section(state, o.surface_paint_kernel, slots_of(o));
  } else {
    // The smooth brush, the filter and the smudge brush blend what is
    // there; they have no paint of their own.
    (void)state, (void)o;
    return partials::no_painting_note();
  }
}

// Ordinary name lookup from a template sees what is declared before it, so the settings_of
// overloads must stay above this one.
template <class R>
tk::Node tabbed(const core::state::State& state, const R& o) {
  // One number serves the tools of this frame, so the open tab stays the same when the user goes
  // from one of them to another.
  const std::uint8_t tab = state.editor.tool_inspector_tab;
  // Only the branch that is chosen runs, so one tab's content is built per call. A number with no
  // tab, such as 7, ends at the tool's own settings instead of an empty panel.
  tk::Node content = tab == kPresetsTab      ? partials::no_presets_note()
                     : tab == kInfluenceTab ? influence_content(state, o)
                     : tab == kPaintTab     ? paint_content(state, o)
                                            : settings_of(state, o);
  // The strip gets the same local number that chose the content, so the marked tab and the content
  // below it agree.
  return partials::column(1.0f)
      .with_child(partials::tool_inspector_tabs(tab))
      .with_child(std::move(content))
      .with_grow(true, true);
}

// The kind and the type held by the options are checked apart. If the kind says Fill but the
// options hold another type, get_if gives null and the panel is empty, where an unchecked read
// would use the wrong type.
template <class R>
std::optional<tk::Node> tabbed_if(const core::state::State& state, const t::ToolOptions& options) {
  if (const R* o = options.get_if<R>()) return tabbed(state, *o);
  return std::nullopt;
}

std::optional<tk::Node> panel_of(const core::state::State& state, const t::ToolOptions& options) {
  // There is no default label, so a compiler that warns about enum switches can point out a kind
  // without a case. A number outside the enum reaches the empty result at the end.
  switch (static_cast<ToolKind>(options.kind())) {
    // Both kinds use PaintBrushOptions, so the type cannot tell them apart; the kind is passed on
    // to the inspector for that.
    case ToolKind::PaintBrush:
    case ToolKind::Eraser:
      if (const auto* o = options.get_if<t::PaintBrushOptions>())
        return brush::paint_brush_inspector(state, *o, options.kind());
      // Reached when the options do not hold the expected type. Breaking leads to the empty
      // result, as it does in the cases below.
      break;
    case ToolKind::Sampler:
      if (const auto* o = options.get_if<t::SamplerOptions>()) return sampler_panel(*o);
      break;
    case ToolKind::TriangleSelection:
      if (const auto* o = options.get_if<t::SelectionOptions>()) return selection_settings(state, *o);
      break;
    case ToolKind::PartialVisibility:
      if (const auto* o = options.get_if<t::PartialVisibilityOptions>()) return partial_visibility_settings(state, *o);
      break;
    // The one case that does not look at the options: this panel is built from the state alone.
    case ToolKind::SymmetryOrigin: return symmetry_settings(state);
    // From here on the kinds share the tabbed frame. Each case must name the option type that
    // belongs to its kind, since a wrong pairing compiles and then shows nothing.
    case ToolKind::SmoothBrush: return tabbed_if<t::SmoothBrushOptions>(state, options);
    case ToolKind::SmudgeBrush: return tabbed_if<t::SmudgeBrushOptions>(state, options);
    case ToolKind::Gradient: return tabbed_if<t::GradientOptions>(state, options);
    case ToolKind::ShapeClip: return tabbed_if<t::ShapeClipOptions>(state, options);
    case ToolKind::PixelPencil: return tabbed_if<t::PixelPencilOptions>(state, options);
    case ToolKind::Filter: return tabbed_if<t::FilterOptions>(state, options);
    case ToolKind::Stamp: return tabbed_if<t::StampOptions>(state, options);
    case ToolKind::Decal: return tabbed_if<t::DecalOptions>(state, options);
    case ToolKind::Fill: return tabbed_if<t::FillOptions>(state, options);
  }
  // An empty optional means that there is no panel to show, and the entry point returns it
  // unchanged.
  return std::nullopt;
}

}  // namespace

// The three ways to an empty result are no selected tool, a lock that was not obtained, and
// options that panel_of() has no panel for. The caller cannot tell them apart.
std::optional<tk::Node> build_tool_settings_inspector(const core::state::State& state) {
  // The user's choice, not a key map override: the panel keeps showing the
  // selected tool while another is held.
  const auto& preset = state.editor.tools.selected;
  // Must come before the lock, which is a member of the preset and is reached through this
  // pointer.
  if (!preset) return std::nullopt;
  // Never wait for a writer on the main thread: a tool held for writing
  // shows nothing this frame and is tried again the next. The lock is held
  // for the whole build, so every value shown comes from one state of the
  // options.
  std::shared_lock lock(preset->lock, std::try_to_lock);
  // A shared try-lock may also fail without a writer, so an empty result does not prove that one
  // holds the tool. The options must not be read past this point without the lock.
  if (!lock.owns_lock()) return std::nullopt;
  // The returned value is complete before `lock` is destroyed, so the builders do their reading of
  // the options under it.
  return panel_of(state, preset->options);
}

}  // namespace ui::panels::tool
