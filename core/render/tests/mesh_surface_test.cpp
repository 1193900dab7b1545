/*
 * Checks how a mesh surface becomes GPU data, first on the CPU and then on a device. The packing
 * tests call the conversion functions directly and compare vertices, triangle states, the flash
 * colour, the aspect ratio and the overlay uniform with worked values. The device tests build a
 * surface with its caches, let prepare_gpu_buffers fill the surface's slot, and draw points whose
 * shaders copy buffer words into integer targets that are read back. The slot is shared state
 * between calls: once filled it is kept until something empties it, so the order of building,
 * preparing and invalidating decides what a test sees.
 */
#include "core/render/mesh_surface.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/model/surface/rebuild.hpp"
#include "core/model/surface/runtime.hpp"
#include "gfx/gfx.hpp"
#include "gfx/tests/gpu_fixture.hpp"
#include "shaders/padding_words.vert.spv.h"
#include "shaders/surface_words.vert.spv.h"
#include "shaders/wire_words.vert.spv.h"
#include "shaders/words.frag.spv.h"

namespace core::render {
namespace {

using mathlib::Vec2;
using mathlib::Vec3;
using mathlib::Vec4;
using model::MeshSurface;
using model::SharedArray;
using model::TriangleMesh;
using model::TriangleState;

// The unit square as triangles (0, 1, 2), (0, 2, 3) plus a triangle (1, 4, 2)
// beside it; UVs are the positions halved; every corner has its own normal
// and tangent so that their order shows.
TriangleMesh square_and_triangle() {
  TriangleMesh m;
  const std::vector<Vec3> p = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}};
  const std::vector<std::uint32_t> idx = {0, 1, 2, 0, 2, 3, 1, 4, 2};
  std::vector<Vec2> uvs;
  std::vector<Vec3> normals;
  std::vector<Vec4> tangents;
  // Positions are shared by index, but UVs, normals and tangents are stored per corner, so these
  // lists get nine entries against five positions.
  for (std::size_t c = 0; c < idx.size(); ++c) {
    uvs.push_back({p[idx[c]].x / 2, p[idx[c]].y / 2});
    // Sixteenths and thirty-seconds are exact in a float, so the tests can compare them with
    // EXPECT_EQ. Corner 4 gets the normal (0, 0.25, 1) and the tangent (1, 0.125, 0, 1).
    normals.push_back({0, float(c) / 16, 1});
    tangents.push_back({1, float(c) / 32, 0, c % 2 ? -1.0f : 1.0f});
  }
  m.positions = SharedArray<Vec3>(p);
  m.indices = SharedArray<std::uint32_t>(idx);
  m.uvs = SharedArray<Vec2>(uvs);
  m.normals = SharedArray<Vec3>(normals);
  m.tangents = SharedArray<Vec4>(tangents);
  return m;
}

// Gives the float's raw word, so words read from the GPU are compared bit for bit: 1.0f is
// 0x3f800000, and -0.0f would differ from 0.0f.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

TEST(SurfacePacking, VerticesOfHiddenTrianglesAreZero) {
  const TriangleMesh m = square_and_triangle();
  // A state is the selected flag, then the visible flag: triangle 0 is selected, triangle 1 is
  // not, and triangle 2 is selected but hidden, which is what empties its vertices.
  const std::vector<TriangleState> states = {{1, 1}, {0, 1}, {1, 0}};
  const std::vector<StorageVertex> v = pack_surface_vertices(m, states, m.tangents.span());
  ASSERT_EQ(v.size(), 9u);
  EXPECT_EQ(v[4].position[0], 1.0f);  // corner 1 of triangle 1: vertex 2
  EXPECT_EQ(v[4].position[1], 1.0f);
  EXPECT_EQ(v[4].normal[1], 4.0f / 16);
  // Corner 5 is odd, hence the -1. It uses vertex 3 at (0, 1), whose halved v is 0.5.
  EXPECT_EQ(v[5].tangent[3], -1.0f);
  EXPECT_EQ(v[5].uv[1], 0.5f);
  // Comparing raw bytes covers the whole of corners 6 to 8, including the word between position
  // and normal that the other expectations here do not look at.
  const std::array<std::byte, 3 * sizeof(StorageVertex)> zero{};
  EXPECT_EQ(std::memcmp(&v[6], zero.data(), zero.size()), 0);
  // Render tangents that stop inside a triangle leave that triangle with
  // (1, 0, 0, 1) at all three corners.
  const std::vector<StorageVertex> short_tangents = pack_surface_vertices(m, states, m.tangents.span().first(5));
  // Five tangents cover triangle 0 and two corners of triangle 1, so triangle 0 keeps its own
  // values.
  EXPECT_EQ(short_tangents[2].tangent[1], 2.0f / 32);
  // Corners 3 and 4 do have tangents in the shortened list, yet they get the default too: corner 3
  // would otherwise show 3/32 and -1.
  for (int c = 3; c < 6; ++c) {
    EXPECT_EQ(short_tangents[c].tangent[1], 0.0f);
    EXPECT_EQ(short_tangents[c].tangent[3], 1.0f);
  }
}

TEST(SurfacePacking, TriangleStates) {
  // 0 means visible and selected, 1 visible and unselected, 2 hidden whatever the selected flag
  // says. Flags count as set when they are not zero, so {7, 9} gives 0 like {1, 1}.
  const std::vector<TriangleState> states = {{1, 1}, {0, 1}, {1, 0}, {0, 0}, {7, 9}};
  EXPECT_EQ(triangle_display_states(states), (std::vector<std::uint32_t>{0, 1, 2, 2, 0}));
}

TEST(SurfacePacking, FlashColour) {
  // Four 8-bit channels, the lowest byte first: 20, 100, 200 and 200.
  const std::uint32_t flash = 20u | 100u << 8 | 200u << 16 | 200u << 24;
  struct Row {
    float strength;
    std::uint32_t expected;
  };
  // The channels are multiplied by strength / 0.6: 0.3 halves them, 0.6 leaves them alone, and 1.2
  // doubles them with a stop at 255, so 200 gives 255 and does not carry into the next channel. A
  // strength of zero or below gives 0.
  const Row rows[] = {
      {0.3f, 10u | 50u << 8 | 100u << 16 | 100u << 24},
      {0.6f, flash},
      {0.0f, 0},
      {-1.0f, 0},
      {1.2f, 40u | 200u << 8 | 255u << 16 | 255u << 24},
  };
  for (const Row& r : rows) EXPECT_EQ(flash_color_modulate(flash, r.strength), r.expected) << r.strength;
}

TEST(SurfacePacking, UvAspectRatio) {
  std::vector<model::TextureSet> sets(3);
  // The ratio is height over width, 1024 / 2048 = 0.5, unless the set asks for square UVs as
  // sets[1] does.
  sets[0].reference_resolution = {2048, 1024};
  sets[1].reference_resolution = {2048, 1024};
  sets[1].uv_aspect_ratio = model::TextureSetUvAspectRatio::Square;
  sets[2].reference_resolution = {0, 0};
  struct Row {
    std::optional<std::size_t> set;
    float aspect;
  };
  // Three cases fall back to 1: a resolution of 0 x 0, which cannot be divided, index 3 past the
  // end of three sets, and no index at all.
  const Row rows[] = {{0, 0.5f}, {1, 1.0f}, {2, 1.0f}, {3, 1.0f}, {std::nullopt, 1.0f}};
  for (const Row& r : rows) {
    MeshSurface s;
    s.texture_set_idx = r.set;
    EXPECT_EQ(surface_uv_aspect_ratio(s, sets), r.aspect);
  }
}

// A singular symmetry frame has no inverse: the uniform gets the identity
// instead of the infinities and NaN of a division by its zero determinant.
TEST(SurfacePacking, SingularSymmetryFrameGivesNoNaN) {
  const std::vector<std::pair<std::string, mathlib::Mat4>> frames = {
      {"a zero axis", [] {
         mathlib::Mat4 m;
         m.cols[0] = {0, 0, 0, 0};
         return m;
       }()},
      // Its determinant (1e-39) is not zero, but its reciprocal overflows.
      {"axes too short to invert in single precision", [] {
         mathlib::Mat4 m;
         // 1e-13 cubed is 1e-39, which a float still holds as a subnormal, while 1 / 1e-39 lies
         // above the largest float of about 3.4e38. A test for a zero determinant alone would miss
         // it.
         for (int c = 0; c < 3; ++c) m.at(c, c) = 1e-13f;
         return m;
       }()},
  };
  for (const auto& [name, frame] : frames) {
    SCOPED_TRACE(name);
    MeshSurface s;
    s.symmetry.local_space = frame;
    const OverlayData o = initial_overlay(s);
    for (float f : o.symm_transform) EXPECT_TRUE(std::isfinite(f));
    // Elements 0 and 5 are on the diagonal, so a matrix of finite zeros would not pass for the
    // identity.
    EXPECT_EQ(o.symm_transform[0], 1.0f);
    EXPECT_EQ(o.symm_transform[5], 1.0f);
  }
  MeshSurface s;
  // A regular frame is inverted: a translation by (2, 3, 0) becomes (-2, -3, 0).
  s.symmetry.local_space = mathlib::Mat4::identity();
  s.symmetry.local_space.cols[3] = {2, 3, 0, 1};
  const OverlayData moved = initial_overlay(s);
  // The matrix is stored column by column, which puts the translation at elements 12 to 14.
  EXPECT_EQ(moved.symm_transform[12], -2.0f);
  EXPECT_EQ(moved.symm_transform[13], -3.0f);
  // The low byte is the hovered axis, with 4 for none, and the next three bytes switch x, y and z
  // on. A surface with its default symmetry thus has x on and the other two off.
  EXPECT_EQ(moved.hovered_axis, 4u | 1u << 8);
  EXPECT_EQ(moved.uv_aspect_ratio, 1.0f);
}

using Words = std::array<std::uint32_t, 4>;

// Fixture that checks GPU buffers by using them: a vertex shader reads them as a draw would, and
// its output lands in integer textures. This tests the bind groups and the vertex layout along
// with the contents.
class GpuMeshSurface : public gfx::testing::GpuTest {
 protected:
  static constexpr std::uint32_t kWidth = 64;  // the grid of points read back, as in the shaders
  // The reader picks the shader and the bind group layout together, since the group handed to
  // read_words has to fit both.
  enum class Reader { Surface, Wire, Padding };

  // Draws `count` points through the reader's shader with `group` bound as
  // group 0 (and the vertex buffer, for the surface reader) and returns the
  // four words each point wrote.
  std::vector<Words> read_words(Reader reader, const gfx::BindGroup& group, std::uint32_t count,
                                std::uint32_t which = 0, const gfx::Buffer* vertex_buffer = nullptr) {
    using namespace gfx;
    // At most 64 x 64 = 4096 points fit the targets made below.
    std::vector<Words> out(count);
    // Without points the row count below would be 0, so no pipeline or copy is made.
    if (count == 0) return out;
    const BindGroupLayoutDescriptor layout_descriptor = reader == Reader::Surface ? surface_data_bind_group_layout_descriptor()
                                                        : reader == Reader::Wire  ? wire_bind_group_layout_descriptor()
                                                                                  : padding_bind_group_layout_descriptor();
    auto layout = device_.create_bind_group_layout(layout_descriptor);
    auto pipeline_layout = device_.create_pipeline_layout({"test::words", {*layout}});
    const std::span<const std::uint32_t> vert = reader == Reader::Surface ? std::span<const std::uint32_t>(surface_words_vert_spv)
                                                : reader == Reader::Wire  ? std::span<const std::uint32_t>(wire_words_vert_spv)
                                                                          : std::span<const std::uint32_t>(padding_words_vert_spv);
    auto vertex_module = device_.create_shader_module({"test::words::vert", vert});
    auto fragment_module = device_.create_shader_module({"test::words::frag", words_frag_spv});
    EXPECT_TRUE(layout) << layout.error().message;
    EXPECT_TRUE(pipeline_layout) << pipeline_layout.error().message;
    EXPECT_TRUE(vertex_module) << vertex_module.error().message;
    EXPECT_TRUE(fragment_module) << fragment_module.error().message;
    RenderPipelineDescriptor d;
    d.label = "test::words";
    d.layout = *pipeline_layout;
    d.vertex.module = *vertex_module;
    // The surface shader takes its data as vertex attributes; the other two index storage buffers
    // in the group, so they need no vertex layout.
    if (reader == Reader::Surface) {
      // The offsets follow StorageVertex without gaps: position 12 bytes, a word of 4, normal 12,
      // tangent 16 and UV 8 make the stride of 52. A change to the struct has to be repeated here.
      d.vertex.buffers = {{52,
                           VertexStepMode::Vertex,
                           {{VertexFormat::Float32x3, 0, 0},
                            {VertexFormat::Uint32, 12, 1},
                            {VertexFormat::Float32x3, 16, 2},
                            {VertexFormat::Float32x4, 28, 3},
                            {VertexFormat::Float32x2, 44, 4}}}};
    }
    // As points, one vertex covers one pixel, so vertex i can own a texel of its own.
    d.primitive.topology = PrimitiveTopology::PointList;
    d.fragment = FragmentState{*fragment_module, "main", {}};
    // One 32-bit integer target per word keeps the bits as they are; a normalised format could
    // change them. Integer targets cannot blend, hence no blend state.
    for (int k = 0; k < 4; ++k) d.fragment->targets.push_back({TextureFormat::R32Uint, std::nullopt, kColorWritesAll});
    auto pipeline = device_.create_render_pipeline(d);
    EXPECT_TRUE(pipeline) << pipeline.error().message;

    // Rounds up to whole rows: 9 points take 1 row, 65 take 2.
    const std::uint32_t rows = (count + kWidth - 1) / kWidth;
    std::vector<Texture> targets;
    std::vector<RenderPassColorAttachment> attachments;
    for (int k = 0; k < 4; ++k) {
      auto t = device_.create_texture({"test::words::target", {kWidth, kWidth, 1}, 1, 1, TextureDimension::D2,
                                       TextureFormat::R32Uint, TextureUsage::RenderAttachment | TextureUsage::CopySrc});
      targets.push_back(*t);
      attachments.push_back({*t->create_view(), std::nullopt, LoadOp::Clear, StoreOp::Store, {0, 0, 0, 0}});
    }
    // Rows of 64 x 4 = 256 bytes follow each other without gaps, which lets the loop at the end
    // address a point by i * 4 alone.
    constexpr std::uint32_t kRowBytes = kWidth * 4;
    // Holds the four targets one after another, 256 x 64 = 16384 bytes apart.
    auto readback = device_.create_buffer({"test::words::readback", 4ull * kRowBytes * kWidth,
                                           BufferUsage::MapRead | BufferUsage::CopyDst});
    auto encoder = device_.create_command_encoder();
    {
      // The pass has its own scope and is ended before the copies, which are recorded on the
      // encoder itself.
      RenderPass pass = encoder->begin_render_pass({"test::words::pass", attachments, std::nullopt});
      pass.set_pipeline(*pipeline);
      pass.set_bind_group(0, group);
      if (vertex_buffer) pass.set_vertex_buffer(0, *vertex_buffer);
      pass.draw(count, 1, 0, which);  // the instance index picks the words
      pass.end();
    }
    for (int k = 0; k < 4; ++k) {
      encoder->copy_texture_to_buffer({targets[k], 0, {}},
                                      {*readback, {static_cast<std::uint64_t>(k) * kRowBytes * kWidth, kRowBytes, kWidth}},
                                      {kWidth, rows, 1});
    }
    EXPECT_TRUE(queue_.submit(encoder->finish()));
    auto bytes = readback->map_read(0, 4ull * kRowBytes * kWidth);
    EXPECT_TRUE(bytes);
    // Point i lies at column i % 64 and row i / 64, so point 65 is at byte 256 + 4 = 260 of its
    // target's part.
    for (std::uint32_t i = 0; i < count; ++i) {
      for (int k = 0; k < 4; ++k) {
        std::memcpy(&out[i][k], bytes->data() + std::size_t(k) * kRowBytes * kWidth + std::size_t(i) * 4, 4);
      }
    }
    // The words have been copied into `out` by now; the mapped bytes may not be used after this.
    readback->unmap();
    return out;
  }
};

// Makes a surface with built caches. The states go in before rebuild_caches so that the build
// finds them in place, and the frame's translation (2, 3, 0) shows up inverted in the overlay
// uniform.
MeshSurface built_surface(TriangleMesh mesh, std::vector<TriangleState> states) {
  MeshSurface s = model::surface::make_surface(std::move(mesh));
  s.source_triangle_states = std::move(states);
  s.symmetry.local_space.cols[3] = {2, 3, 0, 1};
  EXPECT_TRUE(model::surface::rebuild_caches(s, {}, true));
  return s;
}

// Requires a built surface whose slot is filled: without a runtime or without resources there is
// nothing to dereference. Do not keep the reference once the slot is emptied.
const SurfaceGpuResources& resources_of(const MeshSurface& s) {
  return *model::surface::find_surface_runtime(s)->gpu.resources.get();
}

TEST_F(GpuMeshSurface, BuffersHoldTheSurfaceThroughTheirBindGroups) {
  MeshSurface s = built_surface(square_and_triangle(), {{1, 1}, {0, 1}, {1, 0}});
  const model::SurfaceRuntime& rt = *model::surface::find_surface_runtime(s);
  ASSERT_TRUE(prepare_gpu_buffers(s, device_, nullptr, {}));
  const SurfaceGpuResources& r = resources_of(s);

  struct Buffer {
    const gpu::GpuBuffer& buffer;
    std::string label;
    std::uint64_t len;
    std::uint64_t bytes;
  };
  const std::uint64_t wires = rt.wire_indices.size();
  const std::uint64_t outline = rt.visibility_query.padding_outline.size();
  // An empty outline would leave the padding loop at the end of this test with nothing to compare.
  ASSERT_GT(outline, 0u);
  // Nine corners of 52 bytes and three states of 4. The UV wires keep three edges per triangle
  // with two ends each, 3 x 3 x 2 = 18, the hidden triangle included; the 3D wire count is taken
  // from the cache.
  const Buffer buffers[] = {
      {r.vertex_buffer, "MeshSurface_VertexBuffer", 9, 9 * 52},
      {r.triangle_state_buffer, "MeshSurface_TriangleStateBuffer", 3, 12},
      {r.wire_index_buffer, "MeshSurface_WireIndices", wires, wires * 4},
      {r.uv_wire_index_buffer, "MeshSurface_UvWireIndices", 18, 72},
      {r.padding_uv_buffer, "MeshSurface_UvPaddingUvs", outline, outline * 8},
  };
  for (const Buffer& b : buffers) {
    SCOPED_TRACE(b.label);
    EXPECT_EQ(b.buffer.label, b.label);
    EXPECT_EQ(b.buffer.len, b.len);
    EXPECT_EQ(b.buffer.capacity, b.len);
    EXPECT_EQ(b.buffer.buffer.size(), b.bytes);
    EXPECT_TRUE(b.buffer.usage.contains(gfx::BufferUsage::Storage | gfx::BufferUsage::CopyDst));
  }
  // The same buffer is drawn as vertex input and indexed by the wire shaders, so it carries the
  // Vertex usage besides Storage.
  EXPECT_TRUE(r.vertex_buffer.usage.contains(gfx::BufferUsage::Vertex));
  // A 4 x 4 matrix of 64 bytes, then 16 bytes with the colour, the axis word and the aspect ratio.
  EXPECT_EQ(r.overlay_buffer.size(), 80u);
  EXPECT_EQ(r.triangle_count, 3u);
  EXPECT_EQ(r.wire_segment_count, wires / 2);
  EXPECT_EQ(r.uv_wire_segment_count, 9u);
  EXPECT_EQ(r.padding_segment_count, outline / 2);

  // The vertex buffer as vertex input, with the surface-data group.
  const TriangleMesh& m = s.source_mesh;
  std::vector<std::vector<Words>> passes;
  // `which` chooses the four words: position, normal with the triangle state, tangent, UV with
  // colour and axis word, then the aspect ratio with parts of the matrix.
  for (std::uint32_t which = 0; which < 5; ++which) {
    passes.push_back(read_words(Reader::Surface, r.surface_data_bind_group, 9, which, &r.vertex_buffer.buffer));
  }
  const std::uint32_t states[] = {0, 1, 2};
  for (std::uint32_t c = 0; c < 9; ++c) {
    SCOPED_TRACE("vertex " + std::to_string(c));
    // Corners 6 to 8 are the hidden triangle: their vertices are zero, but the state read for them
    // is still 2.
    const bool hidden = c >= 6;
    // Positions are looked up through the index list, while the other attributes are already
    // stored by corner.
    const Vec3 p = hidden ? Vec3{} : m.positions[m.indices[c]];
    const Vec3 n = hidden ? Vec3{} : m.normals[c];
    const Vec4 t = hidden ? Vec4{} : m.tangents[c];
    const Vec2 uv = hidden ? Vec2{} : m.uvs[c];
    EXPECT_EQ(passes[0][c], (Words{bits(p.x), bits(p.y), bits(p.z), 0}));
    EXPECT_EQ(passes[1][c], (Words{bits(n.x), bits(n.y), bits(n.z), states[c / 3]}));
    EXPECT_EQ(passes[2][c], (Words{bits(t.x), bits(t.y), bits(t.z), bits(t.w)}));
    // Right after a build without a queue: colour 0, no hovered axis, X on.
    EXPECT_EQ(passes[3][c], (Words{bits(uv.x), bits(uv.y), 0, 4u | 1u << 8}));
    EXPECT_EQ(passes[4][c], (Words{bits(1.0f), bits(1.0f), bits(-2.0f), bits(-3.0f)}));
  }

  // Both wire groups read the same vertex buffer through their own lists.
  const std::vector<Words> wire = read_words(Reader::Wire, r.wire_bind_group, static_cast<std::uint32_t>(wires));
  for (std::uint32_t i = 0; i < wires; ++i) {
    // A wire entry is a corner number into the unrolled vertex buffer, not an index into the
    // positions, hence the second lookup through m.indices.
    const std::uint32_t c = rt.wire_indices[i];
    const Vec2 uv = c >= 6 ? Vec2{} : m.uvs[c];
    EXPECT_EQ(wire[i], (Words{c, bits(c >= 6 ? 0.0f : m.positions[m.indices[c]].x), bits(uv.x), bits(uv.y)}));
  }
  const std::vector<Words> uv_wire = read_words(Reader::Wire, r.uv_wire_bind_group, 18);
  for (std::uint32_t i = 0; i < 18; ++i) EXPECT_EQ(uv_wire[i][0], rt.uv_wire_indices[i]);
  const std::vector<Words> padding = read_words(Reader::Padding, r.padding_bind_group, static_cast<std::uint32_t>(outline));
  for (std::uint32_t i = 0; i < outline; ++i) {
    const Vec2 p = rt.visibility_query.padding_outline[i];
    // The third word is the point's own number, which ties the entry to its place in the list.
    EXPECT_EQ(padding[i], (Words{bits(p.x), bits(p.y), i, 0}));
  }
}

TEST_F(GpuMeshSurface, OverlayFollowsTheSurfaceEveryCallWithAQueue) {
  MeshSurface s = built_surface(square_and_triangle(), {{1, 1}, {1, 1}, {1, 1}});
  std::vector<model::TextureSet> sets(1);
  sets[0].reference_resolution = {2048, 1024};
  s.texture_set_idx = 0;
  s.symmetry.axis = {false, true, true};
  model::SurfaceRuntime& rt = model::surface::surface_runtime(s);
  rt.highlight_color = 20u | 100u << 8 | 200u << 16 | 200u << 24;
  // Half of 0.6, so the flash reaches the uniform with halved bytes, such as 100 becoming 50.
  rt.highlight_strength = 0.3f;
  rt.hovered_symmetry_axis = 2;
  ASSERT_TRUE(prepare_gpu_buffers(s, device_, &queue_, sets));
  const SurfaceGpuResources& r = resources_of(s);
  auto words = read_words(Reader::Surface, r.surface_data_bind_group, 1, 3, &r.vertex_buffer.buffer);
  EXPECT_EQ(words[0][2], 10u | 50u << 8 | 100u << 16 | 100u << 24);
  // Axis 2 is hovered; x is off, y and z are on.
  EXPECT_EQ(words[0][3], 2u | 0u << 8 | 1u << 16 | 1u << 24);
  EXPECT_EQ(read_words(Reader::Surface, r.surface_data_bind_group, 1, 4, &r.vertex_buffer.buffer)[0][0], bits(0.5f));

  // The flash fades; the next frame's call rewrites the uniform in place.
  rt.highlight_strength = 0.0f;
  ASSERT_TRUE(prepare_gpu_buffers(s, device_, &queue_, sets));
  // The record has the same address, so a changed highlight did not make the slot be built again.
  EXPECT_EQ(&resources_of(s), &r);
  EXPECT_EQ(read_words(Reader::Surface, r.surface_data_bind_group, 1, 3, &r.vertex_buffer.buffer)[0][2], 0u);
}

TEST_F(GpuMeshSurface, EmptySurfaceStillBindsOneElementBuffers) {
  MeshSurface s = built_surface(TriangleMesh{}, {});
  ASSERT_TRUE(prepare_gpu_buffers(s, device_, &queue_, {}));
  const SurfaceGpuResources& r = resources_of(s);
  // With nothing to store, the buffers have room for one element so that the bind groups have
  // something to bind; `len` stays 0, and so do the triangle and segment counts.
  EXPECT_EQ(r.vertex_buffer.buffer.size(), 52u);
  EXPECT_EQ(r.triangle_state_buffer.buffer.size(), 4u);
  EXPECT_EQ(r.wire_index_buffer.buffer.size(), 4u);
  EXPECT_EQ(r.uv_wire_index_buffer.buffer.size(), 4u);
  EXPECT_EQ(r.padding_uv_buffer.buffer.size(), 8u);
  EXPECT_EQ(r.vertex_buffer.len, 0u);
  EXPECT_EQ(r.vertex_buffer.capacity, 1u);
  EXPECT_EQ(r.triangle_count + r.wire_segment_count + r.uv_wire_segment_count + r.padding_segment_count, 0u);
  EXPECT_TRUE(r.surface_data_bind_group.is_valid() && r.wire_bind_group.is_valid() &&
              r.uv_wire_bind_group.is_valid() && r.padding_bind_group.is_valid());
}

TEST_F(GpuMeshSurface, SlotIsBuiltOnceUntilEmptied) {
  MeshSurface unbuilt;  // read from a file, not built yet: nothing to do
  ASSERT_TRUE(prepare_gpu_buffers(unbuilt, device_, &queue_, {}));
  // The call succeeds without creating a runtime for a surface that has none.
  EXPECT_FALSE(model::surface::find_surface_runtime(unbuilt));

  MeshSurface s = built_surface(square_and_triangle(), {{1, 1}, {1, 1}, {1, 1}});
  ASSERT_TRUE(prepare_gpu_buffers(s, device_, nullptr, {}));
  const SurfaceGpuResources* first = &resources_of(s);
  // Copied out of the record, because `first` points into the slot and that is emptied below.
  const gfx::Buffer vertices = first->vertex_buffer.buffer;
  ASSERT_TRUE(prepare_gpu_buffers(s, device_, nullptr, {}));  // filled: nothing changes
  EXPECT_EQ(resources_of(s).vertex_buffer.buffer.object(), vertices.object());

  // Selecting a triangle empties the slot; the next call packs it again.
  s.source_triangle_states[0].selected = 0;
  // The refresh is requested before the rebuild; once that returns, the slot is found empty.
  model::surface::surface_runtime(s).needs_gpu_refresh = true;
  ASSERT_TRUE(model::surface::rebuild_caches(s, {}, true));
  EXPECT_FALSE(model::surface::find_surface_runtime(s)->gpu.resources.has_value());
  ASSERT_TRUE(prepare_gpu_buffers(s, device_, nullptr, {}));
  const SurfaceGpuResources& again = resources_of(s);
  EXPECT_NE(again.vertex_buffer.buffer.object(), vertices.object());
  // Pass 1 ends with the triangle's state: 1, since triangle 0 is now visible but unselected.
  EXPECT_EQ(read_words(Reader::Surface, again.surface_data_bind_group, 1, 1, &again.vertex_buffer.buffer)[0][3], 1u);
}

// A damaged record (fewer triangle states than triangles) is refused with an
// error instead of being read past its end, and is not tried again every
// frame; emptying the slot allows a new attempt.
TEST_F(GpuMeshSurface, DamagedSurfaceIsRefusedOnce) {
  MeshSurface s = built_surface(square_and_triangle(), {{1, 1}, {1, 1}, {1, 1}});
  // Shortened after the build, so that the caches come from a complete record and
  // prepare_gpu_buffers is the one to find two states for three triangles.
  s.source_triangle_states.pop_back();
  auto first = prepare_gpu_buffers(s, device_, &queue_, {});
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().message, "surface '': fewer triangle states than triangles");
  // Success here does not mean that there are resources: the refused surface is passed over and
  // its slot stays empty. A caller that needs the buffers has to look at the slot.
  EXPECT_TRUE(prepare_gpu_buffers(s, device_, &queue_, {}));
  EXPECT_FALSE(model::surface::find_surface_runtime(s)->gpu.resources.has_value());
  // The data is repaired before the slot is invalidated, so the new attempt finds three states
  // again.
  s.source_triangle_states.push_back({1, 1});
  model::surface::invalidate_gpu(s);
  EXPECT_TRUE(prepare_gpu_buffers(s, device_, &queue_, {}));
  EXPECT_TRUE(model::surface::find_surface_runtime(s)->gpu.resources.has_value());
}

TEST_F(GpuMeshSurface, BufferBeyondTheDeviceLimitIsRefused) {
  gfx::Limits limits = gfx::testing::limits_within(adapter_.limits());
  // The nine vertices need 9 x 52 = 468 bytes, so a limit of 400 refuses them, and the message
  // names both numbers.
  limits.max_buffer_size = 400;
  auto small = adapter_.request_device({"test::small_device", {}, limits});
  ASSERT_TRUE(small) << small.error().message;
  MeshSurface s = built_surface(square_and_triangle(), {{1, 1}, {1, 1}, {1, 1}});
  auto refused = prepare_gpu_buffers(s, small->first, nullptr, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "GPU buffer MeshSurface_VertexBuffer needs 468 bytes, exceeding the device allocation limit of 400 bytes");
}

}  // namespace
}  // namespace core::render
