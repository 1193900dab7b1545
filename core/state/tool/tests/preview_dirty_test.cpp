// What a preview tool's move queues for the display: the pixels its last
// frame drew (put back from the saved canvases) and those its new frame
// draws, not the whole viewport; pixels that did not change stay as they
// are on screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <variant>
#include <vector>

#include "commit_tools_fixtures.hpp"

namespace core::state::tool {
namespace {

using fixture::pointer;
using mathlib::Vec2;
using model::IRect;

// Every pixel of the 16 x 16 view of the quad scene, every preview canvas.
using Pictures = std::vector<std::vector<model::layer::Color>>;
Pictures pictures(const fixture::QuadScene& scene) {
  Pictures out;
  for (const auto& canvas : scene.views[0].domain_canvases.canvases) {
    std::vector<model::layer::Color> pixels;
    for (std::uint64_t y = 0; y < 16; ++y)
      for (std::uint64_t x = 0; x < 16; ++x) pixels.push_back(canvas.get_pixel(x, y));
    out.push_back(std::move(pixels));
  }
  return out;
}
bool differs(const Pictures& a, const Pictures& b, int x, int y) {
  for (std::size_t k = 0; k < a.size(); ++k)
    if (a[k][static_cast<std::size_t>(y * 16 + x)] != b[k][static_cast<std::size_t>(y * 16 + x)]) return true;
  return false;
}
// The area of the box around the pixels where `a` and `b` differ.
int box_area(const Pictures& a, const Pictures& b) {
  int x0 = 16, y0 = 16, x1 = 0, y1 = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if (differs(a, b, x, y)) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
  return x1 > x0 ? (x1 - x0) * (y1 - y0) : 0;
}

TEST(PreviewDirty, AMoveQueuesOnlyWhatItsFramesDrew) {
  struct Row {
    const char* name;
    std::uint8_t kind;
    std::vector<Vec2> path;  // the press, then the moves; the last move is watched
  };
  const Row rows[] = {
      {"gradient", 4, {{2.5f, 8.5f}, {5.5f, 8.5f}, {8.5f, 8.5f}}},
      {"shape clip", 5, {{2.5f, 2.5f}, {6.5f, 3.5f}, {3.5f, 6.5f}}},
      {"stamp", 9, {{8.5f, 8.5f}, {10.5f, 8.5f}, {11.5f, 8.5f}}},
      {"decal", 10, {{6.5f, 6.5f}, {8.5f, 8.5f}, {10.5f, 9.5f}}},
      {"filter", 8, {{2.5f, 8.5f}, {5.5f, 8.5f}, {9.5f, 8.5f}}},
  };
  for (const Row& row : rows) {
    fixture::QuadScene scene;
    scene.build_hierarchy();
    scene.fill_layer({0.2f, 0.4f, 0.6f, 1.0f});
    for (std::uint64_t y = 0; y < 16; ++y)
      for (std::uint64_t x = 0; x < 16; ++x) scene.preview().set_pixel(x, y, {0.2f, 0.4f, 0.6f, 1.0f});
    auto paint = *scene.paint;
    paint.brush_radius[0] = Tracked<float>(0.15f);  // the decal's: 2.4 pixels
    scene.paint = std::make_shared<PaintContext>(std::move(paint));
    ToolContext context = scene.context();
    context.camera = &scene.camera;
    ToolSteps steps;
    ToolOptions options = ToolOptions::of_kind(row.kind);
    if (auto* clip = options.get_if<ShapeClipOptions>()) clip->viewport_shape.shape.set(ViewportShapeKind::Rectangle);
    Tool tool = fixture::unthrottled_tool(options);

    const Pictures saved = pictures(scene);
    dispatch_tool_step(tool, context, pointer(row.path[0].x, row.path[0].y, PointerPhase::Press), steps);
    for (std::size_t i = 1; i + 1 < row.path.size(); ++i)
      dispatch_tool_step(tool, context, pointer(row.path[i].x, row.path[i].y, PointerPhase::Drag), steps);
    const Pictures before = pictures(scene);
    scene.dirty.borrow_mut()->value().rects.clear();
    dispatch_tool_step(tool, context, pointer(row.path.back().x, row.path.back().y, PointerPhase::Drag), steps);
    const Pictures after = pictures(scene);
    const std::vector<IRect> queued = scene.dirty.borrow()->value().rects;

    int changed = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        if (!differs(before, after, x, y)) continue;
        ++changed;
        const bool covered = std::any_of(queued.begin(), queued.end(), [&](IRect r) {
          return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
        });
        EXPECT_TRUE(covered) << row.name << ": pixel " << x << "," << y << " changed unseen";
      }
    EXPECT_GT(changed, 0) << row.name << ": the move changed the preview; drawn before " << box_area(saved, before)
                          << ", after " << box_area(saved, after) << ", queued " << queued.size();
    // No more than the boxes of what the two frames drew over the saved
    // canvases.
    int area = 0;
    for (IRect r : queued) area += std::max(0, std::min(r.x + r.w, 16) - std::max(r.x, 0)) *
                                   std::max(0, std::min(r.y + r.h, 16) - std::max(r.y, 0));
    EXPECT_LE(area, box_area(saved, before) + box_area(saved, after)) << row.name;

    // A hover, as every idle frame of the panel gives, queues nothing.
    scene.dirty.borrow_mut()->value().rects.clear();
    dispatch_tool_step(tool, context, pointer(row.path.back().x, row.path.back().y, PointerPhase::Hover), steps);
    EXPECT_TRUE(scene.dirty.borrow()->value().rects.empty()) << row.name;
  }
}

}  // namespace
}  // namespace core::state::tool
