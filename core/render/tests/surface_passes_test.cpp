// The surface passes on the device, drawing quads of known depth: the
// g-buffer and material passes (plain and normal-mapped), the forward pass
// and the per-pixel linked lists (collect and resolve); every pixel against
// the CPU reference of the programs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/render/bind_group_layouts.hpp"
#include "scene_fixture.hpp"

namespace core::render {
namespace {

using namespace testing;
namespace ref = reference;

// What a unorm byte becomes in a program.
float unorm(std::uint8_t b) { return static_cast<float>(b) / 255.0f; }

// Adds what the surface passes need on top of the scene: a depth target, a draw call for one quad
// and the bind groups for textured programs. The linked-list fixture below builds on it too.
class GpuSurfacePasses : public SceneGpuTest {
 protected:
  gfx::Texture depth_target() {
    // No bytes are given, so nothing is uploaded and the first pass using the target has to clear
    // it. The copy usage that texture() adds is what lets read<float> fetch the depth afterwards.
    return texture(gfx::TextureFormat::Depth32Float, gfx::TextureUsage::RenderAttachment | gfx::TextureUsage::TextureBinding,
                   {});
  }

  void draw(gfx::RenderPass& pass, const gfx::Buffer& vertices) {
    // Six vertices are the two triangles of quad_buffer. Pipeline and bind groups must already be
    // set on the pass.
    pass.set_vertex_buffer(0, vertices);
    pass.draw(6);
  }

  gfx::BindGroup normal_map_group(const gfx::BindGroupLayout& layout, const gfx::Texture& map) {
    return made(device_.create_bind_group(
        {"test::normal_map", layout, {{0, view(map)}, {1, renderer_->gbuffer_geometry.normal_map_sampler}}}));
  }

  // The forward and collect programs' textures: colour, material, the BRDF
  // look-up texture.
  gfx::BindGroup display_group(const gfx::BindGroupLayout& layout, const gfx::Texture& color,
                               const gfx::Texture& material, const gfx::Sampler& sampler) {
    // Binding 3 is left out, so the layout passed in must declare exactly 0, 1, 2, 4 and 5. The
    // caller picks the sampler; with one-colour textures linear and nearest filtering give the
    // same texel.
    return made(device_.create_bind_group({"test::display_textures",
                                           layout,
                                           {{0, view(color)},
                                            {1, view(material)},
                                            {2, sampler},
                                            {4, renderer_->brdf_lut_view},
                                            {5, renderer_->brdf_lut_sampler}}}));
  }
};

// ---------------------------------------------------------------- g-buffer and material

TEST_F(GpuSurfacePasses, GBufferAndMaterialPassesKeepTheFrontSurface) {
  // A in front covers the left; B behind covers the middle rows on the right
  // and reaches behind A, where the depth test hides it.
  const Quad a{0.0f, -0.9f, 0.45f, -3.0f, 3.0f, {0.6f, 0.0f, 0.8f}, {0, 0.8f, -0.6f, -1}};
  // B lies one unit behind A and starts at x = -0.6, left of A's right edge at 0.45, so some
  // pixels are covered by both and only depth can settle them.
  const Quad b{-1.0f, -0.6f, 3.0f, -1.2f, 0.55f, {0.0f, 0.0f, 1.0f}};
  const std::array<std::uint8_t, 4> a_color{200, 100, 50, 255}, a_material{10, 77, 201, 255};
  // B's alpha of 120 is expected back unchanged with its colour: the material pass neither blends
  // nor divides by alpha.
  const std::array<std::uint8_t, 4> b_color{30, 60, 90, 120}, b_material{0, 255, 3, 255};
  const std::array<std::uint8_t, 4> normal_map{160, 100, 230, 255};
  const gfx::Buffer a_vertices = quad_buffer(a), b_vertices = quad_buffer(b);
  const gfx::BindGroup a_textures = made(device_.create_bind_group(
      {"test::a", renderer_->gbuffer_material.texture_layout,
       {{0, view(solid_texture(a_color))}, {1, view(solid_texture(a_material))}, {2, renderer_->gbuffer_material.sampler}}}));
  const gfx::BindGroup b_textures = made(device_.create_bind_group(
      {"test::b", renderer_->gbuffer_material.texture_layout,
       {{0, view(solid_texture(b_color))}, {1, view(solid_texture(b_material))}, {2, renderer_->gbuffer_material.sampler}}}));
  const gfx::BindGroup map_group =
      normal_map_group(renderer_->gbuffer_geometry.normal_map_layout, solid_texture(normal_map));
  // Fills the GPU's frame data and ctx_.frame together; covers() and the reference functions read
  // the latter, so skipping this would compare two different cameras.
  write_frame(frame_data(camera_));

  // Only A's pipeline differs between the rounds. B is plain in both, so its pixels also show that
  // the normal map does not leak into the next draw.
  for (const bool mapped : {false, true}) {
    SCOPED_TRACE(mapped ? "normal-mapped A" : "plain");
    const gfx::Texture normals = target(gfx::TextureFormat::Rg32Float);
    const gfx::Texture colors = target(gfx::TextureFormat::Rgba16Uint);
    const gfx::Texture materials = target(gfx::TextureFormat::Rgba8Uint);
    const gfx::Texture depth = depth_target();
    auto encoder = device_.create_command_encoder();
    {
      // The depth clears to 0, the far plane in reversed depth, so that anything inside the view
      // is nearer than the empty panel.
      gfx::RenderPass pass = encoder->begin_render_pass(
          {"render::passes::gbuffer_pass",
           {{view(normals), std::nullopt, gfx::LoadOp::Clear, gfx::StoreOp::Store, {0, 0, 0, 0}}},
           gfx::RenderPassDepthStencilAttachment{view(depth), gfx::LoadOp::Clear, gfx::StoreOp::Store, 0.0f}});
      pass.set_bind_group(0, resources_->frame_data_bind_group);
      if (mapped) {
        pass.set_pipeline(renderer_->gbuffer_geometry.normal_map_pipeline);
        pass.set_bind_group(1, map_group);
      } else {
        pass.set_pipeline(renderer_->gbuffer_geometry.pipeline);
      }
      draw(pass, a_vertices);
      // The mapped round leaves the normal-map pipeline bound, so B has to select the plain one
      // again.
      pass.set_pipeline(renderer_->gbuffer_geometry.pipeline);
      draw(pass, b_vertices);
      pass.end();
    }
    {
      // On these integer targets the clear writes a literal 1 into the fourth channel. Drawn
      // materials store 0 there, so an untouched pixel can be told from a drawn one.
      const gfx::Color clear{0, 0, 0, 1};
      // Depth is loaded, not cleared: it is the g-buffer pass's result that decides which quad
      // owns a pixel here.
      gfx::RenderPass pass = encoder->begin_render_pass(
          {"render::passes::material_pass",
           {{view(colors), std::nullopt, gfx::LoadOp::Clear, gfx::StoreOp::Store, clear},
            {view(materials), std::nullopt, gfx::LoadOp::Clear, gfx::StoreOp::Store, clear}},
           gfx::RenderPassDepthStencilAttachment{view(depth), gfx::LoadOp::Load, gfx::StoreOp::Store, 0.0f}});
      pass.set_bind_group(0, resources_->frame_data_bind_group);
      pass.set_pipeline(renderer_->gbuffer_material.pipeline);
      // B first: the depth left by the g-buffer pass decides, not the order.
      pass.set_bind_group(1, b_textures);
      draw(pass, b_vertices);
      pass.set_bind_group(1, a_textures);
      draw(pass, a_vertices);
      pass.end();
    }
    ASSERT_TRUE(queue_.submit(encoder->finish()));

    const auto got_normals = read<float>(normals);
    const auto got_colors = read<std::uint16_t>(colors);
    const auto got_materials = read<std::uint8_t>(materials);
    const auto got_depth = read<float>(depth);
    for (std::uint32_t y = 0; y < kH; ++y)
      for (std::uint32_t x = 0; x < kW; ++x) {
        SCOPED_TRACE(::testing::Message() << "pixel " << x << "," << y);
        const std::size_t i = y * kW + x;
        const std::optional<float> in_a = covers(a, x, y), in_b = covers(b, x, y);
        // A is tested first because it is the nearer quad wherever both cover the pixel.
        const Quad* front = in_a ? &a : (in_b ? &b : nullptr);
        if (!front) {
          EXPECT_EQ(got_normals[2 * i], 0.0f);
          EXPECT_EQ(got_depth[i], 0.0f);
          EXPECT_EQ(got_colors[4 * i + 0], 0);
          EXPECT_EQ(got_colors[4 * i + 3], 1);
          EXPECT_EQ(got_materials[4 * i + 3], 1);
          continue;
        }
        // covers() finds the depth by meeting the pixel's ray with the quad's plane and projecting
        // that point again, independently of the rasteriser.
        EXPECT_NEAR(got_depth[i], in_a ? *in_a : *in_b, 1e-5f);
        Vec3 n = ref::normalized(front->normal);
        if (front == &a && mapped) {
          n = ref::normal_from_tangent_sample(
              front->normal, front->tangent, {unorm(normal_map[0]), unorm(normal_map[1]), unorm(normal_map[2])});
        }
        // The target holds view-space normals, so the world normal is rotated into view space
        // before it is packed into two values in 0..1.
        const Vec2 e = ref::encode_octahedral_normal(ref::world_to_view_normal(ctx_.frame, n));
        EXPECT_NEAR(got_normals[2 * i], e.x, 1e-5f);
        EXPECT_NEAR(got_normals[2 * i + 1], e.y, 1e-5f);
        const auto& color = front == &a ? a_color : b_color;
        const auto& material = front == &a ? a_material : b_material;
        for (int ch = 0; ch < 4; ++ch) {
          // The cast truncates, so the reference must take the same two float steps as the program
          // for an exact match; rounding could differ by one. A byte b lands at about 257 x b, so
          // 200 gives about 51400.
          EXPECT_EQ(got_colors[4 * i + ch], static_cast<std::uint16_t>(unorm(color[ch]) * 65535.0f)) << ch;
        }
        // Blue is stored first and green second, while red is not stored at all. A's {10, 77, 201}
        // becomes about {201, 77, 0, 0}.
        EXPECT_EQ(got_materials[4 * i + 0], static_cast<std::uint8_t>(unorm(material[2]) * 255.0f));  // metalness
        EXPECT_EQ(got_materials[4 * i + 1], static_cast<std::uint8_t>(unorm(material[1]) * 255.0f));  // roughness
        EXPECT_EQ(got_materials[4 * i + 2], 0);
        EXPECT_EQ(got_materials[4 * i + 3], 0);
      }
  }
}

// ---------------------------------------------------------------- forward

TEST_F(GpuSurfacePasses, ForwardShadesAndBlendsOverTheFramebuffer) {
  const Quad a{0.0f, -0.9f, 0.45f, -3.0f, 3.0f, {0.3f, 0.4f, 0.866f}, {0.8f, 0, -0.6f, 1}};
  // Transparent below 1/255: discarded, leaving colour and depth alone.
  const Quad hidden{0.5f, 0.75f, 3.0f, -3.0f, 3.0f};
  // The colour is premultiplied with alpha 153, which is 0.6. Dividing it out gives a base of
  // about 0.784, 0.392 and 0.196 for lighting.
  const std::array<std::uint8_t, 4> color{120, 60, 30, 153}, material{255, 90, 40, 255};
  const std::array<std::uint8_t, 4> normal_map{90, 170, 220, 255};
  const gfx::Color clear{0.1, 0.2, 0.3, 1.0};
  const ForwardGeometryProgram& program = renderer_->forward_geometry;
  const gfx::BindGroup textures =
      display_group(program.texture_layout, solid_texture(color), solid_texture(material), program.linear_sampler);
  const gfx::BindGroup invisible = display_group(program.texture_layout, solid_texture({0, 0, 0, 0}),
                                                 solid_texture(material), program.nearest_sampler);
  const gfx::BindGroup map = made(device_.create_bind_group(
      {"test::normal_map", program.normal_map_layout, {{0, view(solid_texture(normal_map))}, {1, program.normal_map_sampler}}}));
  const gfx::Buffer a_vertices = quad_buffer(a), hidden_vertices = quad_buffer(hidden);

  // Shading 1 takes the single-light branch of the reference and 2 the image-based one. Flat
  // shading, mode 0, is what the linked-list tests use.
  struct Row {
    const char* name;
    std::uint32_t shading;
    bool mapped;
  };
  for (const Row& row : {Row{"simple light", 1, false}, Row{"image-based", 2, false}, Row{"normal-mapped", 1, true}}) {
    SCOPED_TRACE(row.name);
    FrameData f = frame_data(camera_);
    f.viewport.shading_mode = row.shading;
    write_frame(f);
    const gfx::Texture out = target(gfx::TextureFormat::Rgba8Unorm);
    const gfx::Texture depth = depth_target();
    auto encoder = device_.create_command_encoder();
    {
      gfx::RenderPass pass = encoder->begin_render_pass(
          {"render::passes::forward_pass",
           {{view(out), std::nullopt, gfx::LoadOp::Clear, gfx::StoreOp::Store, clear}},
           gfx::RenderPassDepthStencilAttachment{view(depth), gfx::LoadOp::Clear, gfx::StoreOp::Store, 0.0f}});
      // The environment is bound in every row, since the plain pipeline serves both the simple and
      // the image-based mode and the choice is made from the frame data.
      pass.set_bind_group(2, environment_group_);
      pass.set_bind_group(0, resources_->frame_data_bind_group);
      pass.set_pipeline(row.mapped ? program.normal_map_pipeline : program.pipeline);
      pass.set_bind_group(1, textures);
      // Group 3 belongs to the normal-map pipeline alone; the plain pipeline runs without it.
      if (row.mapped) pass.set_bind_group(3, map);
      draw(pass, a_vertices);
      // The invisible quad is nearer than A but lies to its right, over bare background. Its
      // colour would add nothing even if it were drawn, so a missing discard shows up in the
      // depth, which must still be 0 there.
      pass.set_pipeline(program.pipeline);
      pass.set_bind_group(1, invisible);
      draw(pass, hidden_vertices);
      pass.end();
    }
    ASSERT_TRUE(queue_.submit(encoder->finish()));

    std::vector<Vec4> expected;
    const auto got_depth = read<float>(depth);
    for (std::uint32_t y = 0; y < kH; ++y)
      for (std::uint32_t x = 0; x < kW; ++x) {
        // The call for the hidden quad below matters only for its built-in check that no pixel
        // centre falls near the quad's edge; its result is dropped.
        const Vec4 background{0.1f, 0.2f, 0.3f, 1.0f};
        (void)covers(hidden, x, y);
        const std::optional<float> d = covers(a, x, y);
        // Where A misses, the clear value 0 is expected, including under the hidden quad.
        EXPECT_NEAR(got_depth[y * kW + x], d.value_or(0.0f), 1e-5f) << x << "," << y;
        if (!d) {
          expected.push_back(background);
          continue;
        }
        const Vec4 c{unorm(color[0]), unorm(color[1]), unorm(color[2]), unorm(color[3])};
        Vec3 n = ref::normalized(a.normal);
        if (row.mapped) {
          n = ref::normal_from_tangent_sample(a.normal, a.tangent,
                                              {unorm(normal_map[0]), unorm(normal_map[1]), unorm(normal_map[2])});
        }
        // The shaded position is rebuilt from the pixel centre and the quad's depth, because the
        // view direction, and so the highlight, changes from pixel to pixel.
        const Vec3 p = ref::reconstruct_world_position(ctx_.frame, {x + 0.5f, y + 0.5f}, *d, {kW, kH});
        // Lighting works on the colour with alpha divided out, and alpha is multiplied back in
        // after shading and tone mapping. Green of the material is roughness, blue is metalness,
        // and occlusion is fixed at 1.
        const Vec4 shaded = ref::shade_surface_premultiplied(ctx_, n, p, ref::normalize_opaque(c), unorm(material[2]),
                                                             unorm(material[1]), 1, c.w);
        expected.push_back(ref::premul_overlay(background, shaded));
      }
    // The target stores steps of 1/255, so this allows two and a half steps for rounding plus
    // float differences between the two sides.
    expect_pixels_near(read_rgba8(out), expected, 2.5f / 255, row.name);
  }
}

// ---------------------------------------------------------------- linked lists

class GpuLinkedLists : public GpuSurfacePasses {
 protected:
  // One layer: a quad over the whole panel at depth z in one colour.
  struct Layer {
    // World z. The camera sits at z = 3 looking towards -Z, so a larger value is nearer.
    float z;
    std::array<std::uint8_t, 4> color;  // premultiplied
  };

  // What one run leaves behind: the finished pixels and depth, and the two words the collect pass
  // writes. The counter also includes fragments that found no room, so it can exceed the pool's
  // capacity.
  struct Result {
    std::vector<Vec4> color;
    std::vector<float> depth;
    std::uint32_t overflow = 0;
    std::uint32_t counter = 0;
  };

  // Clears the framebuffer to `clear`, draws `opaque` forward (left half)
  // when given, then collects `layers` in the order given and resolves them.
  Result run(const std::vector<Layer>& layers, std::optional<Layer> opaque, std::uint32_t capacity) {
    // The programs are optional on the renderer, so each test checks for them and skips before
    // calling run().
    const LinkedListPrograms& lists = *renderer_->linked_lists;
    const gfx::BufferUsages usage = gfx::BufferUsage::Storage | gfx::BufferUsage::CopyDst | gfx::BufferUsage::CopySrc;
    auto buffer = [&](const char* label, std::uint64_t size) {
      return made(device_.create_buffer({label, size, usage}));
    };
    // One 4-byte head per pixel, 256 bytes for the 8 x 8 panel.
    const gfx::Buffer heads = buffer("state::viewport::ppll::head_buffer", 4ull * kW * kH);
    // Twelve bytes per node. The capacity reaches the programs only through the size of this
    // buffer: 64 nodes make 768 bytes.
    const gfx::Buffer nodes = buffer("state::viewport::ppll::node_buffer", 12ull * capacity);
    const gfx::Buffer counter = buffer("state::viewport::ppll::counter_buffer", 4);
    const gfx::Buffer overflow = buffer("state::viewport::ppll::overflow_buffer", 4);
    const gfx::BindGroup list_group = made(device_.create_bind_group(
        {"state::viewport::ppll::bind_group",
         lists.lists_layout,
         {{0, gfx::BufferBinding{heads}}, {1, gfx::BufferBinding{nodes}}, {2, gfx::BufferBinding{counter}},
          {3, gfx::BufferBinding{overflow}}}}));
    // The resolve pass only walks the lists, so it gets the heads and nodes but neither the
    // counter nor the overflow flag.
    const gfx::BindGroup resolve_group = made(device_.create_bind_group(
        {"state::viewport::ppll::resolve_bind_group",
         lists.resolve_lists_layout,
         {{0, gfx::BufferBinding{heads}}, {1, gfx::BufferBinding{nodes}}}}));
    const gfx::Texture material = solid_texture({255, 128, 0, 255});
    std::vector<gfx::BindGroup> groups;
    std::vector<gfx::Buffer> quads;
    for (const Layer& l : layers) {
      groups.push_back(display_group(lists.collect_texture_layout, solid_texture(l.color), material, lists.nearest_sampler));
      // At the depths used here, 9 units each way reaches past the panel's borders, so each layer
      // offers exactly one fragment to every pixel.
      quads.push_back(quad_buffer({l.z, -9, 9, -9, 9}));
    }
    const gfx::Texture out = target(gfx::TextureFormat::Rgba8Unorm);
    const gfx::Texture depth = depth_target();
    auto encoder = device_.create_command_encoder();
    // Heads, counter and flag must start at zero or an earlier state would leak into the lists.
    // The nodes need no clearing, as they are only reached through a head. This is recorded before
    // the first pass because a buffer cannot be cleared inside one.
    encoder->clear_buffer(heads);
    encoder->clear_buffer(counter);
    encoder->clear_buffer(overflow);
    {
      // This pass runs even without an opaque quad, because its clears give the collect and
      // resolve passes the colour and depth they load.
      gfx::RenderPass pass = encoder->begin_render_pass(
          {"render::passes::forward_pass",
           {{view(out), std::nullopt, gfx::LoadOp::Clear, gfx::StoreOp::Store, {0.1, 0.2, 0.3, 1.0}}},
           gfx::RenderPassDepthStencilAttachment{view(depth), gfx::LoadOp::Clear, gfx::StoreOp::Store, 0.0f}});
      if (opaque) {
        pass.set_bind_group(2, environment_group_);
        pass.set_bind_group(0, resources_->frame_data_bind_group);
        pass.set_pipeline(renderer_->forward_geometry.pipeline);
        pass.set_bind_group(1, display_group(renderer_->forward_geometry.texture_layout, solid_texture(opaque->color),
                                             material, renderer_->forward_geometry.nearest_sampler));
        // The right edge stops just short of the panel's middle, which falls between columns 3 and
        // 4, so exactly the left four columns are filled.
        draw(pass, quad_buffer({opaque->z, -9, -0.05f, -9, 9}));
      }
      pass.end();
    }
    {
      // There is no colour target: fragments are written only to the storage buffers. Loading the
      // opaque depth lets the depth test reject layers behind the opaque quad.
      gfx::RenderPass pass = encoder->begin_render_pass(
          {"render::passes::ppll_collect_pass", {},
           gfx::RenderPassDepthStencilAttachment{view(depth), gfx::LoadOp::Load, gfx::StoreOp::Store, 0.0f}});
      pass.set_bind_group(2, environment_group_);
      pass.set_bind_group(0, resources_->frame_data_bind_group);
      pass.set_pipeline(lists.collect_pipeline);
      pass.set_bind_group(3, list_group);
      // Draw order is the order of the vector, which lets a test choose how the lists are linked
      // independently of depth.
      for (std::size_t i = 0; i < layers.size(); ++i) {
        pass.set_bind_group(1, groups[i]);
        draw(pass, quads[i]);
      }
      pass.end();
    }
    {
      // Colour is loaded because the resolved layers are blended over what the forward pass left.
      gfx::RenderPass pass = encoder->begin_render_pass(
          {"render::passes::ppll_resolve_pass",
           {{view(out), std::nullopt, gfx::LoadOp::Load, gfx::StoreOp::Store, {}}},
           gfx::RenderPassDepthStencilAttachment{view(depth), gfx::LoadOp::Load, gfx::StoreOp::Store, 0.0f}});
      pass.set_bind_group(0, resources_->frame_data_bind_group);
      pass.set_pipeline(lists.resolve_pipeline);
      pass.set_bind_group(1, resolve_group);
      // No vertex buffer is set: three vertices make one triangle that covers the whole panel.
      pass.draw(3);
      pass.end();
    }
    EXPECT_TRUE(queue_.submit(encoder->finish()));
    Result r;
    r.color = read_rgba8(out);
    r.depth = read<float>(depth);
    const auto flag = read_back(overflow, 4), count = read_back(counter, 4);
    std::memcpy(&r.overflow, flag.data(), 4);
    std::memcpy(&r.counter, count.data(), 4);
    return r;
  }

  // What a layer adds under flat shading: its colour as the node stores it
  // (each channel of base x alpha rounded to 8 bits).
  static Vec4 node_color(const Layer& l) {
    const Vec4 c{unorm(l.color[0]), unorm(l.color[1]), unorm(l.color[2]), unorm(l.color[3])};
    const Vec3 base = ref::normalize_opaque(c);
    Vec4 shaded{base.x * c.w, base.y * c.w, base.z * c.w, c.w};
    // Matches the 8-bit rounding of a stored node. For {100, 20, 20, 128} red goes 100/128, times
    // 128/255, and comes back as 100/255.
    for (int ch = 0; ch < 4; ++ch) shaded[ch] = std::round(std::clamp(shaded[ch], 0.0f, 1.0f) * 255) / 255;
    return shaded;
  }

  // The layers in front of `floor` (reversed depth), composited far to near
  // over `under`.
  Vec4 composite(std::vector<Layer> layers, Vec4 under, float floor) {
    // Sorts its own copy by ascending z, which is far to near for this camera. Layers with equal z
    // keep the order given.
    std::stable_sort(layers.begin(), layers.end(), [](const Layer& p, const Layer& q) { return p.z < q.z; });
    for (const Layer& l : layers) {
      // One pixel stands for all of them: the quads face the camera, so their depth is the same
      // across the panel. The optional is always filled because the quad covers pixel (0, 0).
      const float d = *covers({l.z, -9, 9, -9, 9}, 0, 0);
      // Larger means nearer in reversed depth, so this drops the layers behind the opaque surface.
      // A floor of 0 keeps them all.
      if (d >= floor) under = ref::premul_overlay(under, node_color(l));
    }
    return under;
  }
};

TEST_F(GpuLinkedLists, CollectAndResolveCompositeInDepthOrder) {
  if (!renderer_->linked_lists) GTEST_SKIP() << "no linked lists on this adapter";
  write_frame(frame_data(camera_));  // flat shading: a layer's colour is its texture's
  const Vec4 clear{0.1f, 0.2f, 0.3f, 1.0f};
  // Drawn out of depth order; the opaque quad on the left hides the farthest.
  const std::vector<Layer> layers = {{-0.5f, {100, 20, 20, 128}}, {0.0f, {10, 80, 10, 102}}, {-1.0f, {20, 20, 200, 230}}};
  // Its z lies between the layers at -0.5 and -1.0, so it hides just the farthest one. With alpha
  // 255 it fully replaces the clear colour.
  const Layer opaque{-0.75f, {255, 255, 0, 255}};
  const Result r = run(layers, opaque, 4096);
  EXPECT_EQ(r.overflow, 0u);
  // 3 x 64 - 32 = 160. The count also shows that the depth test acts before a fragment takes a
  // node.
  EXPECT_EQ(r.counter, 3 * kW * kH - kW * kH / 2);  // the hidden half of the far layer never entered
  std::vector<Vec4> expected;
  for (std::uint32_t y = 0; y < kH; ++y)
    for (std::uint32_t x = 0; x < kW; ++x) {
      const bool left = x < kW / 2;
      const float floor = left ? *covers({opaque.z, -9, 9, -9, 9}, x, y) : 0.0f;
      // On the left the layers are laid over the opaque quad's colour, on the right over the clear
      // colour.
      expected.push_back(composite(layers, left ? node_color(opaque) : clear, floor));
      // The resolve writes the nearest fragment's depth.
      EXPECT_NEAR(r.depth[y * kW + x], *covers({0.0f, -9, 9, -9, 9}, x, y), 1e-6f);
    }
  expect_pixels_near(r.color, expected, 1.5f / 255, "three layers");
}

TEST_F(GpuLinkedLists, BeyondThirtyTwoFragmentsTheFarthestFoldIntoATail) {
  if (!renderer_->linked_lists) GTEST_SKIP() << "no linked lists on this adapter";
  write_frame(frame_data(camera_));
  // 34 faint layers: the two farthest alike (their order in the tail cannot
  // show), the others alternately red and blue, so that their order shows
  // through all of them.
  std::vector<Layer> layers;
  // Layers 0 and 1 are green at z -2.0 and -1.99. The 32 others run from -1.42 to -0.18, blue for
  // even i and red for odd, so exactly the two green ones exceed the 32 kept fragments.
  for (int i = 0; i < 34; ++i) {
    layers.push_back(i < 2 ? Layer{-2.0f + 0.01f * i, {0, 60, 0, 90}}
                           : Layer{-1.5f + 0.04f * i, i % 2 ? std::array<std::uint8_t, 4>{16, 0, 0, 16}
                                                             : std::array<std::uint8_t, 4>{0, 0, 16, 16}});
  }
  // Drawn far to near, so the lists are walked near to far: with fewer than
  // 32 kept, distinct colours would fall into the tail in the wrong order.
  std::sort(layers.begin(), layers.end(), [](const Layer& p, const Layer& q) { return p.z < q.z; });
  // 34 x 64 = 2176 nodes fit in the pool of 4096, so a raised flag could not be blamed on a lack
  // of room.
  const Result r = run(layers, std::nullopt, 4096);
  EXPECT_EQ(r.overflow, 0u);
  // The reference composites all 34 layers in full depth order and knows nothing of the tail.
  // Every layer fills the panel evenly, so one colour serves all pixels.
  const Vec4 expected = composite(layers, {0.1f, 0.2f, 0.3f, 1.0f}, 0.0f);
  expect_pixels_near(r.color, std::vector<Vec4>(kW * kH, expected), 1.5f / 255, "34 layers");
}

TEST_F(GpuLinkedLists, AFullNodePoolDropsFragmentsAndRaisesTheFlag) {
  if (!renderer_->linked_lists) GTEST_SKIP() << "no linked lists on this adapter";
  write_frame(frame_data(camera_));
  const Layer layer{0.0f, {100, 50, 0, 128}};
  // Exactly full: every pixel's one fragment fits.
  const Result full = run({layer}, std::nullopt, kW * kH);
  EXPECT_EQ(full.overflow, 0u);
  expect_pixels_near(full.color, std::vector<Vec4>(kW * kH, composite({layer}, {0.1f, 0.2f, 0.3f, 1.0f}, 0.0f)),
                     1.5f / 255, "exactly full");
  // One layer more: the fragments past the pool are dropped, the flag set;
  // every pixel still shows one of its fragments (or none).
  const Result over = run({layer, {-0.5f, {0, 0, 200, 255}}}, std::nullopt, kW * kH);
  // Which fragments find room depends on the order in which the GPU runs them, so only the flag
  // and the count are compared, not the pixels.
  EXPECT_EQ(over.overflow, 1u);
  // 2 x 64 = 128 fragments against 64 nodes: the counter keeps rising after the pool is full, so
  // it tells how many nodes the frame would have needed.
  EXPECT_EQ(over.counter, 2 * kW * kH);
}

}  // namespace
}  // namespace core::render
