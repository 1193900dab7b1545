/*
 * Turns features and limits into data that loops can walk, so that no caller has to spell out
 * single fields. One constant array lists the features and drives their text form; a second array
 * describes each member of Limits by name, direction of comparison and a pair of accessor
 * functions. Checking and clamping both run over that second array, reading two Limits values
 * widened to 64 bits and choosing the comparison from the field's kind. The arrays are constant
 * and the functions keep no state, so calls may come in any order.
 */
#include "gfx/features.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace gfx {

namespace {

// The order here is the order of the names in features_to_string. An enumerator left out of this
// array would be absent from that text and from all_features.
constexpr std::array kAllFeatures = {Feature::ShaderF16, Feature::Bgra8UnormStorage, Feature::Float32Filterable};

// The member pointer is a template argument, not a captured value, so each instantiation is an
// ordinary function whose address fits the plain function pointer in LimitField.
template <auto Member>
std::uint64_t get_field(const Limits& limits) {
  return limits.*Member;
}

template <auto Member>
void set_field(Limits& limits, std::uint64_t value) {
  using T = std::remove_reference_t<decltype(limits.*Member)>;
  // Narrows back to the member's own type, 32 bits for most fields, so the value must fit.
  // clamp_limits keeps to this because it passes one of two values read from the same member.
  limits.*Member = static_cast<T>(value);
}

#define QUODA_GFX_LIMIT(kind, name, member) \
  LimitField { name, LimitKind::kind, &get_field<&Limits::member>, &set_field<&Limits::member> }

// A member of Limits without a row here would be neither checked by find_unmet_limit nor clamped
// by clamp_limits. The row order also decides which unmet limit is reported first.
const std::array kLimitFields = {
    QUODA_GFX_LIMIT(Maximum, "maxTextureDimension1D", max_texture_dimension_1d),
    QUODA_GFX_LIMIT(Maximum, "maxTextureDimension2D", max_texture_dimension_2d),
    QUODA_GFX_LIMIT(Maximum, "maxTextureDimension3D", max_texture_dimension_3d),
    QUODA_GFX_LIMIT(Maximum, "maxTextureArrayLayers", max_texture_array_layers),
    QUODA_GFX_LIMIT(Maximum, "maxBindGroups", max_bind_groups),
    QUODA_GFX_LIMIT(Maximum, "maxBindGroupsPlusVertexBuffers", max_bind_groups_plus_vertex_buffers),
    QUODA_GFX_LIMIT(Maximum, "maxBindingsPerBindGroup", max_bindings_per_bind_group),
    QUODA_GFX_LIMIT(Maximum, "maxDynamicUniformBuffersPerPipelineLayout",
                    max_dynamic_uniform_buffers_per_pipeline_layout),
    QUODA_GFX_LIMIT(Maximum, "maxDynamicStorageBuffersPerPipelineLayout",
                    max_dynamic_storage_buffers_per_pipeline_layout),
    QUODA_GFX_LIMIT(Maximum, "maxSampledTexturesPerShaderStage", max_sampled_textures_per_shader_stage),
    QUODA_GFX_LIMIT(Maximum, "maxSamplersPerShaderStage", max_samplers_per_shader_stage),
    QUODA_GFX_LIMIT(Maximum, "maxStorageBuffersPerShaderStage", max_storage_buffers_per_shader_stage),
    QUODA_GFX_LIMIT(Maximum, "maxStorageTexturesPerShaderStage", max_storage_textures_per_shader_stage),
    QUODA_GFX_LIMIT(Maximum, "maxUniformBuffersPerShaderStage", max_uniform_buffers_per_shader_stage),
    QUODA_GFX_LIMIT(Maximum, "maxUniformBufferBindingSize", max_uniform_buffer_binding_size),
    QUODA_GFX_LIMIT(Maximum, "maxStorageBufferBindingSize", max_storage_buffer_binding_size),
    QUODA_GFX_LIMIT(Alignment, "minUniformBufferOffsetAlignment", min_uniform_buffer_offset_alignment),
    QUODA_GFX_LIMIT(Alignment, "minStorageBufferOffsetAlignment", min_storage_buffer_offset_alignment),
    QUODA_GFX_LIMIT(Maximum, "maxVertexBuffers", max_vertex_buffers),
    QUODA_GFX_LIMIT(Maximum, "maxBufferSize", max_buffer_size),
    QUODA_GFX_LIMIT(Maximum, "maxVertexAttributes", max_vertex_attributes),
    QUODA_GFX_LIMIT(Maximum, "maxVertexBufferArrayStride", max_vertex_buffer_array_stride),
    QUODA_GFX_LIMIT(Maximum, "maxInterStageShaderVariables", max_inter_stage_shader_variables),
    QUODA_GFX_LIMIT(Maximum, "maxColorAttachments", max_color_attachments),
    QUODA_GFX_LIMIT(Maximum, "maxColorAttachmentBytesPerSample", max_color_attachment_bytes_per_sample),
    QUODA_GFX_LIMIT(Maximum, "maxComputeWorkgroupStorageSize", max_compute_workgroup_storage_size),
    QUODA_GFX_LIMIT(Maximum, "maxComputeInvocationsPerWorkgroup", max_compute_invocations_per_workgroup),
    QUODA_GFX_LIMIT(Maximum, "maxComputeWorkgroupSizeX", max_compute_workgroup_size_x),
    QUODA_GFX_LIMIT(Maximum, "maxComputeWorkgroupSizeY", max_compute_workgroup_size_y),
    QUODA_GFX_LIMIT(Maximum, "maxComputeWorkgroupSizeZ", max_compute_workgroup_size_z),
    QUODA_GFX_LIMIT(Maximum, "maxComputeWorkgroupsPerDimension", max_compute_workgroups_per_dimension),
    QUODA_GFX_LIMIT(Maximum, "maxPushConstantSize", max_push_constant_size),
    QUODA_GFX_LIMIT(Maximum, "maxNonSamplerBindings", max_non_sampler_bindings),
};

#undef QUODA_GFX_LIMIT

}  // namespace

std::span<const Feature> all_features() { return kAllFeatures; }

std::string_view feature_name(Feature feature) {
  switch (feature) {
    case Feature::ShaderF16: return "shader-f16";
    case Feature::Bgra8UnormStorage: return "bgra8unorm-storage";
    case Feature::Float32Filterable: return "float32-filterable";
  }
  // Reached for a value that is no single enumerator, such as two bits combined.
  return "unknown";
}

std::string features_to_string(Features features) {
  std::string text;
  for (Feature feature : kAllFeatures) {
    if (!features.contains(feature)) continue;
    if (!text.empty()) text += " | ";
    text += feature_name(feature);
  }
  return text;
}

std::span<const LimitField> limit_fields() { return kLimitFields; }

std::string find_unmet_limit(const Limits& requested, const Limits& supported) {
  for (const LimitField& field : kLimitFields) {
    std::uint64_t want = field.get(requested);
    std::uint64_t have = field.get(supported);
    // Equal values pass for both kinds. A requested maximum of 16384 against 8192 is unmet; a
    // requested alignment of 64 against 256 is unmet too, since the smaller alignment is the
    // stricter demand.
    bool unmet = field.kind == LimitKind::Maximum ? want > have : want < have;
    if (unmet) return fmt::format("Limit '{}' value {} is better than allowed {}", field.name, want, have);
  }
  return {};
}

Limits clamp_limits(const Limits& requested, const Limits& supported) {
  // Starting from a copy means each field has a value before the loop overwrites it.
  Limits limits = requested;
  for (const LimitField& field : kLimitFields) {
    std::uint64_t want = field.get(requested);
    std::uint64_t have = field.get(supported);
    // With 16384 wanted and 8192 supported, a maximum becomes 8192; with 64 wanted and 256
    // supported, an alignment becomes 256. The result therefore passes find_unmet_limit against
    // the same supported limits.
    field.set(limits, field.kind == LimitKind::Maximum ? std::min(want, have) : std::max(want, have));
  }
  return limits;
}

}  // namespace gfx
