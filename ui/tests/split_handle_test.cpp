// The split between the viewport panels: the panels' shares and the gap
// between them, the grab band over the gap, and a drag that posts the new
// ratio which the core stores for the next frame.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/state/editor/editor_action.hpp"
#include "toolkit/core/platform.hpp"
#include "toolkit/widget/property/property_change.hpp"
#include "ui_test_support.hpp"

namespace ui {
namespace {

namespace tk = toolkit::core;
namespace editor = core::state::editor;
using core::model::PanelDistribution;
using core::model::PanelSplitDirection;
using tk::kLuPixel;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class PanelSplit : public testing::InterfaceTest {
 protected:
  PanelSplit() {
    auto& layout = state->model.layout;
    layout.panels.push_back(core::model::new_panel());
    layout.panels[1].content = core::model::ViewportSceneContent::Uv2d;
    layout.distribution = PanelDistribution::Split;
    rebuild();
  }
  void rebuild() {
    state->editor.initial_setup.reset();
    state->sync_viewport_states();
    show();
  }
  void arrange(PanelSplitDirection direction, float ratio) {
    state->model.layout.split_direction = direction;
    state->model.layout.split_ratio.overwrite(ratio);
    rebuild();
  }
  int axis() const { return state->model.layout.split_direction == PanelSplitDirection::Horizontal ? 0 : 1; }
  const tk::NodeLayout& panel(int i) {
    const tk::Node* v = h.find(i == 0 ? "v0" : "v1");
    EXPECT_NE(v, nullptr);
    static const tk::NodeLayout none;
    return v ? v->layout : none;
  }
  // A window position (logical pixels) `offset` (1/256 pixels) from the
  // middle of the gap along the split, halfway down the first panel across.
  std::pair<float, float> from_gap(tk::Lu offset) {
    const tk::NodeLayout& first = panel(0);
    const int a = axis(), c = 1 - a;
    const tk::Lu along = first.absolute[a] + first.size[a] + 2 * kLuPixel + offset;
    const tk::Lu across = first.absolute[c] + first.size[c] / 2;
    const float p = static_cast<float>(along) / kLuPixel, q = static_cast<float>(across) / kLuPixel;
    return a == 0 ? std::pair{p, q} : std::pair{q, p};
  }
  // The cursor after the pointer came from the inspector bar to (x, y).
  // (A panel's hover may open the document set-up, which a rebuild closes.)
  std::uint32_t cursor_at(float x, float y) {
    const auto away = h.centre_of("main_inspector_panel");
    EXPECT_TRUE(away.has_value());
    if (away) h.hover(away->first, away->second);
    rebuild();
    h.hover(x, y);
    return h.platform().cursors.empty() ? 0 : h.platform().cursors.back();
  }
  // The ratio changes posted since the last look, as (phase, value); fails
  // on any editor action (the panels under the band hear nothing).
  std::vector<std::pair<int, float>> changes() {
    std::vector<std::pair<int, float>> out;
    for (auto& m : h.take_queued()) {
      EXPECT_EQ(editor::editor_action_of(*m), nullptr) << "a panel took the input";
      if (const auto* c = tk::message_cast<toolkit::widget::PropertyChange>(*m)) {
        EXPECT_EQ(c->key, state->model.layout.split_ratio.stamp());
        const float* v = c->value ? tk::message_value<float>(*c->value) : nullptr;
        EXPECT_NE(v, nullptr);
        out.emplace_back(c->phase, v ? *v : kNaN);
        state->handle_message(*m, {});
      }
    }
    return out;
  }
};

// The first panel gets (r x (L - 4 px)) / 256 of the length, r its share
// clamped to 0.2..0.8 in 1/256 steps (the least share when the ratio is not
// a number); the second the rest after the 4-pixel gap; the stored ratio
// stays as it was.
TEST_F(PanelSplit, ThePanelsShareTheLengthAroundAFourPixelGap) {
  struct Row {
    PanelSplitDirection direction;
    float ratio;
    float laid_out;
  } rows[] = {{PanelSplitDirection::Horizontal, 0.5f, 0.5f}, {PanelSplitDirection::Horizontal, 0.9f, 0.8f},
              {PanelSplitDirection::Horizontal, 0.1f, 0.2f}, {PanelSplitDirection::Horizontal, kNaN, 0.2f},
              {PanelSplitDirection::Vertical, 0.3f, 0.3f}};
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.ratio << (r.direction == PanelSplitDirection::Vertical ? " vertical" : ""));
    arrange(r.direction, r.ratio);
    const int a = axis(), c = 1 - a;
    const tk::NodeLayout &first = panel(0), &second = panel(1);
    EXPECT_EQ(second.absolute[a] - (first.absolute[a] + first.size[a]), 4 * kLuPixel) << "the gap";
    const tk::Lu available = first.size[a] + second.size[a];
    const tk::Lu share = static_cast<tk::Lu>(std::lround(r.laid_out * 256));
    EXPECT_EQ(first.size[a], (share * std::int64_t{available}) >> 8);
    EXPECT_EQ(first.absolute[c], second.absolute[c]) << "side by side or stacked, not offset across";
    EXPECT_EQ(first.size[c], second.size[c]);
    const float stored = state->model.layout.split_ratio.get();
    EXPECT_TRUE(stored == r.ratio || (std::isnan(stored) && std::isnan(r.ratio)));
  }
}

// The band is 18 pixels wide around the middle of the gap, both ends
// included: there the split takes the pointer and shows its resize cursor;
// just outside, the panel under the pointer shows its crosshair. One panel
// alone has no band.
TEST_F(PanelSplit, TheGrabBandReachesNinePixelsEachWayFromTheGap) {
  constexpr auto kCrosshair = static_cast<std::uint32_t>(tk::CursorKind::Crosshair);
  struct Row {
    PanelSplitDirection direction;
    tk::Lu offset;
    tk::CursorKind expected;
  } rows[] = {
      {PanelSplitDirection::Horizontal, 0, tk::CursorKind::ResizeHorizontal},
      {PanelSplitDirection::Horizontal, 9 * kLuPixel, tk::CursorKind::ResizeHorizontal},
      {PanelSplitDirection::Horizontal, -9 * kLuPixel, tk::CursorKind::ResizeHorizontal},
      {PanelSplitDirection::Horizontal, 9 * kLuPixel + 1, tk::CursorKind::Crosshair},
      {PanelSplitDirection::Horizontal, -9 * kLuPixel - 1, tk::CursorKind::Crosshair},
      {PanelSplitDirection::Vertical, 9 * kLuPixel, tk::CursorKind::ResizeVertical},
      {PanelSplitDirection::Vertical, 9 * kLuPixel + 1, tk::CursorKind::Crosshair},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.offset << (r.direction == PanelSplitDirection::Vertical ? " vertical" : ""));
    arrange(r.direction, 0.5f);
    const auto [x, y] = from_gap(r.offset);
    EXPECT_EQ(cursor_at(x, y), static_cast<std::uint32_t>(r.expected));
  }
  arrange(PanelSplitDirection::Horizontal, 0.5f);
  const auto [x, y] = from_gap(0);
  state->model.layout.distribution = PanelDistribution::Single;
  rebuild();
  EXPECT_EQ(cursor_at(x, y), kCrosshair) << "one panel: the panel's own cursor";
}

// A press in the band starts a drag only once the pointer moved beyond the
// device's threshold along the split (mouse 3, pen 6, touch 10 pixels);
// movement across never does. The drag posts one begin with the ratio at
// its start, one change per move with the start ratio plus the movement over
// the split's whole length, and one end with the last value; the core stores
// each and the next frame lays the panels out by it.
TEST_F(PanelSplit, ADragPastTheDeviceThresholdPostsTheRatioInThreePhases) {
  struct Row {
    tk::PointerKind device;
    float threshold;
  } rows[] = {{tk::PointerKind::Mouse, 3}, {tk::PointerKind::Pen, 6}, {tk::PointerKind::Touch, 10}};
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.device));
    arrange(PanelSplitDirection::Horizontal, 0.5f);
    const float length = static_cast<float>(panel(0).size.x + panel(1).size.x + 4 * kLuPixel) / kLuPixel;
    const auto [x, y] = from_gap(0);
    h.pointer(x, y, tk::PointerPhase::Down, 0, r.device);
    h.pointer(x + r.threshold, y + 3 * r.threshold, tk::PointerPhase::Move, 0, r.device);
    EXPECT_TRUE(changes().empty()) << "within the threshold along, far across";
    h.pointer(x + r.threshold + 1, y, tk::PointerPhase::Move, 0, r.device);
    EXPECT_EQ(changes(), (std::vector<std::pair<int, float>>{{0, 0.5f}}));
    h.pointer(x + 20, y, tk::PointerPhase::Move, 0, r.device);
    h.pointer(x + 40, y, tk::PointerPhase::Move, 0, r.device);
    h.pointer(x + 40, y, tk::PointerPhase::Up, 0, r.device);
    const float last = 0.5f + 40 / length;
    const auto posted = changes();
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].first, 1);
    EXPECT_NEAR(posted[0].second, 0.5f + 20 / length, 1e-6f);
    EXPECT_EQ(posted[1].first, 1);
    EXPECT_NEAR(posted[1].second, last, 1e-6f);
    EXPECT_EQ(posted[2], (std::pair<int, float>{2, posted[1].second}));
    EXPECT_EQ(state->model.layout.split_ratio.get(), posted[2].second);
    rebuild();
    const tk::Lu share = static_cast<tk::Lu>(std::lround(posted[2].second * 256));
    EXPECT_EQ(panel(0).size.x, (share * std::int64_t{panel(0).size.x + panel(1).size.x}) >> 8);
  }
}

// A stored ratio beyond the limit is laid out at 0.8; a drag from there
// holds at 0.8 and still posts every move.
TEST_F(PanelSplit, ADragHeldAgainstTheLimitStaysAtFourFifths) {
  arrange(PanelSplitDirection::Horizontal, 0.9f);
  const auto [x, y] = from_gap(0);
  h.press(x, y);
  h.move(x + 10, y);
  h.move(x + 20, y);
  h.move(x + 30, y);
  h.release(x + 30, y);
  EXPECT_EQ(changes(), (std::vector<std::pair<int, float>>{{0, 0.9f}, {1, 0.8f}, {1, 0.8f}, {2, 0.8f}}));
  EXPECT_EQ(state->model.layout.split_ratio.get(), 0.8f);
}

}  // namespace
}  // namespace ui
