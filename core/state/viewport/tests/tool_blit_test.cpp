#include "core/state/viewport/tool/tool_blit.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <cmath>
#include <string>
#include <vector>

#include "camera/projection.hpp"
#include "core/model/model.hpp"
#include "core/model/surface/rebuild.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/render/mesh_surface.hpp"
#include "gfx/gfx.hpp"
#include "gfx/tests/gpu_fixture.hpp"

namespace core::state::viewport {
namespace {

using mathlib::IVec2;
using mathlib::Mat4;
using mathlib::Vec2;
using mathlib::Vec3;
using mathlib::Vec4;
using model::layer::CanvasStorage;
using model::layer::Color;
using model::layer::DomainStorage;
using tool::ToolBlitPixel;

// ---------------------------------------------------------------------------
// Without a GPU

TEST(ToolBlitRecords, ReadBackTargetsBecomePickRecords) {
  const float none = std::bit_cast<float>(ToolBlitPixel::kNoTriangle);
  const std::vector<Vec4> target0 = {{std::bit_cast<float>(5u), 1, 2, 3}, {none, 9, 9, 9},
                                     {std::bit_cast<float>(7u), 4, 5, 6}, {0, 0, 0, 0}};
  const std::vector<Vec4> target1 = {{0.25f, 0.5f, 0.125f, 0.75f}, {9, 9, 9, 9}, {1, 0, 0.5f, 0.5f}, {0, 0, 0, 0}};
  std::vector<ToolBlitPixel> out(4);
  convert_pick_records(target0, target1, true, 7, out);
  EXPECT_EQ(out[0], (ToolBlitPixel{{0.25f, 0.5f}, {0.125f, 0.75f}, 5, {1, 2, 3}}));
  EXPECT_EQ(out[1], ToolBlitPixel{});  // the clear value: no triangle, all zero
  EXPECT_EQ(out[2], ToolBlitPixel{});  // triangle 7 of 7 does not exist
  EXPECT_EQ(out[3].triangle, 0u);      // a real triangle 0 at the origin
  // A failed read-back leaves zeros behind: they read as no triangle, not as
  // triangle 0 at the origin.
  convert_pick_records(std::vector<Vec4>(4), std::vector<Vec4>(4), false, 7, out);
  for (const ToolBlitPixel& p : out) EXPECT_FALSE(p.has_triangle());
}

TEST(ToolBlitCamera, InstancesMirrorTheViewportCamera) {
  mathlib::camera::Camera cam;
  cam.position = {1, 2, 5};
  cam.forward = {0, 0, -2};
  cam.up = {0, 1, 0};
  cam.projection = mathlib::camera::Perspective{0.8f};
  const IVec2 size{200, 100};
  // The identity instance is the viewport's own camera.
  const InstanceCamera same = instance_camera(cam, Mat4::identity(), size);
  const Mat4 view = cam.view_matrix();
  const Mat4 projection = camera::reversed_depth_projection(cam.projection, cam.near, cam.far, 2.0f);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(same.view.at(r, c), view.at(r, c), 1e-6f) << r << c;
      EXPECT_EQ(same.projection.at(r, c), projection.at(r, c)) << r << c;
    }
  EXPECT_EQ(same.eye, cam.position);

  // Mirrored across x = 0: the eye moves, the image flips horizontally, so a
  // point and its mirror image land on the same pixel.
  Mat4 mirror;
  mirror.at(0, 0) = -1;
  const InstanceCamera mirrored = instance_camera(cam, mirror, size);
  EXPECT_EQ(mirrored.eye, (Vec3{-1, 2, 5}));
  const Vec3 p{0.7f, 1.5f, -1.0f};
  const Vec4 a = (same.projection * same.view) * Vec4{p.x, p.y, p.z, 1};
  const Vec4 b = (mirrored.projection * mirrored.view) * Vec4{-p.x, p.y, p.z, 1};
  EXPECT_NEAR(a.x / a.w, b.x / b.w, 1e-5f);
  EXPECT_NEAR(a.y / a.w, b.y / b.w, 1e-5f);
  EXPECT_NEAR(a.z / a.w, b.z / b.w, 1e-5f);
  EXPECT_LT(mathlib::determinant(mirrored.projection * mirrored.view), 0.0f);
}

// ---------------------------------------------------------------------------
// On the GPU

// The GPU state of a test device: lockable like the window's GPU cell.
class TestGpuState final : public GpuStateAccess {
 public:
  TestGpuState(const gfx::Device& device, const gfx::Queue& queue) : device_(device), queue_(queue) {}
  std::optional<GpuLease> try_lock_for_writing() override {
    std::unique_lock lock(mutex, std::try_to_lock);
    if (!lock.owns_lock() || !has_context) return std::nullopt;
    return GpuLease{&device_, &queue_, std::move(lock)};
  }
  std::shared_mutex mutex;
  bool has_context = true;

 private:
  const gfx::Device& device_;
  const gfx::Queue& queue_;
};

// An n x n grid of quads over the world square [x0, x1] x [-0.5, 0.5] at z
// = 0, facing +z, UV (x, y) mapped onto [0, 1]^2 (v down: UV y = 0.5 - y).
model::TriangleMesh grid_mesh(int n, float x0, float x1) {
  std::vector<Vec3> positions;
  std::vector<std::uint32_t> indices;
  std::vector<Vec2> uvs;
  std::vector<Vec3> normals;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) positions.push_back({x0 + (x1 - x0) * i / n, -0.5f + 1.0f * j / n, 0});
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const auto v = static_cast<std::uint32_t>(j * (n + 1) + i);
      const auto w = static_cast<std::uint32_t>(n + 1);
      for (std::uint32_t k : {v, v + 1, v + w + 1, v, v + w + 1, v + w}) indices.push_back(k);
    }
  for (std::uint32_t k : indices) {
    const Vec3 p = positions[k];
    uvs.push_back({(p.x - x0) / (x1 - x0), 0.5f - p.y});
    normals.push_back({0, 0, 1});
  }
  model::TriangleMesh m;
  m.positions = model::SharedArray<Vec3>(positions);
  m.indices = model::SharedArray<std::uint32_t>(indices);
  m.uvs = model::SharedArray<Vec2>(uvs);
  m.normals = model::SharedArray<Vec3>(normals);
  m.tangents = model::SharedArray<Vec4>(std::vector<Vec4>(indices.size(), Vec4{1, 0, 0, 1}));
  return m;
}

class GpuToolBlit : public gfx::testing::GpuTest {
 protected:
  // A model with one surface (the grid over [x0, x1]), a texture set with
  // one 12 x 12 layer whose colour domain texel (x, y) is (x, y, 0, 1), and
  // the surface's GPU buffers made; mirror axes as given.
  void make_model(float x0, float x1, bool mirror_x, bool gpu_buffers = true) {
    model = model::Model::make_empty();
    model.domains.custom.push_back(model::Domain::make("Color", model::CanvasFormat::FloatColor,
                                                       model::DomainUsage::Color));
    model::layer::CanvasLayer layer;
    layer.resolution = {12, 12};
    CanvasStorage colour = *model::layer::Canvas::create(model::CanvasFormat::FloatColor, 12, 12);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) colour.set_pixel(x, y, {float(x), float(y), 0, 1});
    layer.domain_storages = {DomainStorage::disabled(), DomainStorage::canvas(std::move(colour))};
    model::TextureSet set;
    set.layers.push_back(std::move(layer));
    set.active_layer_idx = 0;
    model.texture_sets.push_back(std::move(set));
    model::MeshSurface surface = model::surface::make_surface(grid_mesh(4, x0, x1));
    surface.texture_set_idx = 0;
    surface.symmetry.axis = {mirror_x, false, false};
    ASSERT_TRUE(model::surface::rebuild_caches(surface, model.texture_sets, true));
    if (gpu_buffers) {
      ASSERT_TRUE(render::prepare_gpu_buffers(surface, device_, &queue_, model.texture_sets));
    }
    model.surfaces.surfaces.push_back(std::move(surface));
    model.surfaces.active_surface_idx = 0;
  }

  // An orthographic camera at (0, 0, 5) looking down -z, 2 units wide: on
  // an 8 x 8 viewport pixel (i, j) has its centre at world x = -1 + (i +
  // 0.5) / 4, y = 1 - (j + 0.5) / 4.
  static mathlib::camera::Camera ortho() {
    mathlib::camera::Camera c;
    c.position = {0, 0, 5};
    c.forward = {0, 0, -1};
    c.up = {0, 1, 0};
    c.near = 0.1f;
    c.far = 10.0f;
    c.projection = mathlib::camera::Orthographic{2.0f};
    return c;
  }

  ToolBlitOutcome run(model::ViewportSceneContent content = model::ViewportSceneContent::Scene3d,
                      IVec2 size = {8, 8}) {
    const mathlib::camera::Camera cam = ortho();
    return ToolBlit::run(ToolBlitViewport::of(blit, size, cam, content), model, gpu);
  }

  model::Model model;
  ViewportToolBlit blit;
  TestGpuState gpu{device_, queue_};
};

TEST_F(GpuToolBlit, EveryPixelLearnsTheTexelUnderIt) {
  make_model(-0.5f, 0.5f, false);
  blit.tool_preview = true;
  testing::internal::CaptureStdout();
  EXPECT_EQ(run(), ToolBlitOutcome::Rendered);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("[tool_blit] resolution: 8x8, duration: ", 0), 0u) << out;
  EXPECT_FALSE(blit.tool_preview);
  ASSERT_EQ(blit.tool_blit_slots.size(), 1u);
  const tool::ToolBlitSlot& slot = blit.tool_blit_slots[0];
  EXPECT_EQ(slot.resolution, (IVec2{8, 8}));
  EXPECT_EQ(slot.layer_resolution, (mathlib::UVec2{12, 12}));
  EXPECT_EQ(slot.eye, (Vec3{0, 0, 5}));
  ASSERT_EQ(slot.pixels.size(), 64u);
  ASSERT_EQ(slot.domain_canvases.canvases.size(), 2u);

  const auto& mesh = model.surfaces.surfaces[0].source_mesh;
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i) {
      const ToolBlitPixel& p = slot.pixels[std::size_t(j * 8 + i)];
      const float x = -1 + (i + 0.5f) / 4, y = 1 - (j + 0.5f) / 4;
      const std::string at = std::to_string(i) + "," + std::to_string(j);
      if (std::fabs(x) > 0.5f || std::fabs(y) > 0.5f) {
        EXPECT_EQ(p, ToolBlitPixel{}) << at;
        EXPECT_EQ(slot.domain_canvases.canvases[1].get_pixel(i, j), Color{}) << at;
        continue;
      }
      ASSERT_TRUE(p.has_triangle()) << at;
      ASSERT_LT(p.triangle, 32u) << at;
      // The layer texel under the pixel and its centre: UV (x + 0.5, 0.5 -
      // y) on a layer of 12 texels per unit.
      const int tx = static_cast<int>(std::floor((x + 0.5f) * 12)), ty = static_cast<int>(std::floor((0.5f - y) * 12));
      EXPECT_NEAR(p.uv.x, (tx + 0.5f) / 12, 1e-6f) << at;
      EXPECT_NEAR(p.uv.y, (ty + 0.5f) / 12, 1e-6f) << at;
      EXPECT_NEAR(p.position.x, p.uv.x - 0.5f, 1e-5f) << at;
      EXPECT_NEAR(p.position.y, 0.5f - p.uv.y, 1e-5f) << at;
      EXPECT_NEAR(p.position.z, 0.0f, 1e-6f) << at;
      // The barycentric weights put the pixel centre on its triangle.
      const std::uint32_t* idx = &mesh.indices[3 * p.triangle];
      const float w2 = 1 - p.barycentric.x - p.barycentric.y;
      const Vec3 q = p.barycentric.x * mesh.positions[idx[0]] + p.barycentric.y * mesh.positions[idx[1]] +
                     w2 * mesh.positions[idx[2]];
      EXPECT_NEAR(q.x, x, 1e-5f) << at;
      EXPECT_NEAR(q.y, y, 1e-5f) << at;
      // The colour canvas holds the layer texel there.
      EXPECT_EQ(slot.domain_canvases.canvases[1].get_pixel(i, j), (Color{float(tx), float(ty), 0, 1})) << at;
      // A disabled mask reads white where a surface is seen.
      EXPECT_EQ(slot.domain_canvases.canvases[0].get_pixel(i, j), (Color{1, 1, 1, 1})) << at;
    }
}

TEST_F(GpuToolBlit, AMirrorAxisAddsAFlippedInstance) {
  // The surface lies right of the mirror plane only: the mirrored instance
  // sees it on the left, with its winding reversed (drawn by the clockwise
  // pipeline; the other would cull it).
  make_model(0.26f, 0.76f, true);
  testing::internal::CaptureStdout();
  EXPECT_EQ(run(), ToolBlitOutcome::Rendered);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(blit.tool_blit_slots.size(), 2u);
  const auto& s0 = blit.tool_blit_slots[0];
  const auto& s1 = blit.tool_blit_slots[1];
  EXPECT_EQ(s1.instance.at(0, 0), -1.0f);
  EXPECT_LT(s1.projection.at(0, 0), 0.0f);
  int covered = 0;
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i) {
      const ToolBlitPixel& a = s0.pixels[std::size_t(j * 8 + i)];
      const ToolBlitPixel& b = s1.pixels[std::size_t(j * 8 + 7 - i)];
      EXPECT_EQ(a.triangle, b.triangle) << i << "," << j;
      EXPECT_EQ(a.position, b.position) << i << "," << j;
      covered += a.has_triangle();
      if (i < 4) {
        EXPECT_FALSE(a.has_triangle()) << i << "," << j;
      }
    }
  EXPECT_EQ(covered, 8);  // columns 5 and 6 of rows 2 to 5
}

TEST_F(GpuToolBlit, SkippedWorkLeavesNoTriangleBehind) {
  // A surface without GPU buffers is not rendered: the run says so, and
  // the new records read "no triangle", not triangle 0 at the origin.
  make_model(-0.5f, 0.5f, false, false);
  blit.tool_preview = true;
  EXPECT_EQ(run(), ToolBlitOutcome::Skipped);
  EXPECT_FALSE(blit.tool_preview);
  ASSERT_EQ(blit.tool_blit_slots.size(), 1u);
  ASSERT_EQ(blit.tool_blit_slots[0].pixels.size(), 64u);
  for (const ToolBlitPixel& p : blit.tool_blit_slots[0].pixels) EXPECT_FALSE(p.has_triangle());

  // A busy GPU state: nothing rendered, nothing sampled, but the slots
  // follow the symmetry.
  make_model(-0.5f, 0.5f, true);
  {
    std::shared_lock reader(gpu.mutex);
    EXPECT_EQ(run(), ToolBlitOutcome::Skipped);
  }
  ASSERT_EQ(blit.tool_blit_slots.size(), 2u);
  EXPECT_TRUE(blit.tool_blit_slots[1].pixels.empty());
  gpu.has_context = false;
  EXPECT_EQ(run(), ToolBlitOutcome::Skipped);
}

TEST_F(GpuToolBlit, WithoutATargetNothingChanges) {
  make_model(-0.5f, 0.5f, false);
  blit.tool_preview = true;
  struct Row {
    std::string name;
    std::function<void(model::Model&)> change;
    model::ViewportSceneContent content;
  };
  const Row rows[] = {
      {"reference board", [](model::Model&) {}, model::ViewportSceneContent::ReferenceBoard},
      {"no active surface", [](model::Model& m) { m.surfaces.active_surface_idx.reset(); },
       model::ViewportSceneContent::Scene3d},
      {"surface index past the list", [](model::Model& m) { m.surfaces.active_surface_idx = 3; },
       model::ViewportSceneContent::Scene3d},
      {"no texture set", [](model::Model& m) { m.surfaces.surfaces[0].texture_set_idx.reset(); },
       model::ViewportSceneContent::Scene3d},
      {"no active layer", [](model::Model& m) { m.texture_sets[0].active_layer_idx.reset(); },
       model::ViewportSceneContent::Scene3d},
      {"UV plane without a texture set", [](model::Model&) {}, model::ViewportSceneContent::Uv2d},
  };
  for (const Row& r : rows) {
    make_model(-0.5f, 0.5f, false);
    r.change(model);
    EXPECT_EQ(run(r.content), ToolBlitOutcome::NoTarget) << r.name;
    EXPECT_TRUE(blit.tool_preview) << r.name;
    EXPECT_TRUE(blit.tool_blit_slots.empty()) << r.name;
  }
}

TEST_F(GpuToolBlit, AnEmptyViewportRendersNothing) {
  make_model(-0.5f, 0.5f, false);
  testing::internal::CaptureStdout();
  EXPECT_EQ(run(model::ViewportSceneContent::Scene3d, {0, 8}), ToolBlitOutcome::Rendered);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_EQ(blit.tool_blit_slots.size(), 1u);
  EXPECT_TRUE(blit.tool_blit_slots[0].pixels.empty());
  EXPECT_EQ(blit.tool_blit_slots[0].domain_canvases.canvases.size(), 2u);
  EXPECT_EQ(blit.tool_blit_slots[0].domain_canvases.canvases[1].pixel_count(), 0u);
}

}  // namespace
}  // namespace core::state::viewport
