/*
 * Checks the feature and limit tables on plain values, then what a real adapter reports and which
 * device requests it accepts or refuses. The table tests need no GPU. The later ones take the
 * instance, adapter and device from the shared fixture and compare against the adapter's own
 * answers, so they hold on different hardware.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "gfx/gfx.hpp"
#include "gpu_fixture.hpp"

namespace gfx {
namespace {

using testing::GpuTest;

// ---------------------------------------------------------------- feature and limit tables (no GPU)

TEST(Features, NamesAreWebGpuNames) {
  EXPECT_EQ(feature_name(Feature::Float32Filterable), "float32-filterable");
  EXPECT_EQ(feature_name(Feature::ShaderF16), "shader-f16");
  EXPECT_EQ(feature_name(Feature::Bgra8UnormStorage), "bgra8unorm-storage");
  EXPECT_EQ(features_to_string({}), "");
  // The operands are given the other way round: the output order is fixed and doesn't follow the
  // order in which the features were combined.
  EXPECT_EQ(features_to_string(Feature::Float32Filterable | Feature::ShaderF16), "shader-f16 | float32-filterable");
}

// Sizes are in bytes: 256 * 1024 * 1024 is 268435456 and 64 * 1024 is 65536. A changed default
// also shifts the expectations in the tests below that start from `Limits{}`.
TEST(Limits, DefaultsAreWebGpuDefaults) {
  Limits limits;
  EXPECT_EQ(limits.max_texture_dimension_2d, 8192u);
  EXPECT_EQ(limits.max_buffer_size, 256u * 1024 * 1024);
  EXPECT_EQ(limits.max_storage_buffer_binding_size, 128u * 1024 * 1024);
  EXPECT_EQ(limits.max_uniform_buffer_binding_size, 64u * 1024);
  EXPECT_EQ(limits.max_compute_workgroups_per_dimension, 65535u);
  EXPECT_EQ(limits.min_uniform_buffer_offset_alignment, 256u);
}

// Looks for each expected name in the table and rules out repeats. A table entry missing from the
// list below doesn't fail the test, so a new limit has to be added to the list by hand.
TEST(Limits, FieldTableCoversEveryWebGpuLimitOnce) {
  std::set<std::string> names;
  for (const LimitField& field : limit_fields()) names.insert(std::string(field.name));
  // A set keeps one copy of each name, so a name listed twice would make it smaller than the
  // table.
  EXPECT_EQ(names.size(), limit_fields().size());
  for (const char* name : {"maxTextureDimension1D", "maxTextureDimension2D", "maxTextureDimension3D",
                           "maxTextureArrayLayers", "maxBindGroups", "maxBindGroupsPlusVertexBuffers",
                           "maxBindingsPerBindGroup", "maxDynamicUniformBuffersPerPipelineLayout",
                           "maxDynamicStorageBuffersPerPipelineLayout", "maxSampledTexturesPerShaderStage",
                           "maxSamplersPerShaderStage", "maxStorageBuffersPerShaderStage",
                           "maxStorageTexturesPerShaderStage", "maxUniformBuffersPerShaderStage",
                           "maxUniformBufferBindingSize", "maxStorageBufferBindingSize",
                           "minUniformBufferOffsetAlignment", "minStorageBufferOffsetAlignment", "maxVertexBuffers",
                           "maxBufferSize", "maxVertexAttributes", "maxVertexBufferArrayStride",
                           "maxInterStageShaderVariables", "maxColorAttachments", "maxColorAttachmentBytesPerSample",
                           "maxComputeWorkgroupStorageSize", "maxComputeInvocationsPerWorkgroup",
                           "maxComputeWorkgroupSizeX", "maxComputeWorkgroupSizeY", "maxComputeWorkgroupSizeZ",
                           "maxComputeWorkgroupsPerDimension"}) {
    EXPECT_TRUE(names.contains(name)) << name;
  }
  // get/set reach the named field.
  Limits limits;
  // Writes through the table and reads the struct member directly, which shows that the entry is
  // wired to the right member.
  for (const LimitField& field : limit_fields()) {
    if (field.name == "maxBufferSize") field.set(limits, 12345);
  }
  EXPECT_EQ(limits.max_buffer_size, 12345u);
}

// Maximums and alignments run in opposite directions: a higher maximum asks for more, and so does
// a lower alignment. The cases go to both sides of the allowed value for each kind.
TEST(Limits, FindUnmetLimit) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to this plain function pointer, so each case can hold its
    // own edit.
    void (*change)(Limits&);
    std::string expected;
  };
  const Case cases[] = {
      {"all met", [](Limits&) {}, ""},
      {"maximum above", [](Limits& l) { l.max_texture_dimension_2d = 8193; },
       "Limit 'maxTextureDimension2D' value 8193 is better than allowed 8192"},
      {"maximum below is fine", [](Limits& l) { l.max_bind_groups = 1; }, ""},
      {"alignment below", [](Limits& l) { l.min_storage_buffer_offset_alignment = 64; },
       "Limit 'minStorageBufferOffsetAlignment' value 64 is better than allowed 256"},
      {"alignment above is fine", [](Limits& l) { l.min_uniform_buffer_offset_alignment = 512; }, ""},
  };
  for (const Case& c : cases) {
    // Starts from the defaults each time, so one case's change can't leak into the next and at
    // most one limit differs from the allowed set.
    Limits requested;
    c.change(requested);
    EXPECT_EQ(find_unmet_limit(requested, Limits{}), c.expected) << c.name;
  }
}

TEST(Limits, ClampTakesSmallerMaximumsAndLargerAlignments) {
  Limits requested;
  Limits supported;
  supported.max_texture_dimension_2d = 4096;           // smaller maximum wins
  requested.max_bind_groups = 2;                       // smaller request stays
  supported.min_uniform_buffer_offset_alignment = 64;  // smaller alignment: request stays
  supported.min_storage_buffer_offset_alignment = 512; // larger alignment wins
  Limits clamped = clamp_limits(requested, supported);
  EXPECT_EQ(clamped.max_texture_dimension_2d, 4096u);
  EXPECT_EQ(clamped.max_bind_groups, 2u);
  // The request keeps its default of 256 because it is larger than the supported 64. An offset
  // aligned to 256 is also aligned to 64.
  EXPECT_EQ(clamped.min_uniform_buffer_offset_alignment, 256u);
  EXPECT_EQ(clamped.min_storage_buffer_offset_alignment, 512u);
  // A limit left alone on both sides must come through unchanged.
  EXPECT_EQ(clamped.max_buffer_size, Limits{}.max_buffer_size);
  // Ties the two functions together: whatever clamping returns must be acceptable to the check.
  EXPECT_EQ(find_unmet_limit(clamped, supported), "");
}

// ---------------------------------------------------------------- adapter and device

using GpuAdapter = GpuTest;

TEST_F(GpuAdapter, ReportsInfoFeaturesAndLimits) {
  const AdapterInfo& info = adapter_.get_info();
  EXPECT_FALSE(info.name.empty());
  EXPECT_FALSE(info.driver.empty());
  EXPECT_EQ(backend_name(info.backend), "Vulkan");
  // llvmpipe is Mesa's software rasteriser, so its device type is known in advance and can be
  // checked exactly. Other drivers skip this block.
  if (info.driver == "llvmpipe") {
    EXPECT_EQ(info.device_type, DeviceType::Cpu);
    EXPECT_EQ(device_type_name(info.device_type), "Cpu");
    EXPECT_TRUE(adapter_.features().contains(Feature::Float32Filterable));
  }
  // Vulkan's own minimums guarantee at least these.
  const Limits& limits = adapter_.limits();
  // Lower than the layer's default of 8192, since an adapter may offer less than the defaults.
  EXPECT_GE(limits.max_texture_dimension_2d, 4096u);
  EXPECT_GE(limits.max_bind_groups, 4u);
  EXPECT_GE(limits.max_uniform_buffer_binding_size, 16384u);
  EXPECT_GE(limits.max_buffer_size, limits.max_uniform_buffer_binding_size);
  EXPECT_GE(limits.max_compute_invocations_per_workgroup, 128u);
  // Shows that a device reports the limits it was requested with, not everything the adapter could
  // do.
  EXPECT_EQ(device_.limits(), testing::limits_within(limits));
  // The device must not report features just because the adapter offers them.
  EXPECT_TRUE(device_.features().is_empty());
}

TEST_F(GpuAdapter, RefusesUnmetLimitsAndMissingFeatures) {
  Limits too_much = adapter_.limits();
  // One above the adapter's own value, with every other limit exactly met, so this is the only
  // limit the message can name.
  too_much.max_texture_dimension_2d += 1;
  auto device = adapter_.request_device({"test::too_much", {}, too_much});
  ASSERT_FALSE(device);
  EXPECT_EQ(device.error().kind, ErrorKind::Unsupported);
  EXPECT_EQ(device.error().message, "Limit 'maxTextureDimension2D' value " +
                                        std::to_string(too_much.max_texture_dimension_2d) +
                                        " is better than allowed " +
                                        std::to_string(adapter_.limits().max_texture_dimension_2d));

  // Requests one missing feature at a time so that the message names just that one. The limits
  // stay within the adapter's, so they can't be the cause of the refusal. On an adapter offering
  // every feature the loop checks nothing.
  for (Feature feature : all_features()) {
    if (adapter_.features().contains(feature)) continue;
    auto refused = adapter_.request_device({"test::feature", feature, testing::limits_within(adapter_.limits())});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "Unsupported features were requested: " + std::string(feature_name(feature)));
  }
}

// Whether a software adapter exists depends on the machine. It must be found when the fixture
// already runs on one; elsewhere a failed request is accepted, but a successful one must still
// return a CPU adapter.
TEST_F(GpuAdapter, FallbackRequestFindsOnlySoftwareAdapters) {
  RequestAdapterOptions options;
  options.force_fallback_adapter = true;
  auto fallback = instance_.request_adapter(options);
  if (adapter_.get_info().device_type == DeviceType::Cpu) {
    ASSERT_TRUE(fallback) << fallback.error().message;
  }
  if (fallback) {
    EXPECT_EQ(fallback->get_info().device_type, DeviceType::Cpu);
  }
}

// Requests everything on offer at once and compares whole sets, so a dropped feature and an extra
// one would both fail.
TEST_F(GpuAdapter, EnablesOfferedFeatures) {
  Features offered = adapter_.features();
  auto device = adapter_.request_device({"test::features", offered, testing::limits_within(adapter_.limits())});
  ASSERT_TRUE(device) << device.error().message;
  EXPECT_EQ(device->first.features(), offered);
}

}  // namespace
}  // namespace gfx
