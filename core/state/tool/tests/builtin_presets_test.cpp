/*
 * Checks the list of built-in presets: its order and tool kinds, how names are translated, that
 * presets share no change stamps or previews, and the option values they start with. Each test
 * builds a fresh list through a name lookup passed in as a callback. Presets are addressed by
 * position, so the order checked in the first test is what the indices in the last one rely on.
 */
#include "core/state/tool/builtin_presets.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/i18n/translation.hpp"

namespace core::state::tool {
namespace {

// Adapts the translation table to the lookup the builder expects: an empty result means that the
// key has no text.
std::optional<std::string> english(std::string_view key) {
  const auto text = core::i18n::translate("en", key);
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

TEST(BuiltinPresets, TwentyFourInOrderWithTheirNamesAndTools) {
  struct Row {
    const char* name;
    std::uint8_t kind;
  };
  const Row rows[] = {
      {"Lineart", 0},   {"Pencil", 0}, {"Soft", 0},   {"Hard", 0},    {"Square", 0},     {"Airbrush", 0},
      {"Wet", 0},       {"Blend", 0},  {"Noise Blend", 0}, {"Soft Eraser", 1}, {"Hard Eraser", 1}, {"Blur", 2},
      {"Smudge", 3},    {"Gradient", 4}, {"Clip", 5}, {"Pixel", 6},   {"Sample", 7},     {"Fill", 14},
      {"Filter", 8},    {"Stamp", 9},  {"Decal", 10}, {"Symmetry", 12}, {"Visibility", 13}, {"Select", 11},
  };
  const auto presets = build_builtin_presets(english);
  // The count has to stop the test on a mismatch, because the loop reads the expected rows at the
  // same index.
  ASSERT_EQ(presets.size(), std::size(rows));
  for (std::size_t i = 0; i < presets.size(); ++i) {
    EXPECT_EQ(*presets[i]->name, rows[i].name) << i;
    EXPECT_EQ(presets[i]->kind(), rows[i].kind) << rows[i].name;
  }
}

TEST(BuiltinPresets, ANameWithoutTextIsItsKey) {
  // The return type is spelled out because the two returns, an empty optional and a string result,
  // would otherwise deduce different types.
  const auto presets = build_builtin_presets([](std::string_view key) -> std::optional<std::string> {
    if (key == "preset.square") return std::nullopt;
    return english(key);
  });
  EXPECT_EQ(*presets[4]->name, "preset.square");
  // The preset before the untranslated one still gets its text, so the fallback works name by
  // name.
  EXPECT_EQ(*presets[3]->name, "Hard");
  // Without any lookup the builder must not call it, and names fall back to their keys.
  EXPECT_EQ(*build_builtin_presets(nullptr)[0]->name, "preset.lineart");
}

// Every option stamp of every preset, by the groups each tool carries.
struct Stamps {
  // A list rather than a set, so that repeated stamps survive until the final comparison.
  std::vector<std::uint64_t> all;
  template <class T>
  void add(const Tracked<T>& t) {
    all.push_back(t.stamp());
  }
  void add(const SurfacePaintKernel& g) {
    for (auto s : {g.blend_mode.stamp(), g.paint_color_source.stamp(), g.surface_operation.stamp(),
                   g.triplanar_scale.stamp(), g.triplanar_fade.stamp()})
      all.push_back(s);
  }
  void add(const BrushFalloff& g) {
    for (auto s : {g.hardness.stamp(), g.roundness.stamp(), g.shape.stamp(), g.effect.stamp()}) all.push_back(s);
  }
  void add(const SurfaceInfluenceProvider& g) {
    for (auto s : {g.front_facing_threshold.stamp(), g.initial_normal_threshold.stamp(), g.triplanar_scale.stamp(),
                   g.triplanar_fade.stamp(), g.use_selection.stamp(), g.use_stencil.stamp(),
                   g.use_triplanar.stamp(), g.use_initial_polygon.stamp(), g.use_initial_island.stamp(),
                   g.use_initial_coplanar.stamp(), g.use_initial_normal.stamp(), g.use_front_facing.stamp(),
                   g.use_initial_element.stamp()})
      all.push_back(s);
  }
  // After the three large groups and the two pressure curves, one option stands for each remaining
  // group. That is enough to notice a group copied along with its stamps from another preset.
  void add(const PaintBrushOptions& o) {
    add(o.surface_paint_kernel);
    add(o.brush_falloff);
    add(o.surface_influence_provider);
    add(o.brush_input_dynamics.radius);
    add(o.brush_input_dynamics.flow);
    add(o.brush_stroke_sampler.spacing_factor);
    add(o.pointer_stabilizer.average_samples);
    add(o.tracing_pattern.scale);
    add(o.brush_tip.custom_radius);
    add(o.wet_paint.mix);
    add(o.brush_jitter.value);
  }
};

// Copying a preset's options could carry over stamps or the preview pointer, and two presets would
// then look like one to code that compares them. The test gathers both across the list and looks
// for repeats.
TEST(BuiltinPresets, NoTwoPresetsShareAStampOrAPreview) {
  const auto presets = build_builtin_presets(english);
  Stamps stamps;
  std::set<const BrushPreview*> previews;
  std::size_t brushes = 0;
  for (const auto& preset : presets) {
    const ToolOptions& o = preset->options;
    // The lookup returns null for other option types, so each preset adds stamps through the
    // branch that fits its tool.
    if (const auto* r = o.get_if<PaintBrushOptions>()) {
      stamps.add(*r);
      // The address is what counts here, not the picture: two brushes pointing at one preview
      // would leave the set smaller than the number of brushes.
      previews.insert(r->preview.get());
      ++brushes;
    }
    if (const auto* r = o.get_if<GradientOptions>()) {
      stamps.add(r->surface_paint_kernel);
      stamps.add(r->surface_influence_provider);
      stamps.add(r->gradient_module.repeat);
    }
    if (const auto* r = o.get_if<ShapeClipOptions>()) stamps.add(r->surface_paint_kernel);
    if (const auto* r = o.get_if<FillOptions>()) {
      stamps.add(r->surface_paint_kernel);
      stamps.add(r->element);
    }
    if (const auto* r = o.get_if<StampOptions>()) stamps.add(r->brush_falloff);
    if (const auto* r = o.get_if<DecalOptions>()) stamps.add(r->brush_falloff);
    if (const auto* r = o.get_if<SelectionOptions>()) stamps.add(r->element);
    if (const auto* r = o.get_if<PartialVisibilityOptions>()) stamps.add(r->element);
  }
  // Nine presets of kind 0 and the two erasers of kind 1 use the paint brush options, which makes
  // 11.
  EXPECT_EQ(brushes, 11u);
  EXPECT_EQ(previews.size(), brushes);
  // A set drops repeats, so equal sizes mean that no stamp occurs twice, within a preset or
  // between presets.
  EXPECT_EQ(std::set<std::uint64_t>(stamps.all.begin(), stamps.all.end()).size(), stamps.all.size());
}

TEST(BuiltinPresets, ValuesOfTheTable) {
  const auto presets = build_builtin_presets(english);
  // The result is dereferenced unchecked, so the index must be that of a paint brush preset, 0 to
  // 10 in the order above.
  const auto brush = [&](std::size_t i) -> const PaintBrushOptions& { return *presets[i]->options.get_if<PaintBrushOptions>(); };
  const float third = 1.0f / 3.0f;

  const PaintBrushOptions& lineart = brush(0);
  EXPECT_TRUE(lineart.pointer_stabilizer.enabled.get());
  EXPECT_EQ(lineart.pointer_stabilizer.average_samples.get(), 4);
  // The points lie on the diagonal between 0 and 1, so the radius grows in step with pressure.
  // Comparison is exact, so thirds are computed here and not written as 0.33.
  EXPECT_EQ(lineart.brush_input_dynamics.radius.get(), (PressureCurve{{third, third}, {2.0f / 3.0f, 2.0f / 3.0f}, 0.0f, 1.0f}));
  // Each output is 1, which keeps the flow full at any pressure.
  EXPECT_EQ(lineart.brush_input_dynamics.flow.get(), (PressureCurve{{0.33f, 1.0f}, {0.66f, 1.0f}, 1.0f, 1.0f}));

  // "Hard" keeps the defaults but for its flow curve.
  const PaintBrushOptions& hard = brush(3);
  EXPECT_EQ(hard.brush_falloff.hardness.get(), 0.8f);
  EXPECT_EQ(hard.brush_falloff.shape.get(), FalloffShape::Smooth);
  // The radius runs in a straight line from 0.5 to 1: 0.5 + 0.5 * 0.33 = 0.665 and 0.5 + 0.5 *
  // 0.66 = 0.83.
  EXPECT_EQ(hard.brush_input_dynamics.radius.get(), (PressureCurve{{0.33f, 0.665f}, {0.66f, 0.83f}, 0.5f, 1.0f}));
  EXPECT_EQ(hard.brush_stroke_sampler.spacing_factor.get(), 0.2f);
  EXPECT_EQ(hard.brush_stroke_sampler.max_samples_per_event.get(), 20);
  EXPECT_FALSE(hard.pointer_stabilizer.enabled.get());
  // The sample count is 0 while the stabilizer is off, in contrast to the 4 that the line art
  // preset uses with it on.
  EXPECT_EQ(hard.pointer_stabilizer.average_samples.get(), 0);
  EXPECT_EQ(hard.brush_jitter.size.get(), 0.5f);
  EXPECT_EQ(hard.brush_jitter.value.get(), 0.1f);
  EXPECT_EQ(hard.wet_paint.reserved.get(), 0.5f);
  EXPECT_TRUE(hard.surface_influence_provider.use_selection.get());
  EXPECT_TRUE(hard.surface_influence_provider.use_triplanar.get());
  EXPECT_TRUE(hard.surface_influence_provider.use_stencil.get());
  EXPECT_EQ(hard.surface_influence_provider.initial_normal_threshold.get(), 0.5f);
  EXPECT_EQ(hard.surface_paint_kernel.triplanar_fade.get(), 0.5f);
  EXPECT_EQ(hard.surface_paint_kernel.surface_operation.get(), SurfaceOperation::Paint);

  // The noise blend combines a sharp curve with dithering, so its soft edge breaks up into grains,
  // and a full wet mix sets it apart as a blending brush.
  const PaintBrushOptions& noise = brush(8);
  EXPECT_EQ(noise.brush_falloff.hardness.get(), 0.25f);
  EXPECT_EQ(noise.brush_falloff.shape.get(), FalloffShape::SharpPower);
  EXPECT_EQ(noise.brush_falloff.effect.get(), FalloffEffect::Dithered);
  EXPECT_EQ(noise.wet_paint.mix.get(), 1.0f);

  // The erasers are paint brushes whose surface operation is switched; between these two the
  // hardness differs, 0 for the soft one and 0.8, as in the hard brush, for the other.
  EXPECT_EQ(brush(9).surface_paint_kernel.surface_operation.get(), SurfaceOperation::Erase);
  EXPECT_EQ(brush(9).brush_falloff.hardness.get(), 0.0f);
  EXPECT_EQ(brush(10).surface_paint_kernel.surface_operation.get(), SurfaceOperation::Erase);
  EXPECT_EQ(brush(10).brush_falloff.hardness.get(), 0.8f);

  // From here on the presets carry option types of their own, so each is fetched by its type and
  // not through the brush helper.
  const SmoothBrushOptions& blur = *presets[11]->options.get_if<SmoothBrushOptions>();
  EXPECT_EQ(blur.smooth_radius_px.get(), 5u);
  EXPECT_EQ(blur.brush_falloff.hardness.get(), 0.0f);
  EXPECT_TRUE(blur.surface_influence_provider.use_stencil.get());

  const GradientOptions& gradient = *presets[13]->options.get_if<GradientOptions>();
  EXPECT_EQ(gradient.gradient_module.repeat.get(), 0u) << "no repetition is kept as 0";
  EXPECT_EQ(gradient.gradient_module.shape.get(), GradientShape::Linear);
  EXPECT_EQ(gradient.gradient_module.space.get(), GradientSpace::Scene);

  const ShapeClipOptions& clip = *presets[14]->options.get_if<ShapeClipOptions>();
  EXPECT_EQ(clip.viewport_shape.point_count.get(), 5u);
  EXPECT_EQ(clip.viewport_shape.star_inner_radius.get(), 0.5f);
  // Fill starts on whole UV islands, so one click covers more than the triangle under the pointer.
  EXPECT_EQ(presets[17]->options.get_if<FillOptions>()->element.get(), TopologyElement::UvIsland);
  // Stamp and decal start at hardness 1, whereas the paint brush default checked above is 0.8.
  EXPECT_EQ(presets[19]->options.get_if<StampOptions>()->brush_falloff.hardness.get(), 1.0f);
  EXPECT_EQ(presets[20]->options.get_if<DecalOptions>()->brush_falloff.hardness.get(), 1.0f);
  // The selection tool has its own copy of the viewport shape options, so its point count is
  // checked apart from that of the clip tool.
  EXPECT_EQ(presets[23]->options.get_if<SelectionOptions>()->viewport_shape.point_count.get(), 5u);
}

}  // namespace
}  // namespace core::state::tool
