/*
 * Builds the list of ready-made tool presets from a static table that pairs a translation key with
 * a function making the tool's options. Brush and eraser entries start from the paint-brush
 * defaults and change a few fields; the other tools fill their own option records, several
 * borrowing whole groups from those same defaults. `build_builtin_presets` walks the table in
 * order, so table order is the order of the returned list. Options are made anew on each call, and
 * a preset whose key has no translation is named by the key itself.
 */
#include "core/state/tool/builtin_presets.hpp"

#include <string>
#include <utility>

#include "application/i18n/translation.hpp"
#include "core/i18n/translation.hpp"

namespace core::state::tool {

namespace {

// The floats nearest one third and two thirds: the straight curves of the
// presets use them, where the defaults use 0.33 and 0.66.
constexpr float kThird = 1.0f / 3.0f;
constexpr float kTwoThirds = 2.0f / 3.0f;

// Control points on the diagonal between 0 and 1, so the result follows the pressure in
// proportion.
constexpr PressureCurve kLinear{{kThird, kThird}, {kTwoThirds, kTwoThirds}, 0.0f, 1.0f};
// All its values are 1, which takes pressure out of play. It serves for the radius as well as the
// flow: the soft brush and the airbrush use it to keep their size.
constexpr PressureCurve kFullFlow{{0.33f, 1.0f}, {0.66f, 1.0f}, 1.0f, 1.0f};

// A paint-brush preset: the defaults with `edit`'s differences.
template <std::size_t Index, class Edit>
ToolOptions paint_brush(Edit edit) {
  // `Index` names the variant alternative outright because brushes (0) and erasers (1) are both
  // filled from PaintBrushOptions, so the record type alone would not tell them apart.
  PaintBrushOptions o = PaintBrushOptions::make_default();
  edit(o);
  return ToolOptions{ToolOptions::Variant(std::in_place_index<Index>, std::move(o))};
}

// The groups the tools other than the brushes share take the paint-brush
// defaults.
SurfacePaintKernel default_kernel() {
  // A full set of defaults is made and all but one group thrown away, so a change to the
  // paint-brush defaults reaches these tools too. The explicit move is needed because a member of
  // a local is not moved implicitly on return.
  PaintBrushOptions d = PaintBrushOptions::make_default();
  return std::move(d.surface_paint_kernel);
}
SurfaceInfluenceProvider default_influence() {
  PaintBrushOptions d = PaintBrushOptions::make_default();
  return std::move(d.surface_influence_provider);
}
BrushFalloff default_falloff() {
  PaintBrushOptions d = PaintBrushOptions::make_default();
  return std::move(d.brush_falloff);
}

// Picks the alternative by the record's type, which suits the tools that have a record of their
// own; brushes and erasers go through `paint_brush`.
template <class Record>
ToolOptions of(Record record) {
  return ToolOptions{ToolOptions::Variant(std::move(record))};
}

// Shared by the clip and selection tools so both start alike. The point count and star radius are
// filled in although Lasso is chosen, so a later change of kind finds 5 and 0.5.
ViewportShapeState default_shape() {
  ViewportShapeState s;
  s.shape.overwrite(ViewportShapeKind::Lasso);
  s.point_count.overwrite(5);
  s.star_inner_radius.overwrite(0.5f);
  return s;
}

// `build` is a plain function pointer, so the lambdas in the table must not capture anything.
struct Entry {
  std::string_view key;
  ToolOptions (*build)();
};

// The position of an entry decides its place in the preset list, and its key doubles as the
// fallback name.
const Entry kPresets[] = {
    {"preset.lineart",
     [] {
       return paint_brush<0>([](PaintBrushOptions& o) {
         o.pointer_stabilizer.enabled.overwrite(true);
         o.pointer_stabilizer.average_samples.overwrite(4);
         // Pressure drives the width while the flow stays full, so a light touch gives a thin line
         // and not a faint one.
         o.brush_input_dynamics.radius.overwrite(kLinear);
         o.brush_input_dynamics.flow.overwrite(kFullFlow);
       });
     }},
    {"preset.pencil",
     [] {
       return paint_brush<0>([](PaintBrushOptions& o) {
         o.pointer_stabilizer.enabled.overwrite(true);
         o.pointer_stabilizer.average_samples.overwrite(2);
         o.brush_falloff.shape.overwrite(FalloffShape::Power);
         // Dithering makes the curve value a chance: with the Power shape, a falloff value of 0.5
         // gives 0.25, so about a quarter of the texels there are painted.
         o.brush_falloff.effect.overwrite(FalloffEffect::Dithered);
         o.brush_input_dynamics.radius.overwrite(kLinear);
         o.brush_input_dynamics.flow.overwrite(kFullFlow);
       });
     }},
    {"preset.soft",
     [] {
       return paint_brush<0>([](PaintBrushOptions& o) {
         o.brush_falloff.hardness.overwrite(0.0f);
         // The reverse of the pencil's curves: the size holds and pressure governs the flow.
         o.brush_input_dynamics.radius.overwrite(kFullFlow);
         o.brush_input_dynamics.flow.overwrite(kLinear);
       });
     }},
    {"preset.hard",
     [] { return paint_brush<0>([](PaintBrushOptions& o) { o.brush_input_dynamics.flow.overwrite(kLinear); }); }},
    {"preset.square",
     [] {
       return paint_brush<0>([](PaintBrushOptions& o) {
         // Below 0.99 the kernel takes its rounded-square path. With 0.2, the inner 80 percent of
         // the half-side is flat and the falloff runs over the outer fifth.
         o.brush_falloff.roundness.overwrite(0.2f);
         o.brush_input_dynamics.flow.overwrite(kLinear);
       });
     }},
    {"preset.airbrush",
     [] {
       return paint_brush<0>([](PaintBrushOptions& o) {
         o.brush_falloff.hardness.overwrite(0.0f);
         // The steepest of the curves: a falloff value of 0.5 gives 0.5^4 = 0.0625, so with
         // dithering about one texel in sixteen is hit there, leaving a dense core and a sparse
         // rim.
         o.brush_falloff.shape.overwrite(FalloffShape::SharpPower);
         o.brush_falloff.effect.overwrite(FalloffEffect::Dithered);
         o.brush_input_dynamics.radius.overwrite(kFullFlow);
         o.brush_input_dynamics.flow.overwrite(kLinear);
       });
     }},
    {"preset.wet",
     [] {
       return paint_brush<0>([](PaintBrushOptions& o) {
         o.wet_paint.enabled.overwrite(true);
         o.wet_paint.mix.overwrite(0.7f);
         o.brush_input_dynamics.flow.overwrite(kLinear);
       });
     }},
    {"preset.blend",
     [] {
       return paint_brush<0>([](PaintBrushOptions& o) {
         o.wet_paint.enabled.overwrite(true);
         o.wet_paint.mix.overwrite(1.0f);
         // All values are 0.5, so the flow stays at one half whatever the pressure.
         o.brush_input_dynamics.flow.overwrite(PressureCurve{{0.33f, 0.5f}, {0.66f, 0.5f}, 0.5f, 0.5f});
       });
     }},
    {"preset.noise_blend",
     [] {
       return paint_brush<0>([](PaintBrushOptions& o) {
         o.wet_paint.enabled.overwrite(true);
         o.wet_paint.mix.overwrite(1.0f);
         // The inner quarter of the distance keeps full weight. At 0.625 the falloff value is 1 -
         // 0.375 / 0.75 = 0.5, which SharpPower lowers to 0.0625.
         o.brush_falloff.hardness.overwrite(0.25f);
         o.brush_falloff.shape.overwrite(FalloffShape::SharpPower);
         o.brush_falloff.effect.overwrite(FalloffEffect::Dithered);
         // A straight rise from 0.3 to 0.8: the inner values are 0.3 + 0.33 x 0.5 = 0.465 and 0.3
         // + 0.66 x 0.5 = 0.63. Even the lightest touch therefore keeps some flow.
         o.brush_input_dynamics.flow.overwrite(PressureCurve{{0.33f, 0.465f}, {0.66f, 0.63f}, 0.3f, 0.8f});
       });
     }},
    {"preset.soft_eraser",
     [] {
       return paint_brush<1>([](PaintBrushOptions& o) {
         // The Erase operation has to be set here as well: alternative 1 only selects the eraser
         // slot, while the record still starts from the paint-brush defaults.
         o.surface_paint_kernel.surface_operation.overwrite(SurfaceOperation::Erase);
         o.brush_falloff.hardness.overwrite(0.0f);
       });
     }},
    {"preset.hard_eraser",
     [] {
       return paint_brush<1>([](PaintBrushOptions& o) {
         o.surface_paint_kernel.surface_operation.overwrite(SurfaceOperation::Erase);
       });
     }},
    {"preset.blur",
     [] {
       // One set of defaults is taken apart group by group; each group is moved out once and not
       // read again.
       PaintBrushOptions d = PaintBrushOptions::make_default();
       SmoothBrushOptions o;
       o.smooth_radius_px.overwrite(5);
       o.brush_falloff = std::move(d.brush_falloff);
       // Must follow the move of the whole falloff group, which would otherwise put the default
       // hardness back.
       o.brush_falloff.hardness.overwrite(0.0f);
       o.brush_input_dynamics = std::move(d.brush_input_dynamics);
       o.brush_stroke_sampler = std::move(d.brush_stroke_sampler);
       o.pointer_stabilizer = std::move(d.pointer_stabilizer);
       o.brush_tip = std::move(d.brush_tip);
       o.surface_influence_provider = std::move(d.surface_influence_provider);
       return of(std::move(o));
     }},
    {"preset.smudge",
     [] {
       PaintBrushOptions d = PaintBrushOptions::make_default();
       SmudgeBrushOptions o;
       o.brush_falloff = std::move(d.brush_falloff);
       o.brush_falloff.hardness.overwrite(0.0f);
       o.brush_input_dynamics = std::move(d.brush_input_dynamics);
       o.brush_stroke_sampler = std::move(d.brush_stroke_sampler);
       o.pointer_stabilizer = std::move(d.pointer_stabilizer);
       o.brush_tip = std::move(d.brush_tip);
       // Unlike the blur preset, this one also takes over the jitter group.
       o.brush_jitter = std::move(d.brush_jitter);
       o.surface_influence_provider = std::move(d.surface_influence_provider);
       return of(std::move(o));
     }},
    {"preset.gradient",
     [] {
       GradientOptions o;
       o.surface_paint_kernel = default_kernel();
       o.surface_influence_provider = default_influence();
       o.gradient_module.shape.overwrite(GradientShape::Linear);
       o.gradient_module.space.overwrite(GradientSpace::Scene);
       // No repetition: 0 keeps the plain ramp (the inspector's field sets
       // 1 to 16 but shows the 0 it is given).
       o.gradient_module.mode.overwrite(GradientRepeatMode::Loop);
       o.gradient_module.repeat.overwrite(0);
       o.gradient_module.hardness.overwrite(0.0f);
       return of(std::move(o));
     }},
    {"preset.clip",
     [] {
       ShapeClipOptions o;
       o.surface_paint_kernel = default_kernel();
       o.surface_influence_provider = default_influence();
       o.viewport_shape = default_shape();
       return of(std::move(o));
     }},
    {"preset.pixel",
     [] {
       PixelPencilOptions o;
       o.grow_pixels.overwrite(0);
       // The field holds a byte and not the enum, hence the cast.
       o.grow_shape.overwrite(static_cast<std::uint8_t>(GrowShape::Square));
       return of(std::move(o));
     }},
    {"preset.sample",
     [] {
       SamplerOptions o;
       o.source.overwrite(static_cast<std::uint8_t>(SamplerSource::ActiveLayer));
       o.average_radius.overwrite(0);
       return of(std::move(o));
     }},
    {"preset.fill",
     [] {
       FillOptions o;
       o.surface_paint_kernel = default_kernel();
       o.surface_influence_provider = default_influence();
       o.element.overwrite(TopologyElement::UvIsland);
       return of(std::move(o));
     }},
    {"preset.filter",
     [] {
       FilterOptions o;
       o.mode.overwrite(0);
       o.surface_influence_provider = default_influence();
       return of(std::move(o));
     }},
    {"preset.stamp",
     [] {
       StampOptions o;
       o.surface_paint_kernel = default_kernel();
       o.surface_influence_provider = default_influence();
       o.brush_falloff = default_falloff();
       // With hardness 1 the falloff value is 1 at every normalised distance below 1 and 0 at the
       // rim, so the edge is sharp with no fading band.
       o.brush_falloff.hardness.overwrite(1.0f);
       return of(std::move(o));
     }},
    {"preset.decal",
     [] {
       DecalOptions o;
       o.orientation_mode.overwrite(0);
       o.surface_paint_kernel = default_kernel();
       o.surface_influence_provider = default_influence();
       o.brush_falloff = default_falloff();
       o.brush_falloff.hardness.overwrite(1.0f);
       return of(std::move(o));
     }},
    {"preset.symmetry", [] { return of(SymmetryOptions{}); }},
    {"preset.visibility",
     [] {
       PartialVisibilityOptions o;
       o.element.overwrite(TopologyElement::UvIsland);
       return of(std::move(o));
     }},
    {"preset.select",
     [] {
       SelectionOptions o;
       o.element.overwrite(TopologyElement::UvIsland);
       o.operation.overwrite(SelectionOperation::Select);
       o.viewport_shape = default_shape();
       return of(std::move(o));
     }},
};

}  // namespace

std::vector<std::shared_ptr<ToolPreset>> build_builtin_presets(const PresetNameLookup& lookup) {
  std::vector<std::shared_ptr<ToolPreset>> presets;
  presets.reserve(std::size(kPresets));
  for (const Entry& entry : kPresets) {
    // Calling an empty std::function throws, so a missing lookup is tested for and treated like a
    // missing translation.
    const std::optional<std::string> name = lookup ? lookup(entry.key) : std::nullopt;
    // The view refers to `name` or to the static key; `name` lives until the end of this pass,
    // long enough for the call.
    presets.push_back(ToolPreset::create(name ? std::string_view(*name) : entry.key, entry.build()));
  }
  return presets;
}

std::vector<std::shared_ptr<ToolPreset>> build_builtin_presets() {
  // Holding the pointer keeps one locale string alive for the whole build, so all names are looked
  // up in the same language.
  const std::shared_ptr<const std::string> locale = application::i18n::current_locale();
  return build_builtin_presets([&locale](std::string_view key) -> std::optional<std::string> {
    // Without a current locale the names are looked up in English.
    const auto text = core::i18n::translate(locale ? *locale : std::string("en"), key);
    if (!text) return std::nullopt;
    return std::string(*text);
  });
}

}  // namespace core::state::tool
