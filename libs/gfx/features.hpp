#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "gfx/flags.hpp"

namespace gfx {

/// Optional device features, named as WebGPU names them (see
/// `feature_name`). Only features the layer implements are listed; more are
/// added as code needs them.
enum class Feature : std::uint32_t {
  ShaderF16 = 1u << 0,          // "shader-f16": 16-bit floats in shaders and storage buffers
  Bgra8UnormStorage = 1u << 1,  // "bgra8unorm-storage": bgra8unorm storage textures
  Float32Filterable = 1u << 2,  // "float32-filterable": linear filtering of 32-bit float textures
};
using Features = Flags<Feature>;
template <>
inline constexpr bool kIsFlagBits<Feature> = true;

/// Every feature, in the order of the enumeration.
std::span<const Feature> all_features();

/// The WebGPU name of a feature ("float32-filterable").
std::string_view feature_name(Feature feature);

/// The set as WebGPU names joined by " | " in enumeration order; "" when empty.
std::string features_to_string(Features features);

/// Resource limits of an adapter or a device, one field per WebGPU limit (the
/// WebGPU name in camel case, "maxTextureDimension2D", is the field name in
/// snake case, `max_texture_dimension_2d`) plus the layer's own further limits
/// at the end. Defaults are WebGPU's default limits.
struct Limits {
  std::uint32_t max_texture_dimension_1d = 8192;
  std::uint32_t max_texture_dimension_2d = 8192;
  std::uint32_t max_texture_dimension_3d = 2048;
  std::uint32_t max_texture_array_layers = 256;
  std::uint32_t max_bind_groups = 4;
  std::uint32_t max_bind_groups_plus_vertex_buffers = 24;
  std::uint32_t max_bindings_per_bind_group = 1000;
  std::uint32_t max_dynamic_uniform_buffers_per_pipeline_layout = 8;
  std::uint32_t max_dynamic_storage_buffers_per_pipeline_layout = 4;
  std::uint32_t max_sampled_textures_per_shader_stage = 16;
  std::uint32_t max_samplers_per_shader_stage = 16;
  std::uint32_t max_storage_buffers_per_shader_stage = 8;
  std::uint32_t max_storage_textures_per_shader_stage = 4;
  std::uint32_t max_uniform_buffers_per_shader_stage = 12;
  std::uint64_t max_uniform_buffer_binding_size = 65536;
  std::uint64_t max_storage_buffer_binding_size = 134217728;
  std::uint32_t min_uniform_buffer_offset_alignment = 256;
  std::uint32_t min_storage_buffer_offset_alignment = 256;
  std::uint32_t max_vertex_buffers = 8;
  std::uint64_t max_buffer_size = 268435456;
  std::uint32_t max_vertex_attributes = 16;
  std::uint32_t max_vertex_buffer_array_stride = 2048;
  std::uint32_t max_inter_stage_shader_variables = 16;
  std::uint32_t max_color_attachments = 8;
  std::uint32_t max_color_attachment_bytes_per_sample = 32;
  std::uint32_t max_compute_workgroup_storage_size = 16384;
  std::uint32_t max_compute_invocations_per_workgroup = 256;
  std::uint32_t max_compute_workgroup_size_x = 256;
  std::uint32_t max_compute_workgroup_size_y = 256;
  std::uint32_t max_compute_workgroup_size_z = 64;
  std::uint32_t max_compute_workgroups_per_dimension = 65535;
  // Further limits of this layer (not WebGPU's).
  std::uint32_t max_push_constant_size = 0;
  std::uint32_t max_non_sampler_bindings = 1000000;

  bool operator==(const Limits&) const = default;
};

/// How a limit compares: a maximum is better when larger, an alignment when
/// smaller.
enum class LimitKind { Maximum, Alignment };

/// One field of `Limits`, for code that treats every limit alike (negotiating
/// requested against supported limits, printing them). `get`/`set` read and
/// write the field widened to 64 bits.
struct LimitField {
  std::string_view name;  // WebGPU name, "maxTextureDimension2D"
  LimitKind kind;
  std::uint64_t (*get)(const Limits&);
  void (*set)(Limits&, std::uint64_t);
};

/// Every field of `Limits`, in declaration order.
std::span<const LimitField> limit_fields();

/// The first limit of `requested` that `supported` cannot meet (a maximum
/// above the supported one, an alignment below it), as the text
/// "Limit 'NAME' value R is better than allowed S"; "" when all are met.
std::string find_unmet_limit(const Limits& requested, const Limits& supported);

/// `requested` brought within `supported`: every maximum the smaller of the
/// two, every alignment the larger.
Limits clamp_limits(const Limits& requested, const Limits& supported);

/// What the adapter can do beyond the baseline that WebGPU guarantees.
struct DownlevelCapabilities {
  bool fragment_writable_storage = false;  // storage buffers writable from fragment shaders
  bool vertex_writable_storage = false;    // ... and from vertex shaders
};

}  // namespace gfx
