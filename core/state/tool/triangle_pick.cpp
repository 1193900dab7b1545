/*
 * Turns a pointer position into a source triangle, then outlines that triangle or grows it to a
 * set. A 3D panel takes the triangle straight from the blit record at the pixel, while a UV panel
 * first finds a UV point and then searches the triangles' UV corners for it. The hover outline
 * runs the same pick, so it shows what a pick through slot 0 would return. Growing compares island
 * ids only and needs no slots. No state is kept between calls.
 */
#include "core/state/tool/triangle_pick.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/model/mesh_surface.hpp"
#include "core/model/texture_set.hpp"
#include "core/state/tool/surface_view.hpp"
#include "draw/shape_canvas_shapes.hpp"
#include "draw/shape_draw_list.hpp"

namespace core::state::tool {

using mathlib::Vec2;
using mathlib::Vec3;
using mathlib::Vec4;
using model::ViewportSceneContent;

namespace {


// Whether triangle `t` of `surface` is shown (its state's second byte);
// triangles without a state count as hidden.
bool is_visible(const model::MeshSurface& surface, std::size_t t) {
  return t < surface.source_triangle_states.size() && surface.source_triangle_states[t].visible != 0;
}

// The UV point under pixel (x, y) of `slot`: the plane z = 0 through the
// world origin, unprojected at the origin's depth.
Vec2 unproject_to_uv_plane(const ToolBlitSlot& slot, float x, float y, float aspect) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  const mathlib::Mat4 m = slot.projection * slot.view;
  const Vec4 c = m * Vec4{0, 0, 0, 1};
  // The negated comparison also catches a NaN w. The NaN point returned here fails the finite
  // check in pick_triangle and so ends as no pick.
  if (!(std::fabs(c.w) >= 1e-6f)) return {kNaN, kNaN};
  const std::int32_t w = slot.resolution.x;
  const std::int32_t h = slot.resolution.y;
  // Pixels 0 and w - 1 map to -1 and 1, so x = 50 with w = 101 gives 0. A single-pixel panel would
  // divide by zero and takes the middle instead.
  const float ndc_x = w == 1 ? 0.0f : 2.0f * x / static_cast<float>(w - 1) - 1.0f;
  const float ndc_y = h == 1 ? 0.0f : 1.0f - 2.0f * y / static_cast<float>(h - 1);
  // Multiplying by c.w undoes the perspective divide, so the pixel and the origin's depth c.z form
  // one clip-space point.
  const Vec4 q = mathlib::inverse(m) * Vec4{ndc_x * c.w, ndc_y * c.w, c.z, c.w};
  if (!(std::fabs(q.w) >= 1e-6f)) return {kNaN, kNaN};
  return {q.x / q.w + 0.5f, (q.y / q.w) / aspect + 0.5f};
}

// The visible triangle whose UV corners hold `p` most deeply.
std::optional<std::uint32_t> triangle_at_uv(const model::MeshSurface& surface, Vec2 p) {
  // UVs are read three per triangle in corner order, not through the index list, which here only
  // gives the triangle count.
  const auto& uvs = surface.source_mesh.uvs;
  const std::size_t count = surface.source_mesh.indices.size() / 3;
  std::optional<std::uint32_t> best;
  float best_score = 0.0f;
  for (std::size_t t = 0; t < count && 3 * t + 2 < uvs.size(); ++t) {
    if (!is_visible(surface, t)) continue;
    const Vec2 a = uvs[3 * t], b = uvs[3 * t + 1], c = uvs[3 * t + 2];
    const Vec2 e0 = b - a, e1 = c - a, e2 = p - a;
    const float d00 = mathlib::dot(e0, e0), d01 = mathlib::dot(e0, e1), d11 = mathlib::dot(e1, e1);
    const float d20 = mathlib::dot(e2, e0), d21 = mathlib::dot(e2, e1);
    const float den = d00 * d11 - d01 * d01;
    if (!(std::fabs(den) > 1e-12f)) continue;
    // v and w are the weights of corners b and c. For corners (0,0), (1,0), (0,1) and p = (0.25,
    // 0.25) they are both 0.25 and u is 0.5, so the score is 0.25.
    const float v = (d11 * d20 - d01 * d21) / den;
    const float w = (d00 * d21 - d01 * d20) / den;
    const float u = 1.0f - v - w;
    // fmin ignores a NaN operand, as the depth test wants.
    const float score = std::fmin(std::fmin(v, w), u);
    if (score < -1e-5f) continue;
    // The strict comparison keeps the earlier triangle when UV islands are stacked and score the
    // same.
    if (!best || score > best_score) {
      best = static_cast<std::uint32_t>(t);
      best_score = score;
    }
  }
  return best;
}

}  // namespace

std::optional<std::uint32_t> pick_triangle(std::span<const ToolBlitSlot> slots, ViewportSceneContent content,
                                           const model::TextureSet& texture_set, const model::MeshSurface& surface,
                                           float x, float y, std::size_t slot_index) {
  if (slot_index >= slots.size()) return {};
  const ToolBlitSlot& slot = slots[slot_index];
  const std::int32_t w = slot.resolution.x;
  const std::int32_t h = slot.resolution.y;
  if (w < 1 || h < 1 || !std::isfinite(x) || !std::isfinite(y)) return {};
  if (x >= static_cast<float>(w) || y >= static_cast<float>(h)) return {};
  const auto column = static_cast<std::size_t>(std::max(0.0f, std::floor(x)));
  const auto row = static_cast<std::size_t>(std::max(0.0f, std::floor(y)));
  // Records lie row by row: with w = 100, the pointer (3.7, 2.2) reads record 203. The bounds
  // tests above keep the column inside its row.
  const std::size_t index = column + static_cast<std::size_t>(w) * row;
  const ToolBlitPixel* record = index < slot.pixels.size() ? &slot.pixels[index] : nullptr;

  if (content == ViewportSceneContent::Scene3d) {
    if (record == nullptr || !record->has_triangle()) return {};
    const std::uint32_t t = record->triangle;
    if (!is_visible(surface, t)) return {};
    return t;
  }
  if (content != ViewportSceneContent::Uv2d) return {};
  // A missing record is no failure here, unlike in 3D: the pixel is unprojected instead.
  const Vec2 p = record != nullptr && record->has_triangle() ? record->uv
                                                             : unproject_to_uv_plane(slot, x, y, texture_set.uv_aspect());
  if (!is_finite(p) || surface.source_mesh.indices.size() < 3) return {};
  return triangle_at_uv(surface, p);
}

bool highlight_hovered_triangle(Vec2 pointer, std::span<const ToolBlitSlot> slots, draw::ShapeDrawList& scene_list,
                                const model::MeshSurface& surface, const model::TextureSet& texture_set,
                                ViewportSceneContent content) {
  const std::optional<std::uint32_t> picked =
      pick_triangle(slots, content, texture_set, surface, pointer.x, pointer.y, 0);
  if (!picked) return false;
  const std::size_t corner = std::size_t{*picked} * 3;
  std::array<Vec3, 3> corners;
  if (content == ViewportSceneContent::Scene3d) {
    const auto& indices = surface.source_mesh.indices;
    const auto& positions = surface.source_mesh.positions;
    for (std::size_t k = 0; k < 3; ++k) {
      // A missing index becomes positions.size(), so the one test below rejects both a short index
      // list and an index past the positions.
      const std::size_t i = corner + k < indices.size() ? indices[corner + k] : positions.size();
      if (i >= positions.size()) return false;
      corners[k] = positions[i];
    }
  } else {
    const float aspect = texture_set.uv_aspect();
    const auto& uvs = surface.source_mesh.uvs;
    if (corner + 3 > uvs.size()) return false;
    for (std::size_t k = 0; k < 3; ++k) {
      const Vec2 uv = uvs[corner + k];
      // Inverse of the mapping in unproject_to_uv_plane: with aspect 2, UV (0.75, 0.75) becomes
      // (0.25, 0.5, 0), and that point maps back to the same UV.
      corners[k] = {uv.x - 0.5f, (uv.y - 0.5f) * aspect, 0.0f};
    }
  }
  scene_list.push_loop_3d({
      .points = corners,
      .model = mathlib::Mat4::identity(),
      .width = 2,
      .outline_width = 2,
      .depth_test_bias = -1.0f,
      .color = 0xC0FFFFFFu,
  });
  return true;
}

TriangleSet triangle_group(TopologyElement element, const model::MeshSurface& surface, std::uint32_t triangle) {
  const SurfaceView view = SurfaceView::of(surface);
  if (element == TopologyElement::SingleTriangle || triangle >= view.face_islands.size()) return {triangle};
  // Each face_islands entry holds the UV island id at 0 and the connected part id at 1. Element
  // values above 2 also take 1.
  const std::size_t key = element == TopologyElement::UvIsland ? 0 : 1;
  const std::uint32_t wanted = view.face_islands[triangle][key];
  TriangleSet group;
  for (std::size_t t = 0; t < view.face_islands.size(); ++t)
    if (view.face_islands[t][key] == wanted) group.insert(static_cast<std::uint32_t>(t));
  return group;
}

}  // namespace core::state::tool
