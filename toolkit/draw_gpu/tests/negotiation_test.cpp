/*
 * Checks how a device request is worked out from an adapter's description, without needing a GPU.
 * The negotiation tests give negotiate_device a made-up adapter and a record of wanted features
 * and limits, then look at the report, features and limits it returns, or at its error text.
 * Further tests cover the choice of a surface format, its linear counterpart and the names given
 * to surface errors.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpu/main_gpu_features.hpp"
#include "toolkit/draw_gpu/gpu_context.hpp"
#include "toolkit/draw_gpu/shape_renderer.hpp"

namespace toolkit::draw_gpu {
namespace {

// Each limit set here lies on a chosen side of the requested value, so the limits test can tell
// which of the two was taken. Limits not set keep their defaults.
AdapterDescription fake_adapter(gfx::Features features) {
  AdapterDescription a;
  a.info.name = "Fake GPU 9000";
  a.info.device_type = gfx::DeviceType::DiscreteGpu;
  a.info.driver = "fakedrv";
  a.info.backend = gfx::Backend::Vulkan;
  a.features = features;
  a.limits = gfx::Limits{};
  // 3145733 bytes: the odd 5 shows that the exact size is passed on, while the report gives whole
  // MiB.
  a.limits.max_buffer_size = 3u * 1048576u + 5;       // 3 MiB and a little
  a.limits.max_storage_buffer_binding_size = 1u << 30;  // above the buffer size: capped
  a.limits.max_texture_dimension_2d = 4096;           // below the request
  a.limits.max_bind_groups = 8;                       // above the request
  a.limits.min_uniform_buffer_offset_alignment = 512; // coarser than requested
  a.limits.min_storage_buffer_offset_alignment = 64;  // finer than requested
  return a;
}

// The cases fix the order of the report: adapter, driver, backend, enabled features, unavailable
// ones, buffer limits. A feature line is left out when it has nothing to list. A requested feature
// that the adapter lacks is reported and the negotiation still succeeds.
TEST(Negotiation, ReportsAndEnablesFeatures) {
  struct Case {
    std::string name;
    gfx::Features adapter;
    gfx::Features required;
    gfx::Features requested;
    std::vector<std::string> report;
    // What the device request must contain: the required features plus those requested ones that
    // the adapter offers.
    gfx::Features enabled;
  };
  const std::string gpu = "GPU: Fake GPU 9000 (DiscreteGpu)";
  // Both sizes read 3 MiB, since the adapter's larger storage binding is cut to its buffer size
  // before reporting.
  const std::string limits = "GPU buffer limits: allocation 3 MiB, storage binding 3 MiB";
  const std::vector<Case> cases = {
      {"nothing asked", {}, {}, {}, {gpu, "Driver: fakedrv", "Backend: Vulkan", limits}, {}},
      {"requested feature offered",
       gfx::Feature::Float32Filterable,
       {},
       gfx::Feature::Float32Filterable,
       {gpu, "Driver: fakedrv", "Backend: Vulkan", "Enabled features: float32-filterable", limits},
       gfx::Feature::Float32Filterable},
      {"requested feature missing",
       gfx::Feature::ShaderF16,
       gfx::Feature::ShaderF16,
       gfx::Feature::Float32Filterable,
       {gpu, "Driver: fakedrv", "Backend: Vulkan", "Enabled features: shader-f16",
        "Unavailable requested features: float32-filterable", limits},
       gfx::Feature::ShaderF16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from the default record and replaces the two feature sets, so the limits are the same
    // in each case.
    gpu::MainGpuFeatures requests = gpu::MainGpuFeatures::default_record();
    requests.required_features = c.required;
    requests.requested_features = c.requested;
    auto request = negotiate_device(fake_adapter(c.adapter), requests);
    ASSERT_TRUE(request) << request.error();
    EXPECT_EQ(request->report, c.report);
    EXPECT_EQ(request->features, c.enabled);
  }
}

TEST(Negotiation, MissingRequiredFeaturesFailWithAdapterDetails) {
  gpu::MainGpuFeatures requests = gpu::MainGpuFeatures::default_record();
  // Both are required but the adapter has just the second, so the error must name shader-f16
  // alone.
  requests.required_features = gfx::Feature::ShaderF16 | gfx::Feature::Float32Filterable;
  auto request = negotiate_device(fake_adapter(gfx::Feature::Float32Filterable), requests);
  ASSERT_FALSE(request);
  // The whole text is compared, blank lines included, so a change of wording or of the adapter
  // details must be made here too.
  EXPECT_EQ(request.error(),
            "Required GPU features not supported.\n\nMissing features: shader-f16\n\n"
            "GPU: Fake GPU 9000 (DiscreteGpu)\nDriver: fakedrv\nBackend: Vulkan");
}

TEST(Negotiation, LimitsTakeSmallerMaximumsLargerAlignmentsAndAdapterBufferSizes) {
  gpu::MainGpuFeatures requests = gpu::MainGpuFeatures::default_record();
  requests.requested_limits.max_buffer_size = 1024;  // ignored: the adapter's value wins
  auto request = negotiate_device(fake_adapter({}), requests);
  ASSERT_TRUE(request);
  // For maximums the smaller side wins: the adapter's 4096 here, and the requested 4 against the
  // adapter's 8 on the next line.
  EXPECT_EQ(request->limits.max_texture_dimension_2d, 4096u);
  EXPECT_EQ(request->limits.max_bind_groups, 4u);
  // For alignments the larger value wins, because it satisfies both sides: the adapter's 512 here,
  // then the requested 256 over the adapter's 64.
  EXPECT_EQ(request->limits.min_uniform_buffer_offset_alignment, 512u);
  EXPECT_EQ(request->limits.min_storage_buffer_offset_alignment, 256u);
  EXPECT_EQ(request->limits.max_buffer_size, 3u * 1048576u + 5);
  // The adapter states 1 << 30 for storage bindings, but a binding cannot be larger than its
  // buffer, so the result is 3145733 as well.
  EXPECT_EQ(request->limits.max_storage_buffer_binding_size, 3u * 1048576u + 5);
  EXPECT_EQ(request->limits.max_non_sampler_bindings, 1000000u);
}

// Preference beats the order of the offer: Bgra8Unorm is chosen from second place, and Rgba8Unorm
// wins over an sRGB format listed before it. With neither offered the first entry is taken, and an
// empty offer gives no format.
TEST(SurfaceFormat, PrefersBgraThenRgbaThenFirst) {
  using F = gfx::TextureFormat;
  struct Case {
    std::vector<F> offered;
    std::optional<F> chosen;
  };
  const std::vector<Case> cases = {
      {{F::Rgba8Unorm, F::Bgra8Unorm}, F::Bgra8Unorm},
      {{F::Rgba8UnormSrgb, F::Rgba8Unorm}, F::Rgba8Unorm},
      {{F::Bgra8UnormSrgb, F::Rgba16Float}, F::Bgra8UnormSrgb},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(choose_surface_format(c.offered), c.chosen);
  // Drops the sRGB encoding but keeps the channel order; a format that is already linear comes
  // back unchanged.
  EXPECT_EQ(linear_format(F::Bgra8UnormSrgb), F::Bgra8Unorm);
  EXPECT_EQ(linear_format(F::Rgba8UnormSrgb), F::Rgba8Unorm);
  EXPECT_EQ(linear_format(F::Rgba8Unorm), F::Rgba8Unorm);
}

}  // namespace
}  // namespace toolkit::draw_gpu

namespace toolkit::draw_gpu {
namespace {

// Timeout, outdated and lost surfaces have names of their own, while InvalidValue and DeviceLost
// share "Validation".
TEST(SurfaceOutcome, NamesTheFailure) {
  EXPECT_EQ(surface_outcome_name(gfx::ErrorKind::Timeout), "Timeout");
  EXPECT_EQ(surface_outcome_name(gfx::ErrorKind::SurfaceOutdated), "Outdated");
  EXPECT_EQ(surface_outcome_name(gfx::ErrorKind::SurfaceLost), "Lost");
  EXPECT_EQ(surface_outcome_name(gfx::ErrorKind::InvalidValue), "Validation");
  EXPECT_EQ(surface_outcome_name(gfx::ErrorKind::DeviceLost), "Validation");
}

}  // namespace
}  // namespace toolkit::draw_gpu
