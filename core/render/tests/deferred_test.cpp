// The deferred programs on the device: the resolve shading g-buffers filled
// texel by texel, in every shading and background mode, and the g-buffer and
// material passes drawing a mesh; each pixel against the same shading on the
// CPU (shading_reference).

#include <gtest/gtest.h>

#include <cmath>

#include "core/render/pipeline_states.hpp"
#include "scene_fixture.hpp"

namespace core::render {
namespace {

using namespace testing;
namespace ref = reference;

// One 2 x 2 quad of g-buffer texels (derivatives stay inside a quad).
struct GBufferCase {
  Vec3 normal;  // world space
  Vec4 color;   // premultiplied
  std::uint8_t metalness, roughness;
  std::uint8_t bump_left, bump_right;  // bump of the quad's left and right column
  float depth;                          // 0: nothing drawn
};

const GBufferCase kCases[16] = {
    {{0, 0, 1}, {0.8f, 0.4f, 0.2f, 1.0f}, 0, 128, 0, 0, 0.6f},
    {{0.6f, 0, 0.8f}, {0.1f, 0.5f, 0.9f, 1.0f}, 255, 40, 0, 0, 0.7f},
    {{0, -0.6f, 0.8f}, {0.3f, 0.3f, 0.3f, 0.5f}, 0, 200, 0, 0, 0.5f},  // half transparent
    {{-0.48f, 0.6f, 0.64f}, {0.9f, 0.9f, 0.9f, 1.0f}, 128, 0, 0, 0, 0.8f},  // roughness 0, raised to 0.04
    {{0, 0, 1}, {0.5f, 0.2f, 0.7f, 1.0f}, 0, 100, 0, 0, 0.0f},   // nothing drawn: background only
    {{0, 0, 1}, {0.6f, 0.6f, 0.1f, 0.0f}, 0, 100, 0, 0, 0.65f},  // alpha 0: background through it
    {{0, 0, 1}, {0.4f, 0.7f, 0.5f, 1.0f}, 30, 90, 120, 120, 0.6f},  // constant bump: no slope
    {{0, 0, 1}, {0.4f, 0.7f, 0.5f, 1.0f}, 30, 90, 10, 60, 0.6f},    // bump rising to the right
    {{1, 0, 0}, {0.7f, 0.2f, 0.2f, 1.0f}, 0, 180, 0, 0, 0.55f},     // at right angles to the view
    {{0, 0, -1}, {0.2f, 0.8f, 0.2f, 1.0f}, 0, 60, 0, 0, 0.75f},     // facing away
    {{0.36f, 0.48f, 0.8f}, {1.0f, 1.0f, 1.0f, 1.0f}, 255, 255, 0, 0, 0.9f},
    {{-0.8f, 0, 0.6f}, {0.05f, 0.1f, 0.15f, 0.25f}, 0, 20, 0, 0, 0.3f},
    {{0, 0.8f, 0.6f}, {0.9f, 0.5f, 0.1f, 1.0f}, 200, 150, 0, 0, 0.45f},
    {{0, 0, 1}, {0.0f, 0.0f, 0.0f, 0.0f}, 0, 0, 0, 0, 0.0f},
    {{0.6f, -0.8f, 0}, {0.3f, 0.6f, 0.9f, 1.0f}, 100, 220, 0, 0, 0.85f},
    {{0, 0, 1}, {0.25f, 0.5f, 0.75f, 1.0f}, 0, 128, 200, 40, 0.95f},  // bump falling to the right
};

const GBufferCase& case_at(std::uint32_t x, std::uint32_t y) { return kCases[(y / 2) * 4 + x / 2]; }

class GpuDeferred : public SceneGpuTest {
 protected:
  // The resolve of the g-buffer made from kCases, as the GPU draws it.
  std::vector<Vec4> resolve_on_gpu() {
    std::vector<float> normals, depths;
    std::vector<std::uint16_t> colors;
    std::vector<std::uint8_t> materials;
    for (std::uint32_t y = 0; y < kH; ++y)
      for (std::uint32_t x = 0; x < kW; ++x) {
        const GBufferCase& c = case_at(x, y);
        const Vec2 e = ref::encode_octahedral_normal(ref::world_to_view_normal(ctx_.frame, ref::normalized(c.normal)));
        normals.insert(normals.end(), {e.x, e.y});
        for (int ch = 0; ch < 4; ++ch) colors.push_back(static_cast<std::uint16_t>(c.color[ch] * 65535));
        materials.insert(materials.end(), {c.metalness, c.roughness, x % 2 == 0 ? c.bump_left : c.bump_right, 0});
        depths.push_back(c.depth);
      }
    const gfx::TextureUsages sampled = gfx::TextureUsage::TextureBinding;
    const gfx::Texture normal = texture_of(gfx::TextureFormat::Rg32Float, sampled, normals);
    const gfx::Texture color = texture_of(gfx::TextureFormat::Rgba16Uint, sampled, colors);
    const gfx::Texture material = texture_of(gfx::TextureFormat::Rgba8Uint, sampled, materials);
    const gfx::Texture depth = texture_of(gfx::TextureFormat::Depth32Float, sampled, depths);
    const gfx::Texture out = target(gfx::TextureFormat::Rgba8Unorm);

    gfx::SamplerDescriptor nearest;
    nearest.label = "render::renderer::resolve::gbuffer_sampler";
    const gfx::Sampler gbuffer_sampler = made(device_.create_sampler(nearest));
    const gfx::BindGroup gbuffer = made(device_.create_bind_group(
        {"render::renderer::resolve::gbuffer_bind_group",
         renderer_->resolve.gbuffer_layout,
         {{0, view(normal)},
          {1, view(color)},
          {2, view(material)},
          {3, gbuffer_sampler},
          {4, renderer_->brdf_lut_view},
          {5, renderer_->brdf_lut_sampler}}}));
    const gfx::BindGroup depth_group = made(device_.create_bind_group(
        {"state::viewport::framebuffer::depth_bind_group",
         renderer_->resolve.depth_layout,
         {{0, view(depth)}, {1, made(device_.create_sampler({}))}}}));

    auto encoder = device_.create_command_encoder();
    {
      gfx::RenderPass pass = encoder->begin_render_pass(
          {"render::passes::resolve_pass",
           {{view(out), std::nullopt, gfx::LoadOp::Clear, gfx::StoreOp::Store, {0.8, 0.8, 0.8, 1.0}}},
           std::nullopt});
      pass.set_bind_group(2, environment_group_);
      pass.set_bind_group(0, resources_->frame_data_bind_group);
      pass.set_pipeline(renderer_->resolve.pipeline);
      pass.set_bind_group(1, gbuffer);
      pass.set_bind_group(3, depth_group);
      pass.draw(3);
      pass.end();
    }
    EXPECT_TRUE(queue_.submit(encoder->finish()));
    return read_rgba8(out);
  }

  // The same on the CPU, at integer pixel positions as the program reads them.
  std::vector<Vec4> resolve_on_cpu() {
    const Vec2 size{kW, kH};
    std::vector<Vec4> out;
    for (std::uint32_t y = 0; y < kH; ++y)
      for (std::uint32_t x = 0; x < kW; ++x) {
        const GBufferCase& c = case_at(x, y);
        const Vec2 p{static_cast<float>(x), static_cast<float>(y)};
        const Vec2 ndc{p.x / size.x * 2 - 1, 1 - p.y / size.y * 2};
        const Vec3 camera{ctx_.frame.camera_position[0], ctx_.frame.camera_position[1], ctx_.frame.camera_position[2]};
        const Vec3 view_dir = ref::normalized(ref::clip_to_world_position(ctx_.frame, {ndc.x, ndc.y, 0.5f, 1}) - camera);
        const Vec3 bg = ref::background_color(ctx_, view_dir);
        if (c.depth <= 0) {
          out.push_back({bg.x, bg.y, bg.z, 1});
          continue;
        }
        // The g-buffer as stored: the normal through its encoding, the
        // colour in 16 bits.
        const Vec2 e = ref::encode_octahedral_normal(ref::world_to_view_normal(ctx_.frame, ref::normalized(c.normal)));
        Vec3 n = ref::view_to_world_normal(ctx_.frame, ref::decode_octahedral_normal(e));
        Vec4 color;
        for (int ch = 0; ch < 4; ++ch) color[ch] = std::floor(c.color[ch] * 65535) / 65535;
        const Vec3 position = ref::reconstruct_world_position(ctx_.frame, p, c.depth, size);
        const std::uint8_t h = x % 2 == 0 ? c.bump_left : c.bump_right;
        if (h > 0) {
          // Slopes within the quad: the bump across its columns, positions
          // one pixel apart.
          const float x0 = static_cast<float>(x - x % 2);
          const float dh_dx = (static_cast<float>(c.bump_right) - static_cast<float>(c.bump_left)) / 255;
          const Vec3 t = ref::normalized(ref::reconstruct_world_position(ctx_.frame, {x0 + 1, p.y}, c.depth, size) -
                                         ref::reconstruct_world_position(ctx_.frame, {x0, p.y}, c.depth, size));
          n = ref::normalized(n - t * (0.8f * dh_dx));
        }
        const Vec4 shaded = ref::shade_surface_premultiplied(ctx_, n, position, ref::normalize_opaque(color),
                                                             c.metalness / 255.0f, c.roughness / 255.0f, 1, color.w);
        out.push_back(ref::premul_overlay({bg.x, bg.y, bg.z, 1}, shaded));
      }
    return out;
  }
};

TEST_F(GpuDeferred, ResolveShadesTheGBufferInEveryMode) {
  struct Row {
    const char* name;
    std::uint32_t shading, background, anchor;
  };
  const Row rows[] = {
      {"flat over the theme colour", 0, 0, 0},
      {"simple light from the camera over the custom colour", 1, 1, 0},
      {"simple light fixed in the world", 1, 7, 1},  // unknown background: the theme colour
      {"image-based over the environment", 2, 2, 0},
      {"any other mode is image-based too", 5, 2, 0},
  };
  for (const Row& r : rows) {
    FrameData f = frame_data(camera_);
    f.viewport.shading_mode = r.shading;
    f.viewport.background_mode = r.background;
    f.viewport.light_anchor = r.anchor;
    write_frame(f);
    // The 8-bit target rounds; filtering and transcendental functions add a
    // little on both sides.
    expect_pixels_near(resolve_on_gpu(), resolve_on_cpu(), 2.5f / 255, r.name);
  }
}

}  // namespace
}  // namespace core::render
