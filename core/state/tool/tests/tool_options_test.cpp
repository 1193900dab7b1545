/*
 * Checks how a tool's option record takes edits from property controls, and how a press turns that
 * record into a tool. An edit is a boxed value plus the stamp of the tracked field it is meant
 * for, so the tests read the stamp from a live record and send a change back with it. The change
 * lands only if the record owns a field with that stamp, the boxed type is the field's own and the
 * value differs; the returned bool tells which. Later tests hand whole records to build_tool and
 * compare the resulting stroke field by field, and the last one checks the asset slots of each
 * kind.
 */
#include "core/state/tool/tool_options.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/state/tool/tool_state.hpp"
#include "toolkit/core/message.hpp"
#include "toolkit/widget/property/property_change.hpp"

namespace core::state::tool {
namespace {

using toolkit::widget::PropertyChange;

// T is deduced from the argument, so the literal's type is the boxed type: 0.25f boxes a float,
// 0.25 a double, and callers cast integers to the exact width they mean.
template <class T>
PropertyChange change_of(std::uint64_t stamp, T value, std::uint8_t phase = 2) {
  return PropertyChange(toolkit::core::box_message<T>(value), stamp, phase);
}

// A preview that holds a rendered picture.
void fill_preview(BrushPreview& preview) {
  // The element count agrees with the 256 x 64 size set below; has_preview looks only at emptiness
  // and the two sizes, so the fill value 7 plays no part.
  preview.pixels.assign(256 * 64, 7);
  preview.width = 256;
  preview.height = 64;
}

// All three parts must be present, so a false result does not prove that all were cleared; the
// first test therefore also checks width and height for 0.
bool has_preview(const BrushPreview& preview) { return !preview.pixels.empty() && preview.width != 0 && preview.height != 0; }

TEST(ToolOptions, AChangedPaintOptionClearsThePreviewOnce) {
  ToolOptions options = ToolOptions::of_kind(0);
  // A reference into the record, so edits applied through options show up here. The pointer is
  // dereferenced unchecked, which needs kind 0 to hold PaintBrushOptions.
  PaintBrushOptions& brush = *options.get_if<PaintBrushOptions>();
  brush.brush_falloff.hardness.overwrite(1.0f);
  fill_preview(*brush.preview);
  const std::uint64_t stamp = brush.brush_falloff.hardness.stamp();

  EXPECT_TRUE(options.apply_property_change(change_of(stamp, 0.5f)));
  EXPECT_EQ(brush.brush_falloff.hardness.get(), 0.5f);
  EXPECT_EQ(brush.brush_falloff.hardness.stamp(), stamp) << "the control's stamp keeps matching";
  EXPECT_FALSE(has_preview(*brush.preview));
  EXPECT_EQ(brush.preview->width, 0u);
  EXPECT_EQ(brush.preview->height, 0u);

  // The accepted change emptied the preview, so it is filled again; otherwise the last check could
  // not tell a kept preview from one cleared earlier.
  fill_preview(*brush.preview);
  EXPECT_FALSE(options.apply_property_change(change_of(stamp, 0.5f))) << "the same value changes nothing";
  EXPECT_TRUE(has_preview(*brush.preview)) << "and keeps the preview";
}

TEST(ToolOptions, StaleStampsAndWrongTypesChangeNothing) {
  ToolOptions options = ToolOptions::of_kind(0);
  PaintBrushOptions& brush = *options.get_if<PaintBrushOptions>();
  fill_preview(*brush.preview);
  const std::uint64_t hardness = brush.brush_falloff.hardness.stamp();
  const std::uint64_t shape = brush.brush_falloff.shape.stamp();
  const Tracked<float> elsewhere{0.3f};  // a value that is no option of this tool
  const ToolOptions replaced = ToolOptions::of_kind(0);  // a control built from another record
  // Same kind and same field, but another record: a stamp belongs to one tracked value, not to the
  // field's role, so this one must not match in options.
  const std::uint64_t stale = replaced.get_if<PaintBrushOptions>()->brush_falloff.hardness.stamp();

  struct Row {
    std::string name;
    PropertyChange change;
  };
  // The first four rows carry a valid stamp and fail on type alone. The double 0.25 fits a float
  // exactly, so it is refused for its type and not for lost precision.
  Row rows[] = {
      {"a whole number for a real", change_of(hardness, std::int32_t{0})},
      {"a double for a real", change_of(hardness, 0.25)},
      {"another enumeration for a choice", change_of(shape, FalloffEffect::Dithered)},
      {"a plain byte for a choice", change_of(shape, std::uint8_t{3})},
      {"a stamp of no option", change_of(elsewhere.stamp(), 0.25f)},
      {"a stamp of another record", change_of(stale, 0.25f)},
  };
  // One record serves every row, so its fields must still hold their initial 0.8 and Smooth after
  // each refusal; the row name tells which change leaked through.
  for (const Row& row : rows) {
    EXPECT_FALSE(options.apply_property_change(row.change)) << row.name;
    EXPECT_EQ(brush.brush_falloff.hardness.get(), 0.8f) << row.name;
    EXPECT_EQ(brush.brush_falloff.shape.get(), FalloffShape::Smooth) << row.name;
    EXPECT_TRUE(has_preview(*brush.preview)) << row.name;
  }
}

// The counts and sizes the inspector's number fields box as u32 are stored
// as u32; a signed value of the same number is refused.
TEST(ToolOptions, CountFieldsTakeTheU32TheirFieldsSend) {
  struct Row {
    std::string name;
    std::uint8_t kind;
    std::function<Tracked<std::uint32_t>&(ToolOptions&)> field;
  };
  // The return type auto& hands back the field itself; plain auto would return a copy, whose stamp
  // the record does not know. Each kind must hold the struct its lambda asks for, as the pointer
  // is not checked.
  const Row rows[] = {
      {"sampler_tool.average_radius", 7, [](ToolOptions& o) -> auto& { return o.get_if<SamplerOptions>()->average_radius; }},
      {"pixel_pencil_tool.grow_pixels", 6, [](ToolOptions& o) -> auto& { return o.get_if<PixelPencilOptions>()->grow_pixels; }},
      {"viewport_shape.point_count of the clip", 5,
       [](ToolOptions& o) -> auto& { return o.get_if<ShapeClipOptions>()->viewport_shape.point_count; }},
      {"viewport_shape.point_count of the selection", 11,
       [](ToolOptions& o) -> auto& { return o.get_if<SelectionOptions>()->viewport_shape.point_count; }},
      {"smooth_kernel.smooth_radius_px", 2, [](ToolOptions& o) -> auto& { return o.get_if<SmoothBrushOptions>()->smooth_radius_px; }},
      {"factor_pattern_map.repeat_count", 4, [](ToolOptions& o) -> auto& { return o.get_if<GradientOptions>()->gradient_module.repeat; }},
  };
  for (const Row& row : rows) {
    ToolOptions options = ToolOptions::of_kind(row.kind);
    Tracked<std::uint32_t>& field = row.field(options);
    // The signed 9 goes first, while the field still holds its default. That default must not be
    // 9, or the unsigned change after it would count as the same value and return false.
    EXPECT_FALSE(options.apply_property_change(change_of(field.stamp(), std::int32_t{9}))) << row.name;
    EXPECT_TRUE(options.apply_property_change(change_of(field.stamp(), std::uint32_t{9}))) << row.name;
    EXPECT_EQ(field.get(), 9u) << row.name;
  }
}

TEST(ToolOptions, ANanIsAlwaysApplied) {
  ToolOptions options = ToolOptions::of_kind(9);  // the stamp
  Tracked<float>& hardness = options.get_if<StampOptions>()->brush_falloff.hardness;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(options.apply_property_change(change_of(hardness.stamp(), nan)));
  EXPECT_TRUE(std::isnan(hardness.get()));
  // NaN compares unequal to itself, so a second NaN still counts as a change, unlike the repeated
  // 0.5 of the first test.
  EXPECT_TRUE(options.apply_property_change(change_of(hardness.stamp(), nan))) << "NaN over NaN";
  EXPECT_TRUE(options.apply_property_change(change_of(hardness.stamp(), 0.5f)));
  EXPECT_EQ(hardness.get(), 0.5f);
}

TEST(ToolOptions, ACurveIsReplacedWholeWhenAnyFloatDiffers) {
  ToolOptions options = ToolOptions::of_kind(1);  // the eraser
  Tracked<PressureCurve>& radius = options.get_if<PaintBrushOptions>()->brush_input_dynamics.radius;
  // A copy of the stored curve: sent back unedited it equals the field in every float and changes
  // nothing.
  PressureCurve edited = radius.get();
  EXPECT_FALSE(options.apply_property_change(change_of(radius.stamp(), edited)));
  edited.c2.x = 0.7f;  // only a handle's x, which shapes no value
  EXPECT_TRUE(options.apply_property_change(change_of(radius.stamp(), edited)));
  EXPECT_EQ(radius.get(), edited);
}

TEST(ToolOptions, EachToolTakesItsOwnGroupsOnly) {
  // The smudge brush has jitter and no preview to clear.
  ToolOptions smudge = ToolOptions::of_kind(3);
  Tracked<float>& size = smudge.get_if<SmudgeBrushOptions>()->brush_jitter.size;
  EXPECT_TRUE(smudge.apply_property_change(change_of(size.stamp(), 0.9f)));
  EXPECT_EQ(size.get(), 0.9f);

  // The symmetry origin takes nothing.
  ToolOptions symmetry = ToolOptions::of_kind(12);
  // The stamp comes from the smudge record, which is still alive, so the check below also shows
  // that the refused change did not reach that record's field.
  EXPECT_FALSE(symmetry.apply_property_change(change_of(size.stamp(), 0.1f)));
  EXPECT_EQ(size.get(), 0.9f);

  // Fill, selection and partial visibility share the element's type.
  for (const std::uint8_t kind : {11, 13, 14}) {
    ToolOptions options = ToolOptions::of_kind(kind);
    // Stays null unless one of the three option types matches the kind; the assertion then stops
    // the test before the pointer is used.
    Tracked<TopologyElement>* element = nullptr;
    if (auto* o = options.get_if<SelectionOptions>()) element = &o->element;
    if (auto* o = options.get_if<PartialVisibilityOptions>()) element = &o->element;
    if (auto* o = options.get_if<FillOptions>()) element = &o->element;
    ASSERT_NE(element, nullptr) << int(kind);
    // Returns true only if SingleTriangle is not already the default of the kind. The kind is cast
    // to int for the message because a std::uint8_t prints as a character.
    EXPECT_TRUE(options.apply_property_change(change_of(element->stamp(), TopologyElement::SingleTriangle))) << int(kind);
    EXPECT_EQ(element->get(), TopologyElement::SingleTriangle) << int(kind);
  }
}

// A press copies every group of the preset into the tool and its stroke.
TEST(ToolOptions, BuildToolCopiesEveryGroup) {
  ToolOptions options = ToolOptions::of_kind(0);
  PaintBrushOptions& o = *options.get_if<PaintBrushOptions>();
  // A fresh record of this kind holds 0.8, so a stroke built from defaults instead of this record
  // would fail the check for 0.3.
  o.brush_falloff.hardness.overwrite(0.3f);
  o.brush_input_dynamics.flow.overwrite(PressureCurve{{0.1f, 0.2f}, {0.3f, 0.4f}, 0.5f, 0.6f});
  o.brush_stroke_sampler.spacing_factor.overwrite(1.5f);
  o.brush_stroke_sampler.max_samples_per_event.overwrite(3);
  o.pointer_stabilizer.enabled.overwrite(true);
  o.pointer_stabilizer.average_samples.overwrite(4);
  o.tracing_pattern.enabled.overwrite(true);
  o.tracing_pattern.scale.overwrite(64.0f);
  // The custom mode is what makes custom_radius arrive as the stroke's radius_override; the flow
  // mode is left alone, so flow_override must stay empty.
  o.brush_tip.radius_mode.overwrite(TipMode::Custom);
  o.brush_tip.custom_radius.overwrite(2.5f);
  o.wet_paint.mix.overwrite(0.4f);
  o.brush_jitter.enabled.overwrite(true);
  o.surface_paint_kernel.blend_mode.overwrite(mathlib::color::BlendMode::Multiply);
  o.surface_influence_provider.use_initial_island.overwrite(true);

  const Tool tool = build_tool(options);
  // Must come before std::get<0>, which throws if the variant holds another tool.
  ASSERT_EQ(tool.index(), 0u);
  const PaintBrushStroke& s = std::get<0>(tool).stroke;
  EXPECT_EQ(s.falloff.hardness.get(), 0.3f);
  EXPECT_EQ(s.flow_curve, o.brush_input_dynamics.flow.get());
  EXPECT_EQ(s.radius_curve, o.brush_input_dynamics.radius.get());
  // The two sampler settings change names on the way: spacing_factor becomes query.spacing and
  // max_samples_per_event becomes query.max_dabs.
  EXPECT_EQ(s.query.spacing, 1.5f);
  EXPECT_EQ(s.query.max_dabs, 3);
  EXPECT_TRUE(s.stabilizer.enabled.get());
  EXPECT_EQ(s.stabilizer.average_samples.get(), 4);
  EXPECT_TRUE(s.pattern.enabled.get());
  EXPECT_EQ(s.pattern.scale.get(), 64.0f);
  EXPECT_EQ(s.radius_override, std::optional<float>(2.5f));
  EXPECT_EQ(s.flow_override, std::nullopt) << "the flow stays global";
  EXPECT_EQ(s.wet_paint.mix.get(), 0.4f);
  EXPECT_TRUE(s.jitter.enabled.get());
  EXPECT_EQ(s.kernel.blend_mode.get(), mathlib::color::BlendMode::Multiply);
  EXPECT_TRUE(s.target_filter.use_initial_island.get());
  EXPECT_NE(s.falloff.hardness.stamp(), o.brush_falloff.hardness.stamp()) << "copies take fresh stamps";

  ToolOptions smudge_options = ToolOptions::of_kind(3);
  SmudgeBrushOptions& m = *smudge_options.get_if<SmudgeBrushOptions>();
  m.brush_falloff.roundness.overwrite(0.4f);
  m.brush_tip.flow_mode.overwrite(TipMode::Custom);
  m.brush_tip.custom_flow.overwrite(0.25f);
  m.brush_jitter.hue.overwrite(0.2f);
  m.surface_influence_provider.use_stencil.overwrite(true);
  const Tool smudge = build_tool(smudge_options);
  // The smudge tool keeps jitter and influence beside its stroke, while the paint stroke carries
  // them inside, the latter as target_filter.
  const SmudgeBrushTool& t = std::get<SmudgeBrushTool>(smudge);
  EXPECT_EQ(t.stroke.falloff.roundness.get(), 0.4f);
  EXPECT_EQ(t.stroke.flow_override, std::optional<float>(0.25f));
  EXPECT_EQ(t.jitter.hue.get(), 0.2f);
  EXPECT_TRUE(t.influence.use_stencil.get());

  ToolOptions stamp_options = ToolOptions::of_kind(9);
  stamp_options.get_if<StampOptions>()->brush_falloff.hardness.overwrite(0.9f);
  // The stamp tool holds its falloff directly, with no stroke in between.
  EXPECT_EQ(std::get<StampTool>(build_tool(stamp_options)).falloff.hardness.get(), 0.9f);
}

}  // namespace
}  // namespace core::state::tool

namespace core::state::tool {
namespace {

// The slots each tool holds, as the asset usage menu lists them; a copy of
// the options (a press's snapshot) keeps what the slots name. Whether a tool
// lays its stencil over the viewport is the viewport's question.
TEST(ToolOptions, AssetSlotsByTool) {
  using K = AssetSlotKind;
  const asset::AssetEntry image{model::SharedText("a.png"), 42, asset::AssetKind::Grayscale};
  struct Case {
    std::uint8_t kind;
    std::vector<K> listed;
  };
  const std::vector<K> four = {K::StencilInfluence, K::TriplanarInfluence, K::ColorImage, K::BrushAlpha};
  const std::vector<K> two = {K::StencilInfluence, K::TriplanarInfluence};
  const std::vector<K> three = {K::StencilInfluence, K::TriplanarInfluence, K::ColorImage};
  // An empty list means that asset_slots() returns null for the kind, not that it returns a set
  // without entries.
  const Case cases[] = {
      {0, four}, {1, four}, {2, four}, {3, four},  {4, two},  {5, two},  {6, {}},     {7, {}},
      {8, two},  {9, four}, {10, four}, {11, {}}, {12, {}}, {13, {}}, {14, three},
  };
  for (const Case& c : cases) {
    ToolOptions options = ToolOptions::of_kind(c.kind);
    AssetSlots* slots = options.asset_slots();
    ASSERT_EQ(slots != nullptr, !c.listed.empty()) << int(c.kind);
    if (!slots) continue;
    // Compared as vectors, so the order of the kinds counts as well as their presence.
    EXPECT_EQ(std::vector<K>(slots->kinds().begin(), slots->kinds().end()), c.listed) << int(c.kind);
    // StencilInfluence is in all three non-empty lists, so this slot exists for each kind that
    // gets here. It is set before the copy is made, and the copy must still name entry 42.
    slots->set(K::StencilInfluence, AssetSlot::of(image));
    const ToolOptions copy = options;
    EXPECT_EQ(copy.asset_slots()->get(K::StencilInfluence)->entry.id, 42u);
  }
}

}  // namespace
}  // namespace core::state::tool
