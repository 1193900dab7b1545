#include "core/state/tool/triangle_pick.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/model/mesh_surface.hpp"
#include "core/model/texture_set.hpp"
#include "draw/shape_canvas_shapes.hpp"
#include "draw/shape_draw_list.hpp"

namespace core::state::tool {
namespace {

using mathlib::Vec2;
using mathlib::Vec3;
using model::ViewportSceneContent;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The unit UV square as two triangles sharing its diagonal: 0 below it
// ((0, 0), (1, 0), (1, 1)), 1 above ((0, 0), (1, 1), (0, 1)); positions are
// the UVs at z = 2. Triangle `hidden` (if any) is hidden.
model::MeshSurface square_surface(std::optional<std::size_t> hidden = std::nullopt) {
  const std::vector<Vec2> corners = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
  std::vector<Vec3> positions;
  std::vector<std::uint32_t> indices;
  for (Vec2 c : corners) {
    indices.push_back(static_cast<std::uint32_t>(positions.size()));
    positions.push_back({c.x, c.y, 2});
  }
  model::TriangleMesh mesh;
  mesh.positions = model::SharedArray<Vec3>(positions);
  mesh.indices = model::SharedArray<std::uint32_t>(indices);
  mesh.uvs = model::SharedArray<Vec2>(corners);
  auto surface = model::MeshSurface::make(mesh);
  if (hidden) surface.source_triangle_states[*hidden].visible = 0;
  return surface;
}

// A w x h slot with identity matrices (the UV plane's point (X, Y) is at NDC
// (X, Y)) and no triangle under any pixel.
ToolBlitSlot slot_of(std::int32_t w, std::int32_t h) {
  ToolBlitSlot slot;
  slot.resolution = {w, h};
  slot.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  return slot;
}

// A default texture set: reference width 0, so aspect 1.
const model::TextureSet kAnySet{};

TEST(TrianglePick, SceneReadsThePickRecordUnderThePointer) {
  std::vector<ToolBlitSlot> slots = {slot_of(4, 3)};
  slots[0].pixels[1 + 4 * 2].triangle = 1;  // pixel (1, 2)
  slots[0].pixels[0].triangle = 0;          // pixel (0, 0)
  slots[0].pixels[3].triangle = 9;          // past the mesh's triangles
  const auto surface = square_surface();
  const auto hidden = square_surface(1);
  struct Row {
    const char* name;
    const model::MeshSurface& surface;
    float x, y;
    std::size_t slot;
    std::optional<std::uint32_t> expected;
  };
  const Row rows[] = {
      {"a visible triangle", surface, 1.7f, 2.2f, 0, 1},
      {"a hidden triangle", hidden, 1.7f, 2.2f, 0, {}},
      {"negative coordinates count as 0", surface, -3.0f, -0.5f, 0, 0},
      {"no triangle under the pixel", surface, 2.5f, 1.5f, 0, {}},
      {"a triangle past the mesh", surface, 3.5f, 0.5f, 0, {}},
      {"at the width", surface, 4.0f, 0.0f, 0, {}},
      {"at the height", surface, 0.0f, 3.0f, 0, {}},
      {"not finite", surface, kNaN, 0.0f, 0, {}},
      {"no such slot", surface, 1.7f, 2.2f, 1, {}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(pick_triangle(slots, ViewportSceneContent::Scene3d, kAnySet, row.surface, row.x, row.y, row.slot),
              row.expected)
        << row.name;
  }
  EXPECT_EQ(pick_triangle(slots, ViewportSceneContent::ReferenceBoard, kAnySet, surface, 1.7f, 2.2f, 0),
            std::nullopt);
  std::vector<ToolBlitSlot> empty = {slot_of(0, 3)};
  EXPECT_EQ(pick_triangle(empty, ViewportSceneContent::Scene3d, kAnySet, surface, 0, 0, 0), std::nullopt);
}

TEST(TrianglePick, UvPanelSearchesTheUvLayout) {
  // 5 x 5 pixels over NDC -1 .. 1: pixel x lands on u = x / 2 - 0.5 and
  // pixel y on v = 1.5 - y / 2 (divided by the aspect around 0.5).
  std::vector<ToolBlitSlot> slots = {slot_of(5, 5)};
  slots[0].pixels[1 + 5 * 4].triangle = 0;  // pixel (1, 4): its record's UV decides
  slots[0].pixels[1 + 5 * 4].uv = {0.25f, 0.75f};
  model::TextureSet wide;
  wide.reference_resolution = {64, 32};  // aspect 0.5
  model::TextureSet square = wide;
  square.uv_aspect_ratio = model::TextureSetUvAspectRatio::Square;
  const auto surface = square_surface();
  struct Row {
    const char* name;
    const model::TextureSet& set;
    const model::MeshSurface& surface;
    float x, y;
    std::optional<std::uint32_t> expected;
  };
  const auto hidden0 = square_surface(0);
  const Row rows[] = {
      {"below the diagonal", kAnySet, surface, 2.5f, 2.5f, 0},   // (0.75, 0.25)
      {"above the diagonal", kAnySet, surface, 1.5f, 1.5f, 1},   // (0.25, 0.75)
      {"on the shared edge: the lower index", kAnySet, surface, 2.0f, 2.0f, 0},  // (0.5, 0.5)
      {"on the shared edge, the lower one hidden", kAnySet, hidden0, 2.0f, 2.0f, 1},
      {"outside every triangle", kAnySet, surface, 0.5f, 0.5f, {}},      // (-0.25, 1.25)
      {"the record's UV", kAnySet, surface, 1.2f, 4.4f, 1},
      {"aspect 0.5 doubles v's distance from the centre", wide, surface, 1.5f, 1.4f, {}},  // (0.25, 1.1)
      {"a square set has aspect 1", square, surface, 1.5f, 1.4f, 1},              // (0.25, 0.8)
  };
  for (const Row& row : rows) {
    EXPECT_EQ(pick_triangle(slots, ViewportSceneContent::Uv2d, row.set, row.surface, row.x, row.y, 0), row.expected)
        << row.name;
  }
  // A slot one pixel wide maps every pointer to NDC x = 0 (u = 0.5).
  std::vector<ToolBlitSlot> narrow = {slot_of(1, 5)};
  EXPECT_EQ(pick_triangle(narrow, ViewportSceneContent::Uv2d, kAnySet, surface, 0.9f, 2.5f, 0),
            0u);  // (0.5, 0.25)
  EXPECT_EQ(pick_triangle(narrow, ViewportSceneContent::Uv2d, kAnySet, surface, 0.9f, 1.5f, 0),
            1u);  // (0.5, 0.75)
}

TEST(TrianglePick, HoverOutlinesThePickedTriangle) {
  std::vector<ToolBlitSlot> slots = {slot_of(5, 5)};
  slots[0].pixels[2 + 5 * 2].triangle = 1;
  slots[0].pixels[2 + 5 * 2].uv = {0.25f, 0.75f};
  const auto surface = square_surface();
  draw::ShapeDrawList list(draw::ShapeListKind::Scene);
  list.set_view(draw::SceneView{5, 5, {}, 1.5f});
  const Vec3 earlier[1] = {{0, 0, 0}};
  draw::SceneSegments dot;
  dot.points = earlier;
  dot.width = 1;
  list.push_points_3d(dot);  // one point before
  ASSERT_TRUE(highlight_hovered_triangle({2.5f, 2.5f}, slots, list, surface, kAnySet, ViewportSceneContent::Scene3d));
  ASSERT_EQ(list.records().size(), 2u);
  const draw::ParamsData& r = list.records()[1];
  EXPECT_EQ(r.xform_projection, draw::to_floats(list.view_transform()));
  EXPECT_EQ(r.color, 0xC0FFFFFFu);
  EXPECT_EQ(r.base_vertex, 1u);
  EXPECT_EQ(r.vertex_count, 3u);
  EXPECT_EQ(r.draw_mode, 2u);
  EXPECT_EQ(r.width, 3u);  // round(2 x 1.5)
  EXPECT_EQ(r.outline_width, 3u);
  EXPECT_EQ(r.depth_test_bias, -1.0f);
  EXPECT_EQ(r._padding, 6u);
  EXPECT_EQ(r.pixel_snap_enabled, 1u);
  EXPECT_TRUE(list.changed);
  // Triangle 1's world corners.
  EXPECT_EQ(std::vector<float>(list.vertices().begin() + 4, list.vertices().end()),
            (std::vector<float>{0, 0, 2, 0, 1, 1, 2, 0, 0, 1, 2, 0}));

  // In a UV panel the corners lie on the UV plane, v scaled by the aspect.
  model::TextureSet wide;
  wide.reference_resolution = {64, 32};
  draw::ShapeDrawList uv(draw::ShapeListKind::Scene);
  ASSERT_TRUE(highlight_hovered_triangle({2.5f, 2.5f}, slots, uv, surface, wide, ViewportSceneContent::Uv2d));
  EXPECT_EQ(uv.vertices(), (std::vector<float>{-0.5f, -0.25f, 0, 0, 0.5f, 0.25f, 0, 0, -0.5f, 0.25f, 0, 0}));

  // Nothing under the pointer, or a hidden triangle: nothing drawn.
  draw::ShapeDrawList none(draw::ShapeListKind::Scene);
  EXPECT_FALSE(highlight_hovered_triangle({0.5f, 0.5f}, slots, none, surface, kAnySet, ViewportSceneContent::Scene3d));
  EXPECT_FALSE(
      highlight_hovered_triangle({2.5f, 2.5f}, slots, none, square_surface(1), kAnySet, ViewportSceneContent::Scene3d));
  EXPECT_TRUE(none.records().empty());
}

}  // namespace
}  // namespace core::state::tool
