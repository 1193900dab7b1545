/*
 * Feeds pointer, wheel, key and text events to an application and compares the order of the lines
 * that probes and the shortcut handler write to a shared log. Positions are matched against
 * laid-out elements, so the tests run a frame after pushing a layer and before sending input to
 * it, and another before checking whether a press closed it. Time stands in the fixture's `now`,
 * which tests advance by hand to reach the tap limits. Reading the log also empties it, so each
 * check covers only what happened since the last.
 */
#include <gtest/gtest.h>

#include "app_fixture.hpp"

namespace toolkit::core {
namespace {

using namespace testing;

struct InputTest : AppFixture {
  // "ui": a focusable probe "a" at (10, 10) 40×40 holding a probe "inner" at its
  // origin (10×10), and a focusable probe "b" at (60, 10) 30×30.
  void SetUp() override {
    // The layer's builder gets its own copies of the log pointer and the properties, so it does
    // not depend on SetUp's locals.
    auto l = log;
    NodeProperties focusable = Probe::pointer_props();
    focusable.focusable = true;
    app.push_layer(layer_of("ui", [l, focusable] {
      std::vector<Node> v;
      // Child indexes from the root form the paths used with probe_at: {0} is "a", {0, 0} is
      // "inner" and {1} is "b". A press at (12, 12) falls on both "inner" and "a".
      v.push_back(probe(l, "a", 40, 40, focusable).with_child(probe(l, "inner", 10, 10)));
      v.push_back(probe(l, "b", 30, 30, focusable));
      return v;
    }, {{10, 10}, {60, 10}}));
    app.set_scale_and_size(px(100), px(100), 1.0f);
    frame();
  }
  Layer& ui() { return app.layers()[0]; }
  // Many tests call this just to drop the lines of their preparation, such as the focus change of
  // a first tap.
  std::vector<std::string> take() {
    auto out = log->lines;
    log->lines.clear();
    return out;
  }
};

TEST_F(InputTest, TapGivesTapClickAndClickToTheChainDeepestFirst) {
  // The number after "pointer" is the phase, 0 for the press and 3 for the release. The release
  // brings the tap (gesture1) and then the click (gesture0), each to "inner" before "a", and only
  // then goes on to the shortcuts.
  tap(12, 12);
  // Nobody handles the pointer events, so they also go on to the shortcuts.
  EXPECT_EQ(take(), (std::vector<std::string>{"a:focus", "inner:pointer0", "a:pointer0", "shortcut0",
                                              "inner:pointer3", "a:pointer3", "inner:gesture1", "a:gesture1",
                                              "inner:gesture0", "a:gesture0", "shortcut0"}));
}

TEST_F(InputTest, TapTimingTable) {
  struct Row {
    const char* name;
    std::chrono::milliseconds first_hold, gap, second_hold;
    std::vector<std::string> gestures;  // gesture kinds seen by "b", in order
  };
  // From press to press the first row is 50 + 450 = 500 ms and pairs up, while the second is 50 +
  // 700 = 750 ms and does not. In the third the presses are only 350 ms apart, but a 250 ms hold
  // is no tap, so the next one starts afresh.
  const Row rows[] = {
      {"two quick taps: tap, then double-tap press and click", 50ms, 450ms, 50ms,
       {"b:gesture1", "b:gesture0", "b:gesture2", "b:gesture3", "b:gesture0"}},
      {"taps 0.75 s apart are two taps", 50ms, 700ms, 50ms,
       {"b:gesture1", "b:gesture0", "b:gesture1", "b:gesture0"}},
      {"a long first press is a click only", 250ms, 100ms, 50ms,
       {"b:gesture0", "b:gesture1", "b:gesture0"}},
  };
  for (const auto& r : rows) {
    now += 5s;  // forget earlier taps
    tap(70, 20, r.first_hold);
    now += r.gap;
    tap(70, 20, r.second_hold);
    std::vector<std::string> gestures;
    // Only the gestures are compared, because the other lines differ between rows: the first tap
    // of all also moves the focus to "b".
    for (const auto& line : take())
      if (line.find("gesture") != std::string::npos) gestures.push_back(line);
    EXPECT_EQ(gestures, r.gestures) << r.name;
  }
}

TEST_F(InputTest, FocusMovesWithBlurBeforeFocusAndClearsOnEmptyPress) {
  tap(70, 20);
  take();
  tap(15, 15);
  auto lines = take();
  // Stops here if lines are missing, since the next checks index the first two.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "b:blur");
  EXPECT_EQ(lines[1], "a:focus");
  // No probe covers (95, 95), as "b" ends at (90, 40). The press clears the focus, and press and
  // release each reach the shortcuts alone.
  tap(95, 95);
  EXPECT_EQ(take(), (std::vector<std::string>{"a:blur", "shortcut0", "shortcut0"}));
  EXPECT_FALSE(app.interaction().focused);
}

TEST_F(InputTest, CaptureKeepsTheTrackOnTheNodeAndAncestorsSeeItHandled) {
  probe_at(ui(), {0, 0}).pointer_result = PointerResult::Capture;
  pointer(12, 12, PointerPhase::Down);
  // "a" still receives the event after "inner" captured it, but with the ht suffix on its line,
  // and nothing goes on to the shortcuts.
  EXPECT_EQ(take(), (std::vector<std::string>{"a:focus", "inner:pointer0", "a:pointer0ht"}));
  // Leaving the node: events still go to the captured node and its ancestors.
  pointer(90, 90, PointerPhase::Move);
  EXPECT_EQ(take(), (std::vector<std::string>{"inner:pointer1", "a:pointer1ht"}));
  EXPECT_EQ(app.interaction().captures[0].state, TargetState::Captured);
  pointer(90, 90, PointerPhase::Up);
  take();
  // The release drops the capture, so the later move over "inner" is not delivered to it.
  EXPECT_EQ(app.interaction().captures[0].state, TargetState::None);
  // Without a press the track has no target.
  pointer(12, 12, PointerPhase::Move);
  EXPECT_EQ(take(), (std::vector<std::string>{"shortcut0"}));
}

TEST_F(InputTest, StopAnswerKeepsAncestorsOut) {
  probe_at(ui(), {0, 0}).pointer_result = PointerResult::Stop;
  pointer(12, 12, PointerPhase::Down);
  // Unlike a capture, this answer keeps the event from "a" altogether. The focus still moves to
  // "a", because that happens before the pointer event is delivered.
  EXPECT_EQ(take(), (std::vector<std::string>{"a:focus", "inner:pointer0"}));
}

TEST_F(InputTest, SideButtonsShareTheMiddleButtonTrack) {
  pointer(70, 20, PointerPhase::Down, 3);
  // Released with another button number than it was pressed with: 3 and 4 both use track index 2,
  // so this release ends that press and the track list stays at three entries.
  pointer(70, 20, PointerPhase::Up, 4);
  EXPECT_EQ(app.interaction().tracks.size(), 3u);
  ASSERT_TRUE(app.interaction().tracks[2]);
  EXPECT_TRUE(app.interaction().tracks[2]->finished.is_active());
}

TEST_F(InputTest, HoverFollowsThePointerSetsTheCursorOnChangeAndResetsWhenLeaving) {
  probe_at(ui(), {1}).cursor_kind = 1;
  pointer(70, 20, PointerPhase::Hover);
  pointer(72, 22, PointerPhase::Hover);
  // Every move over the node reaches it; the cursor is set once for an unchanged kind.
  EXPECT_EQ(take(), (std::vector<std::string>{"b:hover", "shortcut0", "b:hover", "shortcut0"}));
  EXPECT_EQ(platform.cursors, (std::vector<std::uint32_t>{1}));
  // A changed kind takes effect with the next move over the node, not at once.
  probe_at(ui(), {1}).cursor_kind = 3;
  pointer(74, 22, PointerPhase::Hover);
  EXPECT_EQ(platform.cursors, (std::vector<std::uint32_t>{1, 3}));
  take();
  pointer(99, 99, PointerPhase::Hover);
  // Over no probe the cursor goes back to 0 and nothing counts as hovered.
  EXPECT_EQ(platform.cursors, (std::vector<std::uint32_t>{1, 3, 0}));
  EXPECT_FALSE(app.interaction().hovered);
}

TEST_F(InputTest, WheelGoesUpFromTheDeepestTargetUntilConsumed) {
  probe_at(ui(), {0}).wheel_result = true;
  app.input(WheelInput{0, 1, 12, 12}, platform);
  // "inner" does not consume the wheel, so it climbs to "a", whose answer ends the walk before the
  // shortcuts. The second wheel event hits no probe and goes straight to them.
  EXPECT_EQ(take(), (std::vector<std::string>{"inner:wheel", "a:wheel"}));
  app.input(WheelInput{0, 1, 95, 95}, platform);
  EXPECT_EQ(take(), (std::vector<std::string>{"shortcut4"}));
}

TEST_F(InputTest, KeysWalkChildrenFirstThenTheFocusedElement) {
  tap(70, 20);  // focus b
  take();
  app.input(KeyInput{key::kA, false, false, false, false}, platform);
  EXPECT_EQ(take(), (std::vector<std::string>{"inner:key4", "a:key4", "b:key4", "b:kb1", "shortcut2"}));
  // Once "a" consumes the key, the walk stops before "b" gets its key4 line. The focused "b" still
  // gets kb1, but the shortcuts get nothing.
  probe_at(ui(), {0}).key_result = true;
  app.input(KeyInput{key::kA, false, false, false, false}, platform);
  EXPECT_EQ(take(), (std::vector<std::string>{"inner:key4", "a:key4", "b:kb1"}));
}

TEST_F(InputTest, ConsumedKeyPressKeepsItsReleaseFromShortcuts) {
  tap(70, 20);
  take();
  probe_at(ui(), {1}).keyboard_result = true;
  // The last field is 0 for a press and 1 for a release. Since "b" consumes the press, the key is
  // remembered in held_keys.
  app.input(KeyStateInput{key::kEnter, 1, 0}, platform);
  EXPECT_EQ(app.interaction().held_keys, (std::vector<std::uint32_t>{key::kEnter}));
  // "b" would no longer consume anything, yet the release must stay away from the shortcuts: the
  // remembered key decides that, and the release removes it.
  probe_at(ui(), {1}).keyboard_result = false;
  app.input(KeyStateInput{key::kEnter, 1, 1}, platform);
  EXPECT_TRUE(app.interaction().held_keys.empty());
  EXPECT_EQ(take(), (std::vector<std::string>{"b:kb0"}));
  // An unconsumed release goes to the shortcuts.
  app.input(KeyStateInput{key::kEscape, 1, 1}, platform);
  EXPECT_EQ(take(), (std::vector<std::string>{"shortcut1"}));
  // Text goes to the focused element.
  app.input(TextInput{"x"}, platform);
  EXPECT_EQ(take(), (std::vector<std::string>{"b:kb2", "shortcut3"}));
}

TEST_F(InputTest, PopoverClosesOnOutsidePressAndModalSwallowsPresses) {
  auto l = log;
  auto popover = layer_of("popover", [l] {
    std::vector<Node> v;
    v.push_back(probe(l, "menu", 20, 20));
    return v;
  });
  // Placement 1 centres the layer's root; mode 2 makes an outside press close the layer.
  popover.placement = 1;
  popover.mode = 2;
  app.push_layer(std::move(popover));
  frame();
  // The popover's root is 20×20 centred at (40, 40).
  tap(45, 45);
  EXPECT_EQ(take(), (std::vector<std::string>{"menu:pointer0", "shortcut0", "menu:pointer3", "menu:gesture1",
                                              "menu:gesture0", "shortcut0"}));
  tap(12, 12);  // outside: closes the popover, nothing below sees it
  EXPECT_EQ(take(), (std::vector<std::string>{"shortcut0", "shortcut0"}));
  frame();
  ASSERT_EQ(app.layers().size(), 1u);

  auto modal = layer_of("modal", [l] {
    std::vector<Node> v;
    v.push_back(probe(l, "dialog", 20, 20));
    return v;
  });
  // Mode 1 also keeps outside presses from the layers below, but the layer stays open, hence two
  // layers at the end.
  modal.placement = 1;
  modal.mode = 1;
  app.push_layer(std::move(modal));
  frame();
  tap(12, 12);
  EXPECT_EQ(take(), (std::vector<std::string>{"shortcut0", "shortcut0"}));
  frame();
  EXPECT_EQ(app.layers().size(), 2u);
}

// A popover closes when no element of it that takes the pointer is under the
// press, even inside its root's box: here the root covers the window and only the
// menu at its corner takes the pointer.
TEST_F(InputTest, PopoverClosesOnAPressThatNoElementOfItTakes) {
  auto l = log;
  auto popover = layer_of("popover", [l] {
    std::vector<Node> v;
    v.push_back(probe(l, "menu", 20, 20));
    return v;
  }, {{70, 70}});
  popover.mode = 2;
  app.push_layer(std::move(popover));
  frame();
  // Makes sure of the premise: without placement 1 the root fills the window, so (40, 40) is
  // inside its box.
  ASSERT_EQ(app.layers()[1].root->layout.size, (LuPair{px(100), px(100)}));
  tap(75, 75);  // on the menu: stays open
  frame();
  ASSERT_EQ(app.layers().size(), 2u);
  take();
  // This point also lies on "a", which spans 10 to 50 both ways, so its silence shows that the
  // press was swallowed.
  tap(40, 40);  // inside the root's box, on no element of the popover
  EXPECT_EQ(take(), (std::vector<std::string>{"shortcut0", "shortcut0"})) << "the layers below see nothing";
  frame();
  EXPECT_EQ(app.layers().size(), 1u);
}

TEST_F(InputTest, TwoFingerTapGivesMultiTap) {
  probe_at(ui(), {1});
  pointer(70, 20, PointerPhase::Down, 0, PointerKind::Touch);
  pointer(80, 30, PointerPhase::Down, 1, PointerKind::Touch);
  now += 50ms;
  pointer(70, 20, PointerPhase::Up, 0, PointerKind::Touch);
  pointer(80, 30, PointerPhase::Up, 1, PointerKind::Touch);
  auto lines = take();
  // Counted instead of compared as a list, because the same taps log other lines too.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "b:gesture6"), 1);
}

// A finger counts towards a multi-finger tap when its tap lasted at most
// 0.2 s, moved at most 30 pixels and ended at most 0.6 s before the last
// finger lifted.
TEST_F(InputTest, MultiTapLimitsTable) {
  struct Row {
    const char* name;
    std::chrono::milliseconds first_hold, gap, second_hold;
    std::optional<trackparser::Point> first_moves_to;
    int multi_taps;
  };
  // The 0.6 s run from the first lift to the last, so the second hold counts: 550 + 50 = 600 ms
  // passes, 551 + 50 = 601 ms does not. Distances are straight lines from (62, 12): (80, 36) is 18
  // across and 24 down, so 30, and (86, 40) is 24 and 28, about 36.9.
  const Row rows[] = {
      {"two short taps one after the other", 50ms, 100ms, 50ms, std::nullopt, 1},
      {"a first tap of 200 ms", 200ms, 0ms, 50ms, std::nullopt, 1},
      {"a first tap of 201 ms", 201ms, 0ms, 50ms, std::nullopt, 0},
      {"the first tap ended 600 ms before", 50ms, 550ms, 50ms, std::nullopt, 1},
      {"the first tap ended 601 ms before", 50ms, 551ms, 50ms, std::nullopt, 0},
      {"the first finger moved 30 pixels", 50ms, 0ms, 50ms, trackparser::Point{80, 36}, 1},
      {"the first finger moved 37 pixels", 50ms, 0ms, 50ms, trackparser::Point{86, 40}, 0},
  };
  probe_at(ui(), {1});
  for (const Row& r : rows) {
    now += 5s;  // forget earlier taps
    take();
    const trackparser::Point first = r.first_moves_to.value_or(trackparser::Point{62, 12});
    pointer(62, 12, PointerPhase::Down, 0, PointerKind::Touch);
    if (r.first_moves_to) pointer(first.x, first.y, PointerPhase::Move, 0, PointerKind::Touch);
    now += r.first_hold;
    pointer(first.x, first.y, PointerPhase::Up, 0, PointerKind::Touch);
    now += r.gap;
    pointer(80, 30, PointerPhase::Down, 1, PointerKind::Touch);
    now += r.second_hold;
    pointer(80, 30, PointerPhase::Up, 1, PointerKind::Touch);
    const auto lines = take();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "b:gesture6"), r.multi_taps) << r.name;
  }
}

}  // namespace
}  // namespace toolkit::core

namespace toolkit::core {
namespace {

// Opens a popover anchored to itself when tapped.
class Opener : public EmptyWidget {
 public:
  std::unique_ptr<Widget> clone_box() const override { return std::make_unique<Opener>(*this); }
  NodeProperties properties(const ToolkitContext&) override { return testing::Probe::pointer_props(); }
  void on_gesture(EventContext& ctx, const GestureEvent& e) override {
    // A tap brings a plain click as well, so answering to one kind only keeps a single tap from
    // opening two popovers.
    if (e.kind != GestureKind::TapClick) return;
    auto popup = std::make_unique<Layer>(testing::layer_of("popup", [] {
      Node n = Node::of<EmptyWidget>();
      n.layout.preferred_override = LuPair{testing::px(30), testing::px(20)};
      std::vector<Node> v;
      v.push_back(std::move(n));
      return v;
    }));
    // Placement 2 anchors the layer to the widget that opened it.
    popup->placement = 2;
    popup->mode = 2;
    ctx.submit(EventResponse::open_layer(std::move(popup)));
  }
};

using OpenerTest = testing::AppFixture;

TEST_F(OpenerTest, TapOpensAnAnchoredPopoverThatAnOutsidePressCloses) {
  app.push_layer(layer_of("ui", [] {
    Node n(std::make_unique<Opener>());
    n.layout.preferred_override = LuPair{testing::px(40), testing::px(10)};
    std::vector<Node> v;
    v.push_back(std::move(n));
    return v;
  }, {{20, 16}}));
  app.set_scale_and_size(testing::px(128), testing::px(128), 1.0f);
  frame();
  // The opener spans (20, 16) to (60, 26), so this tap lands on it.
  tap(25, 20);
  frame();
  ASSERT_EQ(app.layers().size(), 2u);
  Layer& popup = app.layers()[1];
  ASSERT_TRUE(popup.root);
  // Below the opener, left-aligned: (20, 16 + 10).
  EXPECT_EQ(popup.root->layout.absolute, (LuPair{testing::px(20), testing::px(26)}));
  // Outside the popover, which spans (20, 26) to (50, 46).
  tap(100, 100);
  frame();
  EXPECT_EQ(app.layers().size(), 1u);
}

}  // namespace
}  // namespace toolkit::core
