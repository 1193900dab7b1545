// Two halves of a model that share one UV island, as mirrored halves of a
// game character do: a commit tool's gesture over one half commits into the
// shared texels what its preview showed there, whichever half the mesh
// lists first.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/model/surface/rebuild.hpp"
#include "core/state/tool/tool_controller.hpp"
#include "tool_fixtures.hpp"

namespace core::state::tool {
namespace {

using fixture::pointer;
using mathlib::Vec2;
using mathlib::Vec3;
using model::layer::Color;

// A folded card seen from the front: the right half lies in the plane
// z = 0 over x in [0, 1], facing the view; the left half is hinged to it
// along x = 0 and turned 60 degrees towards the view, so that it faces the
// view at cos 60 = 0.5 and shows over x in [-0.5, 0]. Both have y in
// [-0.5, 0.5] and share the hinge's vertices. A point at distance s from
// the hinge and height t = y + 0.5 has UV (0.125 + 0.75 s, 0.125 + 0.75 t)
// on either half: the left half is the right one mirrored in u, one island
// folded over itself. The layer is 32 x 32 (the island covers texels 4 to
// 27 both ways), with a padding of 2 texels all round it.
//
// View 0 is 64 x 64 pixels looking down -z with an orthographic projection
// that maps world x and y in [-1.2, 1.2] onto pixels [0, 63] (y down). A
// pixel showing the card holds, as the tool blit's records do, the layer
// texel under it and the surface point at that texel's centre.
struct FoldedCardScene : fixture::Scene {
  static constexpr int kView = 64;
  static constexpr int kLayer = 32;
  static constexpr float kHalfView = 1.2f;

  explicit FoldedCardScene(bool right_listed_first)
      : Scene({}, kLayer, kLayer, model::layer::PixelKind::Rgba32F, {kView, kView}),
        right_first_(right_listed_first) {
    surface = model::MeshSurface::make(mesh());
    surface.texture_set_idx = 0;
    surface.symmetry.axis = {false, false, false};
    texture_set.padding = 2;
    texture_set.reference_resolution = {kLayer, kLayer};
    EXPECT_TRUE(model::surface::rebuild_caches(surface, std::span(&texture_set, 1), true));

    const float m[16] = {1 / kHalfView, 0, 0, 0, 0, 1 / kHalfView, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    views[0].projection = mathlib::Mat4::from_cols_array(m);
    views[0].domain_canvases.canvases = {fixture::canvas(model::layer::PixelKind::R8, kView, kView),
                                         fixture::canvas(model::layer::PixelKind::Rgba32F, kView, kView)};
    for (int j = 0; j < kView; ++j)
      for (int i = 0; i < kView; ++i)
        if (const std::optional<ToolBlitPixel> p = record_at(i, j))
          views[0].pixels[static_cast<std::size_t>(i + j * kView)] = *p;
    auto c = fixture::context_with_views();
    c.viewport_size = {kView, kView};
    c.flow = Tracked<float>(1.0f);
    paint = std::make_shared<PaintContext>(std::move(c));
    set_primary(1, {1, 1, 1, 1});
  }

  /// Whether source face `face` belongs to the right half.
  bool is_right(std::uint32_t face) const { return (face < 2) == right_first_; }

  /// The pixel column or row that shows world x or y.
  static float column_of(float x) { return (x / kHalfView + 1.0f) * 0.5f * (kView - 1); }
  static float row_of(float y) { return (1.0f - y / kHalfView) * 0.5f * (kView - 1); }

  model::layer::CanvasStorage& preview() { return views[0].domain_canvases.canvases[1]; }

 private:
  static constexpr float kTurn = std::numbers::pi_v<float> / 3;
  bool right_first_;

  // The point at (s, t) of the right or the left half, and its normal.
  static Vec3 point(bool right, float s, float t) {
    return right ? Vec3{s, t - 0.5f, 0} : Vec3{-s * std::cos(kTurn), t - 0.5f, s * std::sin(kTurn)};
  }
  static Vec3 normal(bool right) { return right ? Vec3{0, 0, 1} : Vec3{std::sin(kTurn), 0, std::cos(kTurn)}; }
  static Vec2 uv(float s, float t) { return {0.125f + 0.75f * s, 0.125f + 0.75f * t}; }

  // Each half's two triangles in its (s, t) corners, wound to face the
  // view: (00, 10, 11) and (00, 11, 01) on the right, the mirror image's
  // (00, 11, 10) and (00, 01, 11) on the left.
  static constexpr int kCorners[2][2][3][2] = {
      {{{0, 0}, {1, 1}, {1, 0}}, {{0, 0}, {0, 1}, {1, 1}}},  // left
      {{{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 1}, {0, 1}}},  // right
  };

  model::TriangleMesh mesh() const {
    // Vertices: the hinge's two (s = 0), then s = 1 at t = 0 and 1 of the
    // right half, then of the left.
    const std::vector<Vec3> p = {point(true, 0, 0), point(true, 0, 1), point(true, 1, 0),
                                 point(true, 1, 1), point(false, 1, 0), point(false, 1, 1)};
    auto vertex = [](bool right, int s, int t) -> std::uint32_t {
      if (s == 0) return static_cast<std::uint32_t>(t);
      return static_cast<std::uint32_t>((right ? 2 : 4) + t);
    };
    std::vector<std::uint32_t> idx;
    std::vector<Vec2> uvs;
    std::vector<Vec3> normals;
    for (bool right : {right_first_, !right_first_})
      for (const auto& tri : kCorners[right ? 1 : 0])
        for (const auto& c : tri) {
          idx.push_back(vertex(right, c[0], c[1]));
          uvs.push_back(uv(static_cast<float>(c[0]), static_cast<float>(c[1])));
          normals.push_back(normal(right));
        }
    model::TriangleMesh m;
    const std::size_t corners = idx.size();
    m.positions = model::SharedArray<Vec3>(p);
    m.indices = model::SharedArray<std::uint32_t>(std::move(idx));
    m.uvs = model::SharedArray<Vec2>(std::move(uvs));
    m.normals = model::SharedArray<Vec3>(std::move(normals));
    m.tangents = model::SharedArray<mathlib::Vec4>(std::vector<mathlib::Vec4>(corners, mathlib::Vec4{1, 0, 0, 1}));
    return m;
  }

  // The record of pixel (i, j): the half its ray meets (they do not overlap
  // on the screen), the texel under the point hit, and the surface point at
  // the texel's centre with its source triangle and weights.
  std::optional<ToolBlitPixel> record_at(int i, int j) const {
    const float x = (static_cast<float>(i) / (kView - 1) * 2.0f - 1.0f) * kHalfView;
    const float y = (1.0f - static_cast<float>(j) / (kView - 1) * 2.0f) * kHalfView;
    if (!(std::abs(y) <= 0.5f)) return std::nullopt;
    bool right = true;
    float s = x;
    if (x < 0) {
      right = false;
      s = -x / std::cos(kTurn);
    }
    if (!(s >= 0.0f && s <= 1.0f)) return std::nullopt;
    const Vec2 hit = uv(s, y + 0.5f);
    const float column = std::min(std::floor(hit.x * kLayer), kLayer - 1.0f);
    const float row = std::min(std::floor(hit.y * kLayer), kLayer - 1.0f);
    const Vec2 centre{(column + 0.5f) / kLayer, (row + 0.5f) / kLayer};
    const float cs = (centre.x - 0.125f) / 0.75f, ct = (centre.y - 0.125f) / 0.75f;
    ToolBlitPixel p;
    p.uv = centre;
    p.position = point(right, cs, ct);
    // Which of the half's triangles holds (cs, ct), and its weights of
    // that triangle's first two corners.
    const bool lower = ct <= cs;
    const std::uint32_t first_face = right == right_first_ ? 0 : 2;
    p.triangle = first_face + (lower ? 0 : 1);
    if (right)
      p.barycentric = lower ? Vec2{1.0f - cs, cs - ct} : Vec2{1.0f - ct, cs};
    else
      p.barycentric = lower ? Vec2{1.0f - cs, ct} : Vec2{1.0f - ct, ct - cs};
    return p;
  }
};

// One gesture of a commit tool in view pixels: the press at the first
// point, drags through the rest, the release at the last.
struct Gesture {
  const char* name;
  std::uint8_t kind;  // the tool's kind code
  std::function<void(ToolOptions&)> options;
  std::vector<Vec2> path;
  Color layer;  // the layer's colour before, shown by the view
};

// A gesture over the right half only, with either half listed first: the
// texel under every pixel of the right half holds after the release what
// the preview showed at that pixel just before it. The lasso and the
// gradient leave the left half outside (outside the outline; past the
// ramp's end, where it paints nothing); the filter, over the whole view,
// is held off the left half by the front-facing limit (the left half faces
// the view at 0.5, below its threshold), which passes it as a target.
// Before, a texel went to the first listed triangle that reached it even
// where that triangle declined it, so with the left half listed first the
// shared texels stayed as they were.
TEST(StackedIslands, AGestureOverOneHalfCommitsWhatItsPreviewShowedWhicheverHalfIsListedFirst) {
  const float x_mid = FoldedCardScene::column_of(0.5f), y_mid = FoldedCardScene::row_of(0.0f);
  const float x_right = FoldedCardScene::column_of(1.0f), x_hinge = FoldedCardScene::column_of(0.0f);
  const float top = FoldedCardScene::row_of(0.4f), bottom = FoldedCardScene::row_of(-0.4f);
  const Gesture gestures[] = {
      // From a point above the left half, off the card, so that the
      // outline's box reaches over the left half's triangles by the hinge
      // and the commit's culling keeps them.
      {"lasso",
       5,
       {},
       {{x_hinge - 2.5f, top - 15}, {x_right - 2, top + 1}, {x_right - 4, bottom}, {x_hinge + 2.5f, bottom},
        {x_hinge + 2.5f, top + 3}},
       {}},
      {"gradient from the right edge to the hinge",
       4,
       [](ToolOptions& o) {
         o.get_if<GradientOptions>()->gradient_module.shape.set(GradientShape::Linear);
         o.get_if<GradientOptions>()->gradient_module.space.set(GradientSpace::Viewport);
       },
       {{x_right, y_mid}, {x_hinge, y_mid}},
       {}},
      {"red filter, front-facing only",
       8,
       [](ToolOptions& o) {
         SurfaceInfluenceProvider& influence = o.get_if<FilterOptions>()->surface_influence_provider;
         influence.use_front_facing.set(true);
         influence.front_facing_threshold.set(0.7f);
       },
       {{x_mid - 8, y_mid}, {x_mid - 8 + FoldedCardScene::kView / 4.0f, y_mid}},
       {0.2f, 0.2f, 0.2f, 1}},
  };
  for (const Gesture& g : gestures)
    for (bool right_first : {true, false}) {
      SCOPED_TRACE(std::string(g.name) + ", the mesh listing the " + (right_first ? "right" : "left") + " half first");
      FoldedCardScene scene(right_first);
      for (std::uint64_t y = 0; y < FoldedCardScene::kLayer; ++y)
        for (std::uint64_t x = 0; x < FoldedCardScene::kLayer; ++x) scene.canvas_of(1).set_pixel(x, y, g.layer);
      for (std::uint64_t y = 0; y < FoldedCardScene::kView; ++y)
        for (std::uint64_t x = 0; x < FoldedCardScene::kView; ++x) scene.preview().set_pixel(x, y, g.layer);
      Tool tool = fixture::unthrottled_tool(ToolOptions::of_kind(g.kind), g.options);
      ToolContext context = scene.context();
      ToolSteps steps;
      fixture::press_and_drag(tool, context, g.path, steps);
      const model::layer::CanvasStorage preview = scene.preview();
      const Vec2 last = g.path.back();
      ASSERT_TRUE(dispatch_tool_step(tool, context, pointer(last.x, last.y, PointerPhase::Release), steps).recorder)
          << "the commit changed texels";

      int compared = 0, painted = 0, differing = 0;
      for (int j = 0; j < FoldedCardScene::kView; ++j)
        for (int i = 0; i < FoldedCardScene::kView; ++i) {
          const ToolBlitPixel& p = scene.views[0].pixels[static_cast<std::size_t>(i + j * FoldedCardScene::kView)];
          if (!p.has_triangle() || !scene.is_right(p.triangle)) continue;
          const auto column = static_cast<std::uint64_t>(p.uv.x * FoldedCardScene::kLayer);
          const auto row = static_cast<std::uint64_t>(p.uv.y * FoldedCardScene::kLayer);
          const Color shown = preview.get_pixel(static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(j));
          const Color committed = scene.canvas_of(1).get_pixel(column, row);
          ++compared;
          if (shown != g.layer) ++painted;
          if (std::abs(committed.a - shown.a) > 1e-4f || std::abs(committed.r - shown.r) > 1e-4f) {
            if (++differing <= 8)
              ADD_FAILURE() << "pixel (" << i << ", " << j << ") over texel (" << column << ", " << row
                            << "): preview " << shown.r << " " << shown.a << ", committed " << committed.r << " "
                            << committed.a;
          }
        }
      EXPECT_EQ(differing, 0) << "of " << compared << " pixels";
      EXPECT_GT(painted, 100) << "pixels the preview painted";
    }
}

}  // namespace
}  // namespace core::state::tool
