#pragma once

// A small scene for the renderer's program tests: an 8 x 8 panel seen by a
// perspective camera, its frame data, an environment (a 4-texel cube, its
// irradiance coefficients, a prefiltered cube whose eight levels are each
// one colour), the renderer, and the same inputs for the CPU reference.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "camera/projection.hpp"
#include "core/render/bind_group_layouts.hpp"
#include "core/render/custom_draw_resources.hpp"
#include "core/render/mesh_surface.hpp"
#include "core/render/renderer.hpp"
#include "ibl_gpu.hpp"
#include "render_gpu_fixture.hpp"
#include "shading_reference.hpp"

namespace core::render::testing {

using mathlib::Mat4;
using mathlib::Vec2;
using mathlib::Vec3;
using mathlib::Vec4;

class SceneGpuTest : public RendererGpuTest {
 public:
  static constexpr std::uint32_t kW = 8;
  static constexpr std::uint32_t kH = 8;

 protected:
  void SetUp() override {
    RendererGpuTest::SetUp();
    if (HasFatalFailure()) return;
    resources_ = CustomDrawResources::create(device_);
    ctx_.frame = frame_data(camera_);
    ctx_.lut = read_texels(renderer_->brdf_lut_view);
    ctx_.lut_size = kBrdfLutSize;
    make_environment();
  }

  /// The frame data of `camera` for a w x h panel, flat shading over the
  /// theme colour.
  static FrameData frame_data(const mathlib::camera::Camera& camera, std::uint32_t w = kW, std::uint32_t h = kH) {
    FrameData f;
    const Mat4 view = camera.view_matrix();
    const Mat4 view_proj = camera::reversed_depth_view_projection(camera, w, h);
    auto store = [](const Mat4& m, std::array<float, 16>& out) {
      for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) out[c * 4 + r] = m.at(r, c);
    };
    store(view_proj, f.view_proj);
    store(mathlib::inverse(view_proj), f.inv_view_proj);
    store(view, f.view);
    store(mathlib::inverse(view), f.inv_view);
    f.size = {static_cast<float>(w), static_cast<float>(h), 1.0f / static_cast<float>(w), 1.0f / static_cast<float>(h)};
    f.camera_position = {camera.position.x, camera.position.y, camera.position.z};
    f.near = camera.near;
    f.far = camera.far;
    f.display_scale = 1.0f;
    f.viewport.theme_background_color = {0.2f, 0.3f, 0.4f};
    f.viewport.background_color = {0.7f, 0.1f, 0.3f};
    f.viewport.light_intensity = 2.0f;
    f.viewport.ambient_intensity = 0.3f;
    f.viewport.specular = 0.8f;
    f.viewport.roughness = 0.35f;
    f.viewport.environment_intensity = 1.3f;
    f.viewport.symm_color_x = kSymmetryColorX;
    f.viewport.symm_color_y = kSymmetryColorY;
    f.viewport.symm_color_z = kSymmetryColorZ;
    return f;
  }

  void write_frame(const FrameData& f) {
    ctx_.frame = f;
    resources_->write_frame_data(queue_, f);
  }

  // The environment group: a 4-texel cube of varied radiance, coefficients
  // from a brighter sky, eight uniform prefiltered levels.
  void make_environment() {
    ctx_.environment = reference::CubeLevel::filled(4, {});
    for (std::uint32_t f = 0; f < 6; ++f)
      for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x)
          ctx_.environment.set(f, x, y, {0.2f + 0.5f * f, 0.1f * (x + 1), 3.0f - 0.6f * y, 1.0f});
    for (int i = 0; i < 28; ++i) ctx_.sh[i] = i == 27 ? 0.0f : 0.05f * static_cast<float>((i * 7) % 11) - 0.1f;
    ctx_.sh[0] = ctx_.sh[1] = ctx_.sh[2] = 0.9f;
    for (int m = 0; m < 8; ++m) ctx_.prefiltered[m] = {1.5f - 0.15f * m, 0.4f + 0.1f * m, 0.8f};

    const gfx::TextureUsages sampled = gfx::TextureUsage::TextureBinding | gfx::TextureUsage::CopyDst;
    environment_texture_ = make_cube_texture(device_, "test::environment", 4, 1, cube_format(), sampled);
    upload_cube_level(queue_, environment_texture_, 0, ctx_.environment);
    prefiltered_texture_ = make_cube_texture(device_, "test::prefiltered", 128, 8, gfx::TextureFormat::Rgba16Float, sampled);
    for (std::uint32_t m = 0; m < 8; ++m) {
      const Vec3 c = ctx_.prefiltered[m];
      upload_cube_level(queue_, prefiltered_texture_, m, reference::CubeLevel::filled(128 >> m, {c.x, c.y, c.z, 1}));
    }
    sh_buffer_ = made(device_.create_buffer_init("test::irradiance_sh", std::as_bytes(std::span(ctx_.sh)),
                                                 gfx::BufferUsage::Uniform));
    auto layout = made(device_.create_bind_group_layout(environment_bind_group_layout_descriptor()));
    environment_group_ = made(device_.create_bind_group(
        {"test::environment_bind_group",
         layout,
         {{0, cube_view(environment_texture_, 0, 1)},
          {1, gfx::BufferBinding{sh_buffer_, 0, 0}},
          {2, cube_view(prefiltered_texture_, 0, 8)},
          {3, renderer_->env_sampler}}}));
  }

  gfx::TextureFormat cube_format() const {
    return device_.features().contains(gfx::Feature::Float32Filterable) ? gfx::TextureFormat::Rgba32Float
                                                                       : gfx::TextureFormat::Rgba16Float;
  }

  /// A kW x kH (or w x h) texture holding `bytes` (row-major, tight).
  gfx::Texture texture(gfx::TextureFormat format, gfx::TextureUsages usage, std::span<const std::byte> bytes,
                       std::uint32_t w = kW, std::uint32_t h = kH) {
    gfx::TextureDescriptor d;
    d.label = "test::texture";
    d.size = {w, h, 1};
    d.format = format;
    d.usage = usage | gfx::TextureUsage::CopyDst | gfx::TextureUsage::CopySrc;
    gfx::Texture t = made(device_.create_texture(d));
    if (!bytes.empty()) {
      EXPECT_TRUE(queue_.write_texture({t, 0, {}}, bytes, {0, w * gfx::texel_size(format), h}, {w, h, 1}));
    }
    return t;
  }

  template <class T>
  gfx::Texture texture_of(gfx::TextureFormat format, gfx::TextureUsages usage, const std::vector<T>& texels,
                          std::uint32_t w = kW, std::uint32_t h = kH) {
    return texture(format, usage, std::as_bytes(std::span(texels)), w, h);
  }

  /// A render target of `format` (kW x kH).
  gfx::Texture target(gfx::TextureFormat format) {
    return texture(format, gfx::TextureUsage::RenderAttachment | gfx::TextureUsage::TextureBinding, {});
  }

  /// The raw texels of a whole texture (copied; waits).
  template <class T>
  std::vector<T> read(const gfx::Texture& t) {
    const std::uint32_t bpr = t.width() * gfx::texel_size(t.format());
    const std::uint64_t bytes = std::uint64_t{bpr} * t.height();
    auto staging = made(device_.create_buffer({"test::read", bytes, gfx::BufferUsage::MapRead | gfx::BufferUsage::CopyDst}));
    auto encoder = device_.create_command_encoder();
    encoder->copy_texture_to_buffer({t, 0, {}}, {staging, {0, bpr, t.height()}}, {t.width(), t.height(), 1});
    EXPECT_TRUE(queue_.submit(encoder->finish()));
    auto mapped = staging.map_read(0, bytes);
    std::vector<T> out(bytes / sizeof(T));
    std::memcpy(out.data(), mapped->data(), bytes);
    staging.unmap();
    return out;
  }

  /// An rgba8unorm target as colours in 0..1.
  std::vector<Vec4> read_rgba8(const gfx::Texture& t) {
    std::vector<Vec4> out;
    for (std::uint32_t c : read<std::uint32_t>(t)) out.push_back(reference::unpack_color(c));
    return out;
  }

  gfx::TextureView view(const gfx::Texture& t) { return made(t.create_view()); }

  /// A rectangle facing the camera (+Z) at depth `z`.
  struct Quad {
    float z, x0, x1, y0, y1;
    Vec3 normal{0, 0, 1};
    Vec4 tangent{1, 0, 0, 1};
  };

  /// The quad's two triangles as surface vertices (counter-clockwise seen
  /// from the camera), UVs over the unit square.
  gfx::Buffer quad_buffer(const Quad& q) {
    auto vertex = [&](float x, float y, float u, float v) {
      return StorageVertex{{x, y, q.z}, 0, {q.normal.x, q.normal.y, q.normal.z},
                           {q.tangent.x, q.tangent.y, q.tangent.z, q.tangent.w}, {u, v}};
    };
    const std::vector<StorageVertex> vertices = {vertex(q.x0, q.y0, 0, 0), vertex(q.x1, q.y0, 1, 0),
                                                 vertex(q.x1, q.y1, 1, 1), vertex(q.x0, q.y0, 0, 0),
                                                 vertex(q.x1, q.y1, 1, 1), vertex(q.x0, q.y1, 0, 1)};
    return made(device_.create_buffer_init("test::quad", std::as_bytes(std::span(vertices)),
                                           gfx::BufferUsage::Vertex | gfx::BufferUsage::Storage));
  }

  /// A 2 x 2 rgba8unorm texture of one colour: any filter gives it exactly.
  gfx::Texture solid_texture(std::array<std::uint8_t, 4> rgba) {
    std::vector<std::uint8_t> texels;
    for (int i = 0; i < 4; ++i) texels.insert(texels.end(), rgba.begin(), rgba.end());
    return texture_of(gfx::TextureFormat::Rgba8Unorm, gfx::TextureUsage::TextureBinding, texels, 2, 2);
  }

  /// The reversed depth of the quad at pixel (x, y)'s centre, or none when
  /// the centre misses it. A centre close to an edge fails the test: the
  /// rasteriser's choice there is not a fact about the programs.
  std::optional<float> covers(const Quad& q, std::uint32_t x, std::uint32_t y) const {
    const Vec2 ndc{(x + 0.5f) / kW * 2 - 1, 1 - (y + 0.5f) / kH * 2};
    const Vec3 a = reference::clip_to_world_position(ctx_.frame, {ndc.x, ndc.y, 1, 1});
    const Vec3 b = reference::clip_to_world_position(ctx_.frame, {ndc.x, ndc.y, 0.5f, 1});
    const float t = (q.z - a.z) / (b.z - a.z);
    const Vec3 p = a + (b - a) * t;
    const float margin = std::min({std::abs(p.x - q.x0), std::abs(p.x - q.x1), std::abs(p.y - q.y0), std::abs(p.y - q.y1)});
    EXPECT_GT(margin, 0.03f) << "pixel " << x << "," << y << " lies on the quad's edge";
    if (p.x < std::min(q.x0, q.x1) || p.x > std::max(q.x0, q.x1) || p.y < std::min(q.y0, q.y1) ||
        p.y > std::max(q.y0, q.y1)) {
      return std::nullopt;
    }
    const Vec4 clip = Mat4::from_cols_array(ctx_.frame.view_proj.data()) * Vec4{p.x, p.y, p.z, 1};
    return clip.z / clip.w;
  }

  mathlib::camera::Camera camera_{{0.0f, 0.0f, 3.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, 0.5f, 10.0f,
                                  mathlib::camera::Perspective{1.0471976f}};
  std::optional<CustomDrawResources> resources_;
  reference::ShadingContext ctx_;
  gfx::Texture environment_texture_;
  gfx::Texture prefiltered_texture_;
  gfx::Buffer sh_buffer_;
  gfx::BindGroup environment_group_;
};

/// Every pixel within `tolerance` (per channel) of the expected colour.
inline void expect_pixels_near(const std::vector<Vec4>& gpu, const std::vector<Vec4>& cpu, float tolerance,
                               const char* what) {
  ASSERT_EQ(gpu.size(), cpu.size()) << what;
  int reported = 0;
  for (std::size_t i = 0; i < gpu.size(); ++i)
    for (int ch = 0; ch < 4; ++ch)
      if (std::abs(gpu[i][ch] - cpu[i][ch]) > tolerance && reported++ < 8) {
        ADD_FAILURE() << what << ": pixel " << i % SceneGpuTest::kW << "," << i / SceneGpuTest::kW << " channel " << ch
                      << ": GPU " << gpu[i][ch] << ", CPU " << cpu[i][ch];
      }
}

}  // namespace core::render::testing
