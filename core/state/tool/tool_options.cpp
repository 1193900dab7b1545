/*
 * Delivers a property change to the one tool option it is meant for and builds the option records
 * with their starting values. A change enters at `ToolOptions::apply_property_change`, which
 * visits the record held; the record offers it to its groups and options, each group to its own
 * options, until one takes it. The returned bool travels back the same way, and the paint brush
 * record uses it to drop its rendered preview.
 */
#include "core/state/tool/tool_options.hpp"

#include <mutex>

#include "toolkit/widget/property/property_change.hpp"

namespace core::state::tool {

using toolkit::widget::PropertyChange;

namespace {

// One option. The boxed value's type must be exactly the option's: a real
// never takes a whole number, one enumeration never another's byte. Values
// compare with `==`, so a NaN (never equal) always counts as a change.
template <class T>
bool offer(Tracked<T>& option, const PropertyChange& change) {
  return toolkit::widget::receive_property(change, option.stamp(), option.value_mut());
}

// The end of the chain: a single option, recognised by its `Tracked` type. The overload below
// handles groups, so both kinds can stand in one `offer_each` list.
template <class T>
bool apply_option(Tracked<T>& option, const PropertyChange& change) {
  return offer(option, change);
}
// The constraint admits only types that have an `apply_property_change`; an argument that is
// neither an option nor such a group fails to compile.
template <class Group>
  requires requires(Group& g, const PropertyChange& c) { apply_property_change(g, c); }
bool apply_option(Group& group, const PropertyChange& change) {
  return apply_property_change(group, change);
}

// Offers the change to each option or group in turn and stops at the first
// that takes it (stamps are unique).
template <class... Options>
bool offer_each(const PropertyChange& change, Options&... options) {
  // The fold runs left to right and stops at the first true. For `WetPaint`, a change meant for
  // `mix` is declined by `enabled`, taken by `mix` and never offered to `reserved`. With no taker
  // the result is false.
  return (... || apply_option(options, change));
}

// A changed paint-brush option makes the preview stale: it is emptied (the
// buffer's memory may stay) and the next refresh pass renders it again.
void clear_preview(BrushPreview& preview) {
  // Held to the end of the function, so another thread taking this lock never sees the old size
  // beside an emptied pixel buffer.
  std::unique_lock lock(preview.lock);
  preview.pixels.clear();
  preview.width = 0;
  preview.height = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Option groups

bool apply_property_change(SurfacePaintKernel& g, const PropertyChange& c) {
  // These lists are the only link between a group and incoming changes: an option left out of its
  // group's list would never receive one.
  return offer_each(c, g.blend_mode, g.paint_color_source, g.surface_operation, g.triplanar_scale, g.triplanar_fade);
}
bool apply_property_change(BrushFalloff& g, const PropertyChange& c) {
  return offer_each(c, g.hardness, g.roundness, g.shape, g.effect);
}
bool apply_property_change(BrushInputDynamics& g, const PropertyChange& c) { return offer_each(c, g.radius, g.flow); }
bool apply_property_change(BrushStrokeSamplerOptions& g, const PropertyChange& c) {
  return offer_each(c, g.spacing_factor, g.max_samples_per_event);
}
bool apply_property_change(PointerStabilizer& g, const PropertyChange& c) {
  return offer_each(c, g.enabled, g.average_samples, g.rope_length);
}
bool apply_property_change(TracingPattern& g, const PropertyChange& c) {
  return offer_each(c, g.enabled, g.stop_at_endpoints, g.shape, g.direction, g.scale, g.aspect_ratio);
}
bool apply_property_change(WetPaint& g, const PropertyChange& c) { return offer_each(c, g.enabled, g.mix, g.reserved); }
bool apply_property_change(BrushTip& g, const PropertyChange& c) {
  return offer_each(c, g.radius_mode, g.flow_mode, g.custom_radius, g.custom_flow);
}
bool apply_property_change(BrushJitter& g, const PropertyChange& c) {
  return offer_each(c, g.enabled, g.size, g.rotation, g.hue, g.saturation, g.value);
}
// The triplanar options here are separate from those of the same name in `SurfacePaintKernel`; the
// stamp tells them apart, so a record can hold both groups.
bool apply_property_change(SurfaceInfluenceProvider& g, const PropertyChange& c) {
  return offer_each(c, g.front_facing_threshold, g.initial_normal_threshold, g.triplanar_scale, g.triplanar_fade,
                    g.use_front_facing, g.use_initial_coplanar, g.use_initial_island, g.use_initial_normal,
                    g.use_initial_polygon, g.use_selection, g.use_stencil, g.use_triplanar, g.use_initial_element);
}
bool apply_property_change(ViewportShapeState& g, const PropertyChange& c) {
  return offer_each(c, g.shape, g.point_count, g.star_inner_radius);
}
bool apply_property_change(GradientModule& g, const PropertyChange& c) {
  return offer_each(c, g.shape, g.space, g.mode, g.repeat, g.hardness);
}

// ---------------------------------------------------------------------------
// The records

PaintBrushOptions PaintBrushOptions::make_default() {
  // Starts from a default-constructed record and overwrites selected options. Those not named
  // below, such as the whole brush tip and the stroke sampler, keep the value their own type gives
  // them.
  PaintBrushOptions o;
  o.surface_paint_kernel.triplanar_scale.overwrite(1.0f);
  o.surface_paint_kernel.triplanar_fade.overwrite(0.5f);
  o.brush_falloff.roundness.overwrite(1.0f);
  o.brush_falloff.hardness.overwrite(0.8f);
  o.brush_falloff.shape.overwrite(FalloffShape::Smooth);
  o.brush_falloff.effect.overwrite(FalloffEffect::Gradient);
  o.pointer_stabilizer.enabled.overwrite(false);
  o.pointer_stabilizer.average_samples.overwrite(0);
  o.pointer_stabilizer.rope_length.overwrite(0.0f);
  o.tracing_pattern.scale.overwrite(120.0f);
  o.tracing_pattern.aspect_ratio.overwrite(0.5f);
  o.wet_paint.mix.overwrite(0.0f);
  o.wet_paint.reserved.overwrite(0.5f);
  o.brush_jitter.size.overwrite(0.5f);
  o.brush_jitter.rotation.overwrite(0.0f);
  o.brush_jitter.hue.overwrite(0.0f);
  o.brush_jitter.saturation.overwrite(0.0f);
  o.brush_jitter.value.overwrite(0.1f);
  SurfaceInfluenceProvider& influence = o.surface_influence_provider;
  influence.initial_normal_threshold.overwrite(0.5f);
  influence.front_facing_threshold.overwrite(0.0f);
  influence.triplanar_scale.overwrite(1.0f);
  influence.triplanar_fade.overwrite(0.5f);
  // Of the influence switches only selection, triplanar and stencil are set here; the front-facing
  // and `use_initial_*` ones stay as constructed.
  influence.use_selection.overwrite(true);
  influence.use_triplanar.overwrite(true);
  influence.use_stencil.overwrite(true);
  return o;
}

// Finds the position of a kind byte in `kToolKindCodes`. An unknown byte gives the table's size,
// one past the last valid position, so check the result before indexing with it.
std::size_t tool_variant_index(std::uint8_t kind) {
  for (std::size_t i = 0; i < kToolKindCodes.size(); ++i)
    if (kToolKindCodes[i] == kind) return i;
  return kToolKindCodes.size();
}

namespace {

// Turns a run-time index into a compile-time one by trying I = 0, 1, 2 and so on. Index 2 passes
// two mismatches and builds the third alternative.
template <std::size_t I>
ToolOptions options_of_index(std::size_t index) {
  if constexpr (I < std::variant_size_v<ToolOptions::Variant>) {
    if (index != I) return options_of_index<I + 1>(index);
    using Record = std::variant_alternative_t<I, ToolOptions::Variant>;
    // Only this record type has a `make_default`; the others are value-constructed.
    // `in_place_index` names the alternative by position, which works even if two alternatives
    // share a type.
    if constexpr (std::is_same_v<Record, PaintBrushOptions>) {
      return ToolOptions{ToolOptions::Variant(std::in_place_index<I>, PaintBrushOptions::make_default())};
    } else {
      return ToolOptions{ToolOptions::Variant(std::in_place_index<I>)};
    }
  } else {
    // An index past the last alternative ends here and starts over with 0, which matches at once:
    // the result is the first record, never an empty variant.
    return options_of_index<0>(0);
  }
}

}  // namespace

ToolOptions ToolOptions::of_kind(std::uint8_t kind) { return options_of_index<0>(tool_variant_index(kind)); }

// ---------------------------------------------------------------------------
// The record of any tool

namespace {

bool apply_record(PaintBrushOptions& o, const PropertyChange& c) {
  const bool changed =
      offer_each(c, o.surface_paint_kernel, o.brush_falloff, o.brush_input_dynamics, o.brush_stroke_sampler,
                 o.pointer_stabilizer, o.tracing_pattern, o.brush_tip, o.wet_paint, o.brush_jitter,
                 o.surface_influence_provider);
  // Only a change that was taken empties the preview; one meant for something else leaves the
  // rendered picture in place. A record without a preview skips this.
  if (changed && o.preview) clear_preview(*o.preview);
  return changed;
}
// A loose option and whole groups share one list here. Their order does not affect the result,
// since at most one stamp matches.
bool apply_record(SmoothBrushOptions& o, const PropertyChange& c) {
  return offer_each(c, o.smooth_radius_px, o.brush_falloff, o.brush_input_dynamics, o.brush_stroke_sampler,
                    o.pointer_stabilizer, o.brush_tip, o.surface_influence_provider);
}
bool apply_record(SmudgeBrushOptions& o, const PropertyChange& c) {
  return offer_each(c, o.brush_falloff, o.brush_input_dynamics, o.brush_stroke_sampler, o.pointer_stabilizer,
                    o.brush_tip, o.brush_jitter, o.surface_influence_provider);
}
bool apply_record(GradientOptions& o, const PropertyChange& c) {
  return offer_each(c, o.surface_paint_kernel, o.gradient_module, o.surface_influence_provider);
}
bool apply_record(ShapeClipOptions& o, const PropertyChange& c) {
  return offer_each(c, o.surface_paint_kernel, o.viewport_shape, o.surface_influence_provider);
}
bool apply_record(PixelPencilOptions& o, const PropertyChange& c) { return offer_each(c, o.grow_pixels, o.grow_shape); }
bool apply_record(SamplerOptions& o, const PropertyChange& c) { return offer_each(c, o.source, o.average_radius); }
bool apply_record(FilterOptions& o, const PropertyChange& c) {
  return offer_each(c, o.mode, o.surface_influence_provider);
}
bool apply_record(StampOptions& o, const PropertyChange& c) {
  return offer_each(c, o.surface_paint_kernel, o.brush_falloff, o.surface_influence_provider);
}
bool apply_record(DecalOptions& o, const PropertyChange& c) {
  return offer_each(c, o.orientation_mode, o.surface_paint_kernel, o.brush_falloff, o.surface_influence_provider);
}
bool apply_record(SelectionOptions& o, const PropertyChange& c) {
  return offer_each(c, o.element, o.operation, o.viewport_shape);
}
// This record has no options to offer, so it declines each change and the caller sees false.
bool apply_record(SymmetryOptions&, const PropertyChange&) { return false; }
bool apply_record(PartialVisibilityOptions& o, const PropertyChange& c) { return offer_each(c, o.element); }
bool apply_record(FillOptions& o, const PropertyChange& c) {
  return offer_each(c, o.surface_paint_kernel, o.element, o.surface_influence_provider);
}

}  // namespace

AssetSlots* ToolOptions::asset_slots() {
  return std::visit(
      [](auto& record) -> AssetSlots* {
        // Decided at compile time for each record type: one without an `asset_slots` member gives
        // null. The pointer leads into the record itself, so it is good only while this object
        // lives and holds the same alternative.
        if constexpr (requires { record.asset_slots; }) return &record.asset_slots;
        return nullptr;
      },
      tool);
}

// Casting const away is sound because the other overload only takes an address and writes nothing;
// the result is const again for the caller.
const AssetSlots* ToolOptions::asset_slots() const { return const_cast<ToolOptions*>(this)->asset_slots(); }

bool ToolOptions::apply_property_change(const PropertyChange& change) {
  // Only the record currently held is asked. A change stamped for an option of another record
  // finds no match and returns false.
  return std::visit([&change](auto& record) { return apply_record(record, change); }, tool);
}

}  // namespace core::state::tool
