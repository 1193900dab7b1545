#pragma once

#include <span>
#include <string_view>

#include "toolkit/widget/property/property_binding.hpp"

// The property keys of the tools' options: one function per key returning a
// fixed dotted text, the option group's name, a dot and the field's name
// ("brush_jitter.size"). A property control keeps the function (not the
// text) in its binding and carries it unchanged; the core matches a change
// by the option's stamp, never by this key. Any thread.
namespace ui::partials::keys {

/// Every key, as X(group, field), in the order of the tool option table:
/// the brush modules, then the options of the other tools.
#define QUODA_TOOL_OPTION_KEYS(X) \
  X(brush_falloff, roundness) \
  X(brush_falloff, hardness) \
  X(brush_falloff, effect) \
  X(brush_falloff, shape) \
  X(brush_tip, radius_mode) \
  X(brush_tip, custom_radius) \
  X(brush_tip, flow_mode) \
  X(brush_tip, custom_flow) \
  X(brush_input_dynamics, radius) \
  X(brush_input_dynamics, flow) \
  X(brush_stroke_sampler, spacing_factor) \
  X(brush_stroke_sampler, max_samples_per_event) \
  X(pointer_stabilizer, enabled) \
  X(pointer_stabilizer, average_samples) \
  X(pointer_stabilizer, rope_length) \
  X(brush_jitter, enabled) \
  X(brush_jitter, size) \
  X(brush_jitter, rotation) \
  X(brush_jitter, hue) \
  X(brush_jitter, saturation) \
  X(brush_jitter, value) \
  X(surface_paint_kernel, surface_operation) \
  X(surface_paint_kernel, blend_mode) \
  X(surface_paint_kernel, paint_color_source) \
  X(surface_paint_kernel, triplanar_scale) \
  X(surface_paint_kernel, triplanar_fade) \
  X(surface_influence_provider, use_selection) \
  X(surface_influence_provider, use_front_facing) \
  X(surface_influence_provider, front_facing_threshold) \
  X(surface_influence_provider, use_initial_polygon) \
  X(surface_influence_provider, use_initial_island) \
  X(surface_influence_provider, use_initial_coplanar) \
  X(surface_influence_provider, use_initial_normal) \
  X(surface_influence_provider, initial_normal_threshold) \
  X(surface_influence_provider, use_triplanar) \
  X(surface_influence_provider, triplanar_scale) \
  X(surface_influence_provider, triplanar_fade) \
  X(surface_influence_provider, use_stencil) \
  X(tracing_pattern, enabled) \
  X(tracing_pattern, shape) \
  X(tracing_pattern, direction) \
  X(tracing_pattern, scale) \
  X(tracing_pattern, aspect_ratio) \
  X(tracing_pattern, stop_at_endpoints) \
  X(wet_paint, enabled) \
  X(wet_paint, mix) \
  X(selection_tool, operation) \
  X(mesh_topology, element) \
  X(sampler_tool, source) \
  X(sampler_tool, average_radius) \
  X(viewport_shape, shape) \
  X(viewport_shape, point_count) \
  X(viewport_shape, star_inner_radius) \
  X(smooth_kernel, smooth_radius_px) \
  X(gradient_module, space) \
  X(gradient_module, shape) \
  X(factor_pattern_map, repeat_count) \
  X(factor_pattern_map, repeat_pattern) \
  X(factor_pattern_map, hardness) \
  X(filter_tool, mode) \
  X(decal_anchor_sampler_provider, orientation_mode) \
  X(pixel_pencil_tool, grow_pixels) \
  X(pixel_pencil_tool, grow_shape)

/// `group_field()` returns "group.field".
#define QUODA_DECLARE_TOOL_OPTION_KEY(group, field) std::string_view group##_##field();
QUODA_TOOL_OPTION_KEYS(QUODA_DECLARE_TOOL_OPTION_KEY)
#undef QUODA_DECLARE_TOOL_OPTION_KEY

/// The key of a field that edits no tool option and holds one float (the UV
/// symmetry rotation): "[f32; 1]".
std::string_view single_float();

/// The keys of the tool values every tool shares: "global_tool_state.flow"
/// and "global_tool_state.stencil_opacity".
std::string_view global_tool_state_flow();
std::string_view global_tool_state_stencil_opacity();

/// Every tool option key function, in table order.
std::span<const toolkit::widget::PropertyName> all_tool_option_keys();

}  // namespace ui::partials::keys
