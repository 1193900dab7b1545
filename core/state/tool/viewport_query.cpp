#include "core/state/tool/viewport_query.hpp"

#include <cmath>
#include <limits>

#include "core/model/mesh_surface.hpp"
#include "core/model/texture_set.hpp"
#include "core/state/tool/dab_spacing.hpp"
#include "core/state/tool/surface_view.hpp"

namespace core::state::tool {
namespace {

using mathlib::Mat4;
using mathlib::Vec2;
using mathlib::Vec4;

bool triangle_visible(const model::MeshSurface& surface, std::uint64_t triangle) {
  return triangle < surface.source_triangle_states.size() && surface.source_triangle_states[triangle].visible != 0;
}

// The UV point of a UV view pixel without a surface: unprojected through the
// view's camera at the clip depth of the world origin.
std::optional<Vec2> unprojected_uv(const ToolBlitSlot& view, float x, float y, float aspect) {
  const Mat4 view_projection = view.projection * view.view;
  const Vec4 origin = view_projection * Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  if (!(std::fabs(origin.w) >= 1e-6f)) return std::nullopt;
  const float w = static_cast<float>(view.resolution.x), h = static_cast<float>(view.resolution.y);
  const float nx = w < 2.0f ? 0.0f : x / (w - 1.0f) * 2.0f - 1.0f;
  const float ny = h < 2.0f ? 0.0f : 1.0f - y / (h - 1.0f) * 2.0f;
  const Vec4 p = mathlib::inverse(view_projection) * Vec4{nx, ny, origin.z / origin.w, 1.0f};
  if (!(std::fabs(p.w) >= 1e-6f)) return std::nullopt;
  return Vec2{p.x / p.w + 0.5f, p.y / p.w / aspect + 0.5f};
}

}  // namespace

void ViewportQuery::mark_viewport_dirty() const {
  if (!dirty) return;
  auto region = dirty->borrow_mut();
  if (region->has_value()) (*region)->add_rect({0, 0, size.x, size.y});
}

std::optional<std::uint32_t> pick_triangle(const ViewportQuery& query, model::ViewportSceneContent content,
                                           const model::TextureSet& texture_set, const model::MeshSurface& surface,
                                           float x, float y, std::size_t copy) {
  if (copy >= query.views.size()) return std::nullopt;
  const ToolBlitSlot& view = query.views[copy];
  if (view.resolution.x < 1 || view.resolution.y < 1) return std::nullopt;
  if (!(x >= 0.0f && y >= 0.0f && x < static_cast<float>(view.resolution.x) &&
        y < static_cast<float>(view.resolution.y)))
    return std::nullopt;
  const ToolBlitPixel* pixel = pick_record_at(view, x, y);

  switch (content) {
    case model::ViewportSceneContent::Scene3d:
      if (!pixel || !pixel->has_triangle() || !triangle_visible(surface, pixel->triangle)) return std::nullopt;
      return pixel->triangle;
    case model::ViewportSceneContent::Uv2d: {
      std::optional<Vec2> uv;
      if (pixel && pixel->has_triangle()) {
        uv = pixel->uv;
      } else {
        const auto& ref = texture_set.reference_resolution;
        const float aspect = texture_set.uv_aspect_ratio == model::TextureSetUvAspectRatio::Square || ref.x == 0
                                 ? 1.0f
                                 : static_cast<float>(ref.y) / static_cast<float>(ref.x);
        uv = unprojected_uv(view, x, y, aspect);
      }
      if (!uv) return std::nullopt;
      const SurfaceView s = SurfaceView::of(surface);
      std::optional<std::uint32_t> best;
      float best_weight = -std::numeric_limits<float>::infinity();
      for (std::size_t k = 0; k < s.triangle_count(); ++k) {
        if (!s.has_triangle(k) || !triangle_visible(surface, s.source_faces[k])) continue;
        const auto c = s.triangle_uvs(k);
        const float area = mathlib::cross(c[1] - c[0], c[2] - c[0]);
        if (area == 0.0f || !std::isfinite(area)) continue;
        const float w0 = mathlib::cross(c[1] - *uv, c[2] - *uv) / area;
        const float w1 = mathlib::cross(c[2] - *uv, c[0] - *uv) / area;
        const float w2 = 1.0f - w0 - w1;
        const float least = std::min({w0, w1, w2});
        if (!(least >= -1e-5f)) continue;
        if (least > best_weight) {
          best_weight = least;
          best = s.source_faces[k];
        }
      }
      return best;
    }
    case model::ViewportSceneContent::ReferenceBoard:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace core::state::tool
