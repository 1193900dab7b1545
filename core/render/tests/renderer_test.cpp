// The renderer's pipeline set on the device, with and without its linked
// lists, and the BRDF look-up texture it computes on creation against the
// split-sum integral computed on the CPU.

#include <gtest/gtest.h>

#include <cmath>

#include "core/render/renderer.hpp"
#include "ibl_reference.hpp"
#include "render_gpu_fixture.hpp"

namespace core::render {
namespace {

// Support needs both conditions at once, and the rows pin each one on its own: 4 buffers is the
// lowest count that passes, 3 fails even with fragment storage, and 8 fails without it. The
// decision depends only on the two capability structs, so this test runs without a device.
TEST(LinkedListsSupported, NeedFragmentStorageAndFourBuffers) {
  struct Row {
    bool fragment_storage;
    std::uint32_t buffers;
    bool supported;
  };
  for (const Row& r : {Row{true, 4, true}, Row{true, 8, true}, Row{true, 3, false}, Row{false, 8, false}}) {
    gfx::DownlevelCapabilities caps;
    caps.fragment_writable_storage = r.fragment_storage;
    gfx::Limits limits;
    limits.max_storage_buffers_per_shader_stage = r.buffers;
    EXPECT_EQ(linked_lists_supported(caps, limits), r.supported) << r.fragment_storage << " " << r.buffers;
  }
}

// Builds on the fixture that supplies the device, queue and texel read-back. Tests here create
// their own renderer, because some must first replace the device with one of other limits.
class GpuRenderer : public testing::RenderGpuTest {
 protected:
  // Every handle the renderer holds outside its linked-list part.
  static void expect_complete(const Renderer& r) {
    // An entry that joins several handles with && fails as a whole, so its name narrows a failure
    // to a group, not to one handle. The linked-list part is left out because it may legitimately
    // be absent.
    const std::vector<std::pair<const char*, bool>> handles = {
        {"brdf_lut", r.brdf_lut.is_valid() && r.brdf_lut_view.is_valid()},
        {"samplers", r.brdf_lut_sampler.is_valid() && r.env_sampler.is_valid()},
        {"downsample", r.downsample.pipeline.is_valid()},
        {"roughness", r.roughness.pipeline.is_valid()},
        {"blur", r.blur.pipeline.is_valid()},
        {"resolve", r.resolve.pipeline.is_valid() && r.resolve.gbuffer_layout.is_valid()},
        {"gbuffer_geometry", r.gbuffer_geometry.pipeline.is_valid() && r.gbuffer_geometry.normal_map_pipeline.is_valid()},
        {"gbuffer_material", r.gbuffer_material.pipeline.is_valid() && r.gbuffer_material.sampler.is_valid()},
        {"forward_geometry",
         r.forward_geometry.pipeline.is_valid() && r.forward_geometry.normal_map_pipeline.is_valid() &&
             r.forward_geometry.nearest_sampler.is_valid()},
        {"uv2d_grid", r.panels.uv2d_grid.pipeline_layout.is_valid() && r.panels.uv2d_grid_layout.is_valid()},
        {"uv2d_wireframe padding", r.panels.uv2d_wireframe_padding_pipeline_layout.is_valid() &&
                                       r.panels.uv2d_wireframe_padding_shader.fragment.is_valid()},
        {"surface3d_solid", r.panels.surface3d_solid.pipeline_layout.is_valid()},
        {"reference_background", r.panels.reference_background.shader.vertex.is_valid()},
    };
    // EXPECT rather than ASSERT lets the loop go on, so one run reports every incomplete entry.
    for (const auto& [name, valid] : handles) EXPECT_TRUE(valid) << name;
  }
};

TEST_F(GpuRenderer, BuildsEveryProgramWithLinkedListsWhereTheDeviceAllows) {
  struct Row {
    const char* name;
    std::uint32_t storage_buffers;  // per shader stage
    bool lists;
  };
  for (const Row& row : {Row{"four storage buffers", 4, true}, Row{"three storage buffers", 3, false}}) {
    SCOPED_TRACE(row.name);
    // Start from limits the adapter can grant and change only the storage buffer count, so the two
    // rows differ in nothing else.
    gfx::Limits limits = gfx::testing::limits_within(adapter_.limits());
    limits.max_storage_buffers_per_shader_stage = row.storage_buffers;
    // This replaces device_ and queue_, so it has to come before the renderer is created from
    // them.
    request(limits);
    // The skip leaves the whole test, not just this row. Without fragment storage the first row's
    // expected lists could not exist.
    if (!adapter_.get_downlevel_capabilities().fragment_writable_storage) GTEST_SKIP() << "no fragment storage";
    auto renderer = Renderer::create(device_, queue_);
    ASSERT_TRUE(renderer) << renderer.error().message;
    expect_complete(*renderer);
    // ASSERT, because the block below dereferences the optional when the row expects lists.
    ASSERT_EQ(renderer->linked_lists.has_value(), row.lists);
    if (row.lists) {
      EXPECT_TRUE(renderer->linked_lists->collect_pipeline.is_valid());
      EXPECT_TRUE(renderer->linked_lists->collect_normal_map_pipeline.is_valid());
      EXPECT_TRUE(renderer->linked_lists->resolve_pipeline.is_valid());
    }
  }
}

TEST_F(GpuRenderer, BrdfLookUpTextureHoldsTheSplitSumIntegral) {
  auto renderer = Renderer::create(device_, queue_);
  ASSERT_TRUE(renderer) << renderer.error().message;
  constexpr std::uint32_t kSize = kBrdfLutSize;
  const std::vector<mathlib::Vec4> lut = read_texels(renderer->brdf_lut_view);
  ASSERT_EQ(lut.size(), std::size_t{kSize} * kSize);
  // Texels are row-major with N.V along x and roughness along y: for a size of 512, cell (100,
  // 400) is element 400 x 512 + 100 = 204900.
  auto texel = [&](std::uint32_t x, std::uint32_t y, int channel) { return lut[std::size_t{y} * kSize + x][channel]; };

  // Corners, edges and the middle; the first column and row sample N.V and
  // roughness half a texel in, never 0 (where the integral divides by N.V).
  const std::uint32_t cells[][2] = {{0, 0}, {0, 511}, {511, 0}, {511, 511}, {0, 255}, {255, 0},
                                    {255, 255}, {100, 400}, {400, 100}, {31, 77}};
  for (const auto& c : cells) {
    // The half texel gives the texel's centre: at size 512, column 0 is 0.5 / 512, about 0.001,
    // and column 511 about 0.999.
    const float n_dot_v = (static_cast<float>(c[0]) + 0.5f) / kSize;
    const float roughness = (static_cast<float>(c[1]) + 0.5f) / kSize;
    const auto expected = reference::integrate_brdf(n_dot_v, roughness);
    // The tolerance has an absolute and a relative part: an expected 1.0 may be off by 0.003,
    // while a value near 0 still gets 0.002.
    for (int ch = 0; ch < 2; ++ch) {
      // Half precision keeps about three decimal digits.
      EXPECT_NEAR(texel(c[0], c[1], ch), expected[ch], 2e-3f + 1e-3f * expected[ch])
          << "texel " << c[0] << "," << c[1] << " channel " << ch;
    }
    // Only the first two channels carry the integral; the others must read back as exactly 0 and
    // 1.
    EXPECT_EQ(texel(c[0], c[1], 2), 0.0f);
    EXPECT_EQ(texel(c[0], c[1], 3), 1.0f);
  }
  // A smooth surface seen head-on reflects everything: scale + bias = 1.
  EXPECT_NEAR(texel(511, 0, 0) + texel(511, 0, 1), 1.0f, 0.01f);
}

}  // namespace
}  // namespace core::render
