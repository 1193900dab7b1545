// Models whose two halves share their texels, painted with the mirror
// symmetry across the plane between the halves on (as an imported surface
// starts): a grid whose left half mirrors its right in the texture, as game
// models are made, and two quads side by side over one UV square. A gesture
// over one half is painted there and, mirrored, over the other; each
// texel takes one share of it however many symmetry copies reach it, the
// share the preview showed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/model/surface/rebuild.hpp"
#include "core/state/tool/tool_controller.hpp"
#include "mathlib/camera/camera.hpp"
#include "tool_fixtures.hpp"

namespace core::state::tool {
namespace {

using fixture::pointer;
using mathlib::Vec2;
using mathlib::Vec3;
using model::layer::Color;
using model::layer::PixelKind;

// How the halves share the texture.
enum class Halves {
  // u = 0.1 + 0.4 |x|: the left half is the right one mirrored in u, one
  // island folded along x = 0 (the halves share the vertices there).
  Mirrored,
  // u = 0.1078125 + 0.8 (x + 1) on the left and 0.1078125 + 0.8 x on the
  // right: the same UV square twice, a seam along x = 0. The left quad's
  // middle, x = -0.5, lies on a column of texel centres (u = 32.5 / 64).
  Stacked,
  // u = 0.1 + 0.4 (x + 1): each half has texels of its own, mirrored in
  // the texture about its middle column (column c and 63 - c show mirror
  // points).
  Apart,
};

// A flat grid of 8 x 8 quads in the plane z = 0 over x and y in [-1, 1],
// facing +z, with v = 0.1 + 0.4 (y + 1) and u as `Halves` says, listing the
// left half's faces first or last, built as the program builds a surface
// (with its padding skirt). Mirror symmetry across x = 0 is on: view 1 is
// view 0's camera mirrored as the tool blit makes it. The layer is 64 x 64.
//
// View 0 is 64 x 64 pixels looking down -z with an orthographic projection
// that maps world x and y in [-1.25, 1.25] onto pixels [0, 63] (y down;
// column 19 shows x = -0.496, over the texel whose centre lies at x = -0.5
// on either grid); the context's camera shows the same. A pixel showing the grid holds, as the
// tool blit's records do, the layer texel under it and the surface point at
// that texel's centre through the face under the pixel.
struct HalvesScene : fixture::Scene {
  static constexpr int kView = 64;
  static constexpr int kLayer = 64;
  static constexpr int kQuads = 8;
  static constexpr float kHalfView = 1.25f;
  static constexpr float kMirrorX[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  HalvesScene(Halves halves, bool left_first, PixelKind kind, bool symmetry = true)
      : Scene({}, kLayer, kLayer, kind, {kView, kView}), halves_(halves) {
    build_mesh(left_first);
    surface = model::MeshSurface::make(mesh_);
    surface.texture_set_idx = 0;
    texture_set.padding = 2;
    texture_set.reference_resolution = {kLayer, kLayer};
    EXPECT_TRUE(model::surface::rebuild_caches(surface, std::span(&texture_set, 1), true));

    const float m[16] = {1 / kHalfView, 0, 0, 0, 0, 1 / kHalfView, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    views[0].projection = mathlib::Mat4::from_cols_array(m);
    views[0].domain_canvases.canvases = {fixture::canvas(PixelKind::R8, kView, kView),
                                         fixture::canvas(kind, kView, kView)};
    for (int j = 0; j < kView; ++j)
      for (int i = 0; i < kView; ++i)
        if (const std::optional<ToolBlitPixel> p = record_at(i, j))
          views[0].pixels[static_cast<std::size_t>(i + j * kView)] = *p;
    surface.symmetry.axis = {symmetry, false, false};
    if (symmetry) {
      add_view();
      views[1].projection = views[0].projection;
      views[1].view = mathlib::Mat4::from_cols_array(kMirrorX);
      views[1].domain_canvases.canvases = {fixture::canvas(PixelKind::R8, kView, kView),
                                           fixture::canvas(kind, kView, kView)};
    }
    auto c = fixture::context_with_views(views.size());
    for (std::size_t v = 0; v < views.size(); ++v) c.view_projections[v] = views[v].projection * views[v].view;
    c.viewport_size = {kView, kView};
    c.flow = Tracked<float>(0.5f);
    c.brush_radius[0] = Tracked<float>(0.12f);
    paint = std::make_shared<PaintContext>(std::move(c));
    set_primary(1, {1, 1, 1, 1});
    camera.position = {0, 0, 5};
    camera.projection = mathlib::camera::Orthographic{2 * kHalfView};
  }

  mathlib::camera::Camera camera;

  ToolContext tool_context() {
    ToolContext c = context();
    c.camera = &camera;
    return c;
  }

  /// The pixel column or row that shows world x or y.
  static float column_of(float x) { return (x / kHalfView + 1.0f) * 0.5f * (kView - 1); }
  static float row_of(float y) { return (1.0f - y / kHalfView) * 0.5f * (kView - 1); }
  /// Whether source face `face` lies left of x = 0.
  bool is_left(std::uint32_t face) const { return face < left_.size() && left_[face]; }

  model::layer::CanvasStorage& preview() { return views[0].domain_canvases.canvases[1]; }

 private:
  Halves halves_;
  model::TriangleMesh mesh_;
  std::vector<bool> left_;  // per face

  static float world_x(int i) { return (static_cast<float>(i) / (kView - 1) * 2.0f - 1.0f) * kHalfView; }
  static float world_y(int j) { return (1.0f - static_cast<float>(j) / (kView - 1) * 2.0f) * kHalfView; }

  Vec2 uv(float x, float y, bool left) const {
    const float v = 0.1f + 0.4f * (y + 1.0f);
    if (halves_ == Halves::Mirrored) return {0.1f + 0.4f * std::abs(x), v};
    if (halves_ == Halves::Apart) return {0.1f + 0.4f * (x + 1.0f), v};
    return {0.1078125f + 0.8f * (left ? x + 1.0f : x), v};
  }

  // Vertices (i, j) at x = 2i / 8 - 1, y = 2j / 8 - 1 for i, j in [0, 8];
  // quad (i, j) is the faces (00, 10, 11) and (00, 11, 01).
  void build_mesh(bool left_first) {
    std::vector<Vec3> p;
    for (int j = 0; j <= kQuads; ++j)
      for (int i = 0; i <= kQuads; ++i)
        p.push_back({2.0f * static_cast<float>(i) / kQuads - 1.0f, 2.0f * static_cast<float>(j) / kQuads - 1.0f, 0});
    std::vector<std::uint32_t> idx;
    std::vector<Vec2> uvs;
    std::vector<Vec3> normals;
    for (const bool left : {left_first, !left_first})
      for (int j = 0; j < kQuads; ++j)
        for (int i = left ? 0 : kQuads / 2; i < (left ? kQuads / 2 : kQuads); ++i) {
          const int corners[2][3][2] = {{{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 1}, {0, 1}}};
          for (const auto& face : corners) {
            for (const auto& c : face) {
              const auto v = static_cast<std::uint32_t>((j + c[1]) * (kQuads + 1) + i + c[0]);
              idx.push_back(v);
              uvs.push_back(uv(p[v].x, p[v].y, left));
              normals.push_back({0, 0, 1});
            }
            left_.push_back(left);
          }
        }
    const std::size_t corners = idx.size();
    mesh_.positions = model::SharedArray<Vec3>(std::move(p));
    mesh_.indices = model::SharedArray<std::uint32_t>(std::move(idx));
    mesh_.uvs = model::SharedArray<Vec2>(std::move(uvs));
    mesh_.normals = model::SharedArray<Vec3>(std::move(normals));
    mesh_.tangents = model::SharedArray<mathlib::Vec4>(std::vector<mathlib::Vec4>(corners, mathlib::Vec4{1, 0, 0, 1}));
  }

  // The record of pixel (i, j): the face under the pixel's point, the texel
  // under that point, and the point of the face's plane at the texel's
  // centre with its weights of the face's first two corners.
  std::optional<ToolBlitPixel> record_at(int i, int j) const {
    const Vec2 at{world_x(i), world_y(j)};
    const auto positions = mesh_.positions.span();
    const auto indices = mesh_.indices.span();
    const auto uvs = mesh_.uvs.span();
    for (std::size_t f = 0; f < left_.size(); ++f) {
      const Vec3 a = positions[indices[3 * f]], b = positions[indices[3 * f + 1]], c = positions[indices[3 * f + 2]];
      // Weights of (a, b, c) at a point of the plane z = 0.
      auto weights = [&](Vec2 q) {
        const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        const float wb = ((q.x - a.x) * (c.y - a.y) - (c.x - a.x) * (q.y - a.y)) / area;
        const float wc = ((b.x - a.x) * (q.y - a.y) - (q.x - a.x) * (b.y - a.y)) / area;
        return Vec3{1.0f - wb - wc, wb, wc};
      };
      const Vec3 w = weights(at);
      if (!(w.x >= 0 && w.y >= 0 && w.z >= 0)) continue;
      const Vec2 ua = uvs[3 * f], ub = uvs[3 * f + 1], uc = uvs[3 * f + 2];
      const Vec2 hit = w.x * ua + w.y * ub + w.z * uc;
      const float column = std::min(std::floor(hit.x * kLayer), kLayer - 1.0f);
      const float row = std::min(std::floor(hit.y * kLayer), kLayer - 1.0f);
      const Vec2 centre{(column + 0.5f) / kLayer, (row + 0.5f) / kLayer};
      // The weights of the texel's centre in the face's UV triangle, which
      // the face's plane carries to the world.
      const float area = (ub.x - ua.x) * (uc.y - ua.y) - (uc.x - ua.x) * (ub.y - ua.y);
      const float tb = ((centre.x - ua.x) * (uc.y - ua.y) - (uc.x - ua.x) * (centre.y - ua.y)) / area;
      const float tc = ((ub.x - ua.x) * (centre.y - ua.y) - (centre.x - ua.x) * (ub.y - ua.y)) / area;
      const float ta = 1.0f - tb - tc;
      ToolBlitPixel p;
      p.uv = centre;
      p.position = ta * a + tb * b + tc * c;
      p.triangle = static_cast<std::uint32_t>(f);
      p.barycentric = {ta, tb};
      return p;
    }
    return std::nullopt;
  }
};

// One gesture in view pixels: the press at the first point, drags through
// the rest, the release at the last.
struct Gesture {
  const char* name;
  std::uint8_t kind;  // the tool's kind code
  std::function<void(ToolOptions&)> options;
  std::vector<Vec2> path;
};

// The gestures over the left half at half strength (flow 0.5), each the
// same about the left half's middle, x = -0.5, as its mirror image is about
// the right half's: there the texture under one half's point is the texture
// under the other half's point that the mirrored gesture paints alike, on
// either grid (the stacked halves repeat the texture, the mirrored ones
// mirror it). A lasso, a radial ramp in scene space around the middle, a
// ramp in viewport space running down the screen (which both copies lay over
// every surface point alike), and a stroke of the soft round brush down the
// middle.
std::vector<Gesture> left_half_gestures() {
  const float left = HalvesScene::column_of(-0.8f), right = HalvesScene::column_of(-0.2f);
  const float top = HalvesScene::row_of(0.7f), bottom = HalvesScene::row_of(-0.7f);
  const float middle_x = 19.0f, middle_y = HalvesScene::row_of(0.0f);
  std::vector<Vec2> stroke;
  for (float y = 0.5f; y >= -0.5f; y -= 0.1f) stroke.push_back({middle_x, HalvesScene::row_of(y)});
  auto ramp = [](GradientShape shape, GradientSpace space) {
    return [shape, space](ToolOptions& o) {
      o.get_if<GradientOptions>()->gradient_module.shape.set(shape);
      o.get_if<GradientOptions>()->gradient_module.space.set(space);
    };
  };
  return {
      {"lasso", 5, {}, {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top + 10}}},
      {"radial ramp in scene space",
       4,
       ramp(GradientShape::Radial, GradientSpace::Scene),
       {{middle_x, middle_y}, {right, middle_y}}},
      {"ramp in viewport space down the screen",
       4,
       ramp(GradientShape::Linear, GradientSpace::Viewport),
       {{middle_x, HalvesScene::row_of(0.6f)}, {middle_x, HalvesScene::row_of(-0.6f)}}},
      {"soft brush stroke", 0, {}, stroke},
  };
}

// Runs `g` up to its release: the preview just before it, and the release's
// result.
struct GestureRun {
  model::layer::CanvasStorage preview;
  ToolStepResult result;
};
GestureRun run_gesture(HalvesScene& scene, const Gesture& g) {
  Tool tool = fixture::unthrottled_tool(ToolOptions::of_kind(g.kind), g.options);
  ToolContext context = scene.tool_context();
  ToolSteps steps;
  fixture::press_and_drag(tool, context, g.path, steps, 1.0f);
  model::layer::CanvasStorage preview = scene.preview();
  const Vec2 last = g.path.back();
  ToolPointerSample release = pointer(last.x, last.y, PointerPhase::Release);
  release.pressure = 1.0f;
  ToolStepResult result = dispatch_tool_step(tool, context, release, steps);
  return {std::move(preview), std::move(result)};
}

// How far the texels under the pixels of view 0 hold after a gesture what
// its preview showed there: pixels compared, pixels of each half the
// preview painted, and pixels whose texel differs from the preview by more
// than `tolerance` (the first few reported).
struct PreviewMatch {
  int compared = 0, left = 0, right = 0, differing = 0;
};
PreviewMatch match_preview(HalvesScene& scene, const GestureRun& run, float tolerance, float most) {
  PreviewMatch m;
  for (int j = 0; j < HalvesScene::kView; ++j)
    for (int i = 0; i < HalvesScene::kView; ++i) {
      const ToolBlitPixel& p = scene.views[0].pixels[static_cast<std::size_t>(i + j * HalvesScene::kView)];
      if (!p.has_triangle()) continue;
      const auto column = static_cast<std::uint64_t>(p.uv.x * HalvesScene::kLayer);
      const auto row = static_cast<std::uint64_t>(p.uv.y * HalvesScene::kLayer);
      const Color shown = run.preview.get_pixel(static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(j));
      const Color committed = scene.canvas_of(1).get_pixel(column, row);
      ++m.compared;
      if (shown.a > 0.05f) ++(scene.is_left(p.triangle) ? m.left : m.right);
      EXPECT_LE(shown.a, most + 1.0f / 255) << "pixel (" << i << ", " << j << ")";
      if (std::abs(committed.a - shown.a) > tolerance && ++m.differing <= 6)
        ADD_FAILURE() << "pixel (" << i << ", " << j << ") over texel (" << column << ", " << row << "): preview "
                      << shown.a << ", committed " << committed.a;
    }
  return m;
}

// With the symmetry on, a gesture over the left half: the texel under every
// pixel of either half holds after the release what the preview showed at
// that pixel just before it, and no pixel shows more than one share of the
// lasso's or a ramp's half strength. Before, each symmetry copy painted the
// shared texels again at the release: 0.75 where the lasso's preview showed
// 0.5, a ramp's coverage a committed as 1 - (1 - a)^2, the brush's edges
// darker after the release than while painting; and where both copies
// reached one surface point (the viewport ramp) the preview showed two
// shares there.
TEST(MirroredHalves, AGestureOverOneHalfWithSymmetryCommitsWhatItsPreviewShowed) {
  struct Mesh {
    const char* name;
    Halves halves;
    bool left_first;
  };
  const Mesh meshes[] = {{"mirrored halves, left listed first", Halves::Mirrored, true},
                         {"mirrored halves, right listed first", Halves::Mirrored, false},
                         {"stacked halves", Halves::Stacked, true}};
  for (const Mesh& mesh : meshes)
    for (const PixelKind kind : {PixelKind::Rgba8, PixelKind::Rgba32F})
      for (const Gesture& g : left_half_gestures()) {
        SCOPED_TRACE(std::string(mesh.name) + ", " + g.name + (kind == PixelKind::Rgba8 ? ", 8-bit" : ", float"));
        HalvesScene scene(mesh.halves, mesh.left_first, kind);
        const GestureRun run = run_gesture(scene, g);
        ASSERT_TRUE(run.result.recorder) << "the gesture changed texels";

        const float most = g.kind == 0 ? 1.0f : 0.5f;
        // The brush previews the pixels whose own point lies under the dab;
        // a pixel's record holds its texel's centre, up to half a texel
        // nearer, so the dab's faint rim can fall just outside them.
        const float tolerance = g.kind == 0 ? 0.03f : 0.01f;
        const PreviewMatch m = match_preview(scene, run, tolerance, most);
        EXPECT_EQ(m.differing, 0) << "of " << m.compared << " pixels";
        EXPECT_GT(m.left, 60) << "pixels of the left half the preview painted";
        EXPECT_GT(m.right, 60) << "pixels of the right half the preview painted";
      }
}

// With the symmetry off, a soft brush and a soft eraser stroked down the
// fold of the grid whose halves mirror each other in the texture: every
// dab reaches the texels along the fold through faces of both halves, and
// each such texel takes one share of the dab, from one of its two surface
// points, as the preview shows it at that point: after the release it
// holds what the preview showed at a pixel over it (or between what two
// such pixels showed). The dabs lie 0.004 left of the fold (on the centre
// of the texel under the pointer), so by their rims the two points of a
// texel weigh a little differently. Before, every face over a texel
// painted it: a texel previewed at 0.43 on both sides committed 0.67 =
// 1 - (1 - 0.43)^2, a darker line down the seam of the model.
TEST(MirroredHalves, WithSymmetryOffAStrokeDownTheFoldCommitsWhatItsPreviewShowed) {
  std::vector<Vec2> fold;
  for (float y = 0.5f; y >= -0.5f; y -= 0.1f) fold.push_back({HalvesScene::column_of(0.0f), HalvesScene::row_of(y)});
  const auto erase = [](ToolOptions& o) {
    o.get_if<PaintBrushOptions>()->surface_paint_kernel.surface_operation.set(SurfaceOperation::Erase);
  };
  const Gesture gestures[] = {{"soft brush stroke down the fold", 0, {}, fold},
                              {"soft eraser stroke down the fold", 0, erase, fold}};
  for (const bool left_first : {true, false})
    for (const PixelKind kind : {PixelKind::Rgba8, PixelKind::Rgba32F})
      for (const Gesture& g : gestures) {
        const bool erasing = &g != &gestures[0];
        SCOPED_TRACE(std::string(g.name) + (left_first ? ", left listed first" : ", right listed first") +
                     (kind == PixelKind::Rgba8 ? ", 8-bit" : ", float"));
        HalvesScene scene(Halves::Mirrored, left_first, kind, false);
        if (erasing) {
          // An opaque layer, which the view shows, to erase from.
          for (std::uint64_t y = 0; y < HalvesScene::kLayer; ++y)
            for (std::uint64_t x = 0; x < HalvesScene::kLayer; ++x) scene.canvas_of(1).set_pixel(x, y, {1, 1, 1, 1});
          sample_layer_into_slot(scene.views[0], scene.layer);
        }
        const GestureRun run = run_gesture(scene, g);
        ASSERT_TRUE(run.result.recorder) << "the gesture changed texels";

        // Per texel, the least and the most alpha the preview showed over
        // it, and on which sides of the fold it changed.
        struct Shown {
          float least = 2.0f, most = -1.0f;
          bool left = false, right = false;
        };
        std::map<std::pair<std::uint64_t, std::uint64_t>, Shown> texels;
        const float untouched = erasing ? 1.0f : 0.0f;
        for (int j = 0; j < HalvesScene::kView; ++j)
          for (int i = 0; i < HalvesScene::kView; ++i) {
            const ToolBlitPixel& p = scene.views[0].pixels[static_cast<std::size_t>(i + j * HalvesScene::kView)];
            if (!p.has_triangle()) continue;
            const float a = run.preview.get_pixel(static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(j)).a;
            Shown& t = texels[{static_cast<std::uint64_t>(p.uv.x * HalvesScene::kLayer),
                               static_cast<std::uint64_t>(p.uv.y * HalvesScene::kLayer)}];
            t.least = std::min(t.least, a);
            t.most = std::max(t.most, a);
            if (std::abs(a - untouched) > 0.05f) (scene.is_left(p.triangle) ? t.left : t.right) = true;
          }
        int both_sides = 0, outside = 0;
        for (const auto& [texel, shown] : texels) {
          both_sides += shown.left && shown.right ? 1 : 0;
          const float committed = scene.canvas_of(1).get_pixel(texel.first, texel.second).a;
          if ((committed < shown.least - 0.03f || committed > shown.most + 0.03f) && ++outside <= 6)
            ADD_FAILURE() << "texel (" << texel.first << ", " << texel.second << "): preview " << shown.least
                          << " to " << shown.most << ", committed " << committed;
        }
        EXPECT_EQ(outside, 0) << "of " << texels.size() << " texels";
        EXPECT_GT(both_sides, 20) << "texels along the fold the preview changed on both sides";
      }
}

// With the symmetry on, on a grid whose halves have texels of their own,
// gestures whose mirror images reach the same surface points as they do
// (across or beside the mirror plane): the texel under every pixel holds
// after the release what the preview showed there, the paint is the same
// on both sides of the plane (texel column c as column 63 - c), a point
// takes one share of the lasso's and the ramp's half strength however many
// copies reach it, and the brush paints its own side as it does without
// the symmetry. Before, both copies painted such a point, one share over
// the other: 0.75 inside both the lasso and its mirror image, a darker
// line down the plane under the brush.
TEST(MirroredHalves, GesturesByTheMirrorPlanePaintBothSidesAlikeWithOneShare) {
  const float top = HalvesScene::row_of(0.6f), bottom = HalvesScene::row_of(-0.6f);
  const float middle_y = HalvesScene::row_of(0.0f);
  std::vector<Vec2> stroke;
  // Column 30 shows the texel centred at x = -0.059, just left of the plane.
  for (float y = 0.5f; y >= -0.5f; y -= 0.1f) stroke.push_back({30.0f, HalvesScene::row_of(y)});
  const Gesture gestures[] = {
      {"lasso across the plane",
       5,
       {},
       {{HalvesScene::column_of(-0.5f), top},
        {HalvesScene::column_of(0.2f), top},
        {HalvesScene::column_of(0.2f), bottom},
        {HalvesScene::column_of(-0.5f), bottom},
        {HalvesScene::column_of(-0.5f), top + 10}}},
      {"ramp in scene space across the plane",
       4,
       [](ToolOptions& o) {
         o.get_if<GradientOptions>()->gradient_module.shape.set(GradientShape::Linear);
         o.get_if<GradientOptions>()->gradient_module.space.set(GradientSpace::Scene);
       },
       {{HalvesScene::column_of(-0.6f), middle_y}, {HalvesScene::column_of(0.3f), middle_y + 4}}},
      {"soft brush stroke beside the plane", 0, {}, stroke},
  };
  for (const PixelKind kind : {PixelKind::Rgba8, PixelKind::Rgba32F})
    for (const Gesture& g : gestures) {
      SCOPED_TRACE(std::string(g.name) + (kind == PixelKind::Rgba8 ? ", 8-bit" : ", float"));
      HalvesScene scene(Halves::Apart, true, kind);
      const GestureRun run = run_gesture(scene, g);
      ASSERT_TRUE(run.result.recorder) << "the gesture changed texels";
      const model::layer::CanvasStorage& layer = scene.canvas_of(1);
      const bool brush = g.kind == 0;
      const float tolerance = brush ? 0.03f : 0.01f;

      int painted = 0, differing = 0;
      for (int j = 0; j < HalvesScene::kView; ++j)
        for (int i = 0; i < HalvesScene::kView; ++i) {
          const ToolBlitPixel& p = scene.views[0].pixels[static_cast<std::size_t>(i + j * HalvesScene::kView)];
          if (!p.has_triangle()) continue;
          const Color shown = run.preview.get_pixel(static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(j));
          const Color committed = layer.get_pixel(static_cast<std::uint64_t>(p.uv.x * HalvesScene::kLayer),
                                                  static_cast<std::uint64_t>(p.uv.y * HalvesScene::kLayer));
          if (shown.a > 0.05f) ++painted;
          if (!brush) {
            EXPECT_LE(shown.a, 0.5f + 1.0f / 255) << "pixel (" << i << ", " << j << ")";
          }
          if (std::abs(committed.a - shown.a) > tolerance && ++differing <= 6)
            ADD_FAILURE() << "pixel (" << i << ", " << j << "): preview " << shown.a << ", committed " << committed.a;
        }
      EXPECT_EQ(differing, 0);
      EXPECT_GT(painted, 100);

      int asymmetric = 0;
      for (std::uint64_t y = 0; y < HalvesScene::kLayer; ++y)
        for (std::uint64_t x = 0; x < HalvesScene::kLayer / 2; ++x)
          if (std::abs(layer.get_pixel(x, y).a - layer.get_pixel(HalvesScene::kLayer - 1 - x, y).a) > 2.0f / 255 &&
              ++asymmetric <= 6)
            ADD_FAILURE() << "texel (" << x << ", " << y << ") " << layer.get_pixel(x, y).a << ", its mirror "
                          << layer.get_pixel(HalvesScene::kLayer - 1 - x, y).a;
      EXPECT_EQ(asymmetric, 0);

      if (brush) {
        HalvesScene alone(Halves::Apart, true, kind, false);
        ASSERT_TRUE(run_gesture(alone, g).result.recorder);
        int changed = 0;
        for (std::uint64_t y = 0; y < HalvesScene::kLayer; ++y)
          for (std::uint64_t x = 0; x < HalvesScene::kLayer / 2; ++x)
            if (std::abs(layer.get_pixel(x, y).a - alone.canvas_of(1).get_pixel(x, y).a) > 2.0f / 255 &&
                ++changed <= 6)
              ADD_FAILURE() << "texel (" << x << ", " << y << ") " << layer.get_pixel(x, y).a << ", without symmetry "
                            << alone.canvas_of(1).get_pixel(x, y).a;
        EXPECT_EQ(changed, 0) << "the stroke's own side as without the symmetry";
      }
    }
}

// The smudge and smooth brushes with the symmetry on, over the left half of
// the grid whose halves mirror each other in the texture: the mirrored copy
// of each dab reaches only texels the dab itself takes, so the layer comes
// out as without the symmetry. Before, the mirrored copy smudged or
// smoothed the shared texels a second time.
TEST(MirroredHalves, SmudgeAndSmoothOverOneHalfWorkTheSharedTexelsOnce) {
  const float middle = HalvesScene::row_of(0.1f);
  std::vector<Vec2> stroke;
  for (float x = -0.35f; x >= -0.65f; x -= 0.05f) stroke.push_back({HalvesScene::column_of(x), middle});
  const Gesture gestures[] = {{"smudge", 3, {}, stroke}, {"smooth", 2, {}, stroke}};
  // Red texels where u < 0.32 (|x| < 0.55), blue ones beyond, in stripes
  // of half strength every fourth row; the views show the layer.
  auto paint_layer = [](HalvesScene& scene) {
    for (std::uint64_t y = 0; y < HalvesScene::kLayer; ++y)
      for (std::uint64_t x = 0; x < HalvesScene::kLayer; ++x) {
        const float a = y % 4 == 0 ? 0.5f : 1.0f;
        scene.canvas_of(1).set_pixel(x, y, x < 20 ? Color{a, 0, 0, a} : Color{0, 0, a, a});
      }
    for (ToolBlitSlot& view : scene.views) {
      view.pixels = scene.views[0].pixels;
      sample_layer_into_slot(view, scene.layer);
    }
  };
  for (const Gesture& g : gestures) {
    SCOPED_TRACE(g.name);
    HalvesScene mirrored(Halves::Mirrored, true, PixelKind::Rgba32F);
    HalvesScene alone(Halves::Mirrored, true, PixelKind::Rgba32F, false);
    for (HalvesScene* scene : {&mirrored, &alone}) {
      // A brush wide enough that its dabs, a fifth of the radius apart,
      // pick colours more than a texel away.
      auto c = *scene->paint;
      c.brush_radius[0] = Tracked<float>(0.3f);
      scene->paint = std::make_shared<PaintContext>(std::move(c));
      paint_layer(*scene);
    }
    const model::layer::CanvasStorage before = mirrored.canvas_of(1);
    ASSERT_TRUE(run_gesture(mirrored, g).result.recorder);
    ASSERT_TRUE(run_gesture(alone, g).result.recorder);
    int worked = 0, differing = 0;
    for (std::uint64_t y = 0; y < HalvesScene::kLayer; ++y)
      for (std::uint64_t x = 0; x < HalvesScene::kLayer; ++x) {
        const Color with = mirrored.canvas_of(1).get_pixel(x, y), without = alone.canvas_of(1).get_pixel(x, y);
        if (with != before.get_pixel(x, y)) ++worked;
        if (std::abs(with.r - without.r) + std::abs(with.b - without.b) + std::abs(with.a - without.a) > 1e-5f &&
            ++differing <= 6)
          ADD_FAILURE() << "texel (" << x << ", " << y << "): " << with.r << " " << with.b << " " << with.a
                        << ", without symmetry " << without.r << " " << without.b << " " << without.a;
      }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(worked, 30) << "texels the stroke changed";
  }
}

}  // namespace
}  // namespace core::state::tool
