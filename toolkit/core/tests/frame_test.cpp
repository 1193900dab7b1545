/*
 * Drives the application frame by frame against a fake platform, a fake state and a recording
 * painter, and checks what a frame builds, lays out, places, delivers and asks to redraw. Most
 * tests push a layer, set the window size, without which nothing is built, and run a frame. They
 * then read the layer tree, the log lines of the probes, the redraw count or the flags of the
 * recorded paint passes. Work asked for late in a frame has to show up in a later pass, so several
 * tests compare two frames in a row.
 */
#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "toolkit/core/theme.hpp"
#include "toolkit/core/layout.hpp"
#include "toolkit/core/tree.hpp"

namespace toolkit::core {
namespace {

using namespace testing;

}  // namespace
using FrameTest = testing::AppFixture;
namespace {

// Pushing a layer does not build it: without a window size the frame leaves the layer New, with no
// root, and asks for no redraw.
TEST_F(FrameTest, NothingHappensBeforeTheFirstSize) {
  app.push_layer(layer_of("ui", [] { return std::vector<Node>{}; }));
  frame();
  EXPECT_EQ(platform.redraws, 0);
  EXPECT_EQ(app.layers()[0].state, LayerState::New);
  EXPECT_FALSE(app.layers()[0].root);
}

TEST_F(FrameTest, FirstFrameBuildsLaysOutAndPlacesTheWindowLayer) {
  // The builder captures this copy of the shared pointer, so it holds the log itself and does not
  // need the fixture's this.
  auto l = log;
  app.push_layer(layer_of("ui", [l] {
    std::vector<Node> v;
    v.push_back(probe(l, "a", 20, 10));
    v.push_back(probe(l, "b", 30, 30));
    return v;
  }, {{5, 5}, {50, 60}}));
  app.set_scale_and_size(px(200), px(100), 1.0f);
  frame();
  Layer& layer = app.layers()[0];
  EXPECT_EQ(layer.state, LayerState::Open);
  ASSERT_TRUE(layer.root);
  EXPECT_EQ(layer.root->layout.size, (LuPair{px(200), px(100)}));
  ASSERT_EQ(layer.root->children.size(), 2u);
  EXPECT_EQ(layer.root->children[1].layout.absolute, (LuPair{px(50), px(60)}));
  EXPECT_EQ(layer.root->children[1].layout.size, (LuPair{px(30), px(30)}));
  // An address is the layer's id and the child indices leading down from the root, so the second
  // child has the one-step path 1.
  EXPECT_EQ(layer.root->children[1].address, (NodeAddress{layer.id(), [] { NodePath p; p.push(1); return p; }()}));
  EXPECT_EQ(platform.redraws, 1);
  ASSERT_EQ(painter.painted.size(), 1u);
  EXPECT_TRUE(painter.painted[0].pass.repaint);
  // Nothing changed: the next frame neither rebuilds nor asks for a redraw.
  frame();
  EXPECT_EQ(platform.redraws, 1);
  // The painter is called in an idle frame too, so a second pass exists and it is the flags that
  // show nothing was done.
  EXPECT_FALSE(painter.painted[1].pass.rebuilt);
  EXPECT_FALSE(painter.painted[1].pass.repaint);
}

// The window system repeats resize events: equal size and scale lay nothing
// out again, while a change of either alone does.
TEST_F(FrameTest, AResizeWithTheSameSizeAndScaleCostsNothing) {
  auto l = log;
  app.push_layer(layer_of("ui", [l] {
    std::vector<Node> v;
    v.push_back(probe(l, "a", 20, 10));
    return v;
  }));
  app.set_scale_and_size(px(200), px(100), 1.0f);
  frame();
  // The rows run in order on one window, so each is compared with the size and scale that the row
  // before it left in force. That is why scale 2 counts as a change in the second row and not in
  // the third.
  struct Row {
    const char* name;
    Lu width;
    float scale;
    bool laid_out;
  } rows[] = {
      {"the same size and scale", px(200), 1.0f, false},
      {"the scale alone", px(200), 2.0f, true},
      {"the same again", px(200), 2.0f, false},
      {"the size alone", px(300), 2.0f, true},
  };
  for (const Row& r : rows) {
    // Read before the new size is set, so a redraw asked for by the setter would be counted along
    // with one asked for by the frame.
    const int redraws = platform.redraws;
    app.set_scale_and_size(r.width, px(100), r.scale);
    frame();
    EXPECT_EQ(painter.painted.back().pass.relaid_out, r.laid_out) << r.name;
    EXPECT_EQ(platform.redraws, redraws + (r.laid_out ? 1 : 0)) << r.name;
    EXPECT_EQ(app.layers()[0].root->layout.size, (LuPair{r.width, px(100)})) << r.name;
  }
}

TEST_F(FrameTest, MessagesAreHandledInArrivalOrderWithNodeAnswersFirst) {
  auto l = log;
  app.push_layer(layer_of("ui", [l] {
    std::vector<Node> v;
    v.push_back(probe(l, "b", 10, 10));
    v.push_back(probe(l, "y", 10, 10));
    return v;
  }));
  app.set_scale_and_size(px(100), px(100), 1.0f);
  frame();
  Layer& layer = app.layers()[0];
  NodePath p0, p1;
  p0.push(0);
  p1.push(1);
  const NodeAddress y_addr{layer.id(), p1};
  // One answer carries both a plain message for the application and a message for another node.
  // The queue then holds A, B, C when the frame starts; B's answers X and Y are handled before C,
  // the plain one ahead of the node's.
  probe_at(layer, {0}).on_message_response = [y_addr](const Message&) {
    EventResponse r = EventResponse::message(std::make_unique<Named>("X"));
    r.node_messages.emplace_back(y_addr, std::make_unique<Named>("Y"));
    return r;
  };
  app.post(std::make_unique<Named>("A"));
  app.post(std::make_unique<NodeMessage>(NodeAddress{layer.id(), p0}, std::make_unique<Named>("B")));
  app.post(std::make_unique<Named>("C"));
  frame();
  EXPECT_EQ(log->lines, (std::vector<std::string>{"app:A", "b:message", "app:X", "y:message", "app:C"}));
}

TEST_F(FrameTest, NodeMessageWithABadPathIsDroppedButMarksItsLayer) {
  app.push_layer(layer_of("ui", [] { return std::vector<Node>(3); }));
  app.set_scale_and_size(px(100), px(100), 1.0f);
  frame();
  NodePath bad;
  // Index 5 lies past the root's three children, so the path leads to no node.
  bad.push(5);
  app.post(std::make_unique<NodeMessage>(NodeAddress{app.layers()[0].id(), bad}, std::make_unique<Named>("Z")));
  // Here the layer id itself matches no layer, so this message has neither a node to reach nor a
  // layer to mark.
  app.post(std::make_unique<NodeMessage>(NodeAddress{999999, bad}, std::make_unique<Named>("W")));
  frame();
  EXPECT_TRUE(log->lines.empty());
  const PaintPass& f = painter.painted.back().pass;
  // Dropping the message does not undo the marking: the existing layer goes through the full pass,
  // which accounts for the second redraw after that of the first frame.
  EXPECT_TRUE(f.rebuilt && f.relaid_out && f.repositioned && f.repaint);
  EXPECT_EQ(platform.redraws, 2);
}

TEST_F(FrameTest, CommittingMessageRebuildsEveryTree) {
  auto ui = layer_of("ui", [] { return std::vector<Node>(1); });
  // The counter must be taken before the layer is moved into the application. The cast relies on
  // layer_of having given the layer a Builder as its root widget.
  auto builds = static_cast<Builder&>(*ui.root_widget).builds;
  app.push_layer(std::move(ui));
  app.set_scale_and_size(px(100), px(100), 1.0f);
  frame();
  EXPECT_EQ(*builds, 1);
  app.post(std::make_unique<Named>("continuous"));
  frame();
  EXPECT_EQ(*builds, 1);
  // The flag is what sets this message apart from the one before it, which left the count at 1.
  app.post(std::make_unique<Named>("commit", true));
  frame();
  EXPECT_EQ(*builds, 2);
}

// A state whose tick took in a result finished in the background asks for
// every tree to be built again: the frame rebuilds and draws them all, and
// only that frame; a tick asking for a frame alone rebuilds nothing.
TEST_F(FrameTest, ATickAskingForARebuildRebuildsEveryTreeInThatFrame) {
  std::vector<std::shared_ptr<int>> builds;
  for (const char* name : {"ui", "popover"}) {
    auto layer = layer_of(name, [] { return std::vector<Node>(1); });
    // The counters are shared pointers, so they can still be read here after their layers have
    // been moved into the application.
    builds.push_back(static_cast<Builder&>(*layer.root_widget).builds);
    app.push_layer(std::move(layer));
  }
  app.set_scale_and_size(px(100), px(100), 1.0f);
  frame();
  struct Row {
    const char* name;
    TickOutcome tick;
    int builds;  // of each layer, after the frame
    bool redrawn;
  } rows[] = {
      {"nothing asked", {}, 1, false},
      {"a frame", {.redraw = true}, 1, true},
      {"every layer rebuilt", {.rebuild_every_layer = true}, 2, true},
      {"nothing asked again", {}, 2, false},
  };
  for (const Row& r : rows) {
    // The result is replaced for each row, and the build counts add up over the rows. The last row
    // therefore stays at 2 rather than returning to 1, and a request that outlived its frame would
    // raise it to 3.
    state.tick_result = r.tick;
    const int redraws = platform.redraws;
    frame();
    for (const auto& b : builds) EXPECT_EQ(*b, r.builds) << r.name;
    EXPECT_EQ(platform.redraws > redraws, r.redrawn) << r.name;
  }
}

// Whether the theme is dark comes from the theme itself: its window background
// (the fill of style class 1, variant 0) is dark when red + green + blue < 384.
// Crossing that line rebuilds every tree; a new theme on the same side does not.
TEST_F(FrameTest, ThemeDarknessComesFromTheThemesWindowBackground) {
  auto ui = layer_of("ui", [] { return std::vector<Node>(1); });
  auto builds = static_cast<Builder&>(*ui.root_widget).builds;
  app.push_layer(std::move(ui));
  app.set_scale_and_size(px(100), px(100), 1.0f);
  frame();
  ASSERT_EQ(*builds, 1);
  // Changes one grey of the dark theme, the one the window background takes for red, green and
  // blue alike. Grey 128 gives 3 × 128 = 384, which is just not below the limit, and grey 127
  // gives 381, which is.
  auto grey_theme = [](std::uint8_t g) {
    Theme t = Theme::dark();
    t.fill_greys[0] = g;
    return std::make_shared<const Theme>(t);
  };
  // The build counts add up from the 1 of the first frame. The light theme crosses the line (2),
  // grey 128 stays on the light side (2), grey 127 crosses back (3), and the last two rows remain
  // dark.
  struct Row {
    const char* name;
    std::shared_ptr<const Theme> theme;
    bool dark;
    int builds;
  } rows[] = {
      {"light theme", std::make_shared<const Theme>(Theme::light()), false, 2},
      {"sum 384 is not dark", grey_theme(128), false, 2},
      {"sum 381 is dark", grey_theme(127), true, 3},
      {"the dark theme", std::make_shared<const Theme>(Theme::dark()), true, 3},
      {"no theme keeps the one in force", nullptr, true, 3},
  };
  for (const Row& r : rows) {
    state.theme_override = r.theme;
    frame();
    EXPECT_EQ(app.theme().is_dark(), r.dark) << r.name;
    EXPECT_EQ(*builds, r.builds) << r.name;
    // The null row has no theme of its own to compare with. For the others the context must point
    // at the very object the state handed out, not at a copy.
    if (r.theme) {
      EXPECT_EQ(app.toolkit().theme, r.theme.get()) << r.name;
    }
  }
}

// Widgets reach the theme, its spacing and the resource database through the
// toolkit context, from the first frame on and after every theme change.
TEST_F(FrameTest, TheToolkitContextCarriesTheThemeItsSpacingAndTheResources) {
  // The reference is kept through the whole test, so the checks after the theme change also show
  // that the context is updated in place and that a holder of it need not fetch it again.
  const ToolkitContext& tk = app.toolkit();
  ASSERT_NE(tk.theme, nullptr);
  EXPECT_TRUE(tk.theme->is_dark());
  EXPECT_EQ(tk.resources, &app.resources());
  EXPECT_EQ(tk.spacing, Theme::dark().spacing);
  app.set_scale_and_size(px(100), px(100), 2.0f);
  // No frame has run since the call above: the resources take the new scale at once, while the
  // theme below changes with the next frame.
  EXPECT_EQ(app.resources().scale(), 2.0f);
  Theme spacious = Theme::light();
  spacious.apply_spacing(2);
  state.theme_override = std::make_shared<const Theme>(spacious);
  frame();
  EXPECT_EQ(tk.theme, state.theme_override.get());
  EXPECT_EQ(&app.resources().theme(), state.theme_override.get());
  EXPECT_EQ(tk.spacing, 2 * 1024 + 512);
}

TEST_F(FrameTest, LayerRequestsOpenOnTopAndCloseExistingLayers) {
  app.push_layer(layer_of("ui", [] { return std::vector<Node>(1); }));
  app.push_layer(layer_of("second", [] { return std::vector<Node>(1); }));
  app.set_scale_and_size(px(100), px(100), 1.0f);
  frame();
  const std::uint64_t second = app.layers()[1].id();
  auto opened = std::make_unique<Layer>(layer_of("popup", [] { return std::vector<Node>(1); }));
  // The id has to be read before the layer is moved into its request; a layer has its id before
  // the application knows it.
  const std::uint64_t popup = opened->id();
  auto& pending = app.pending_layer_requests();
  LayerRequest open = LayerRequest::open(std::move(opened));
  // The origin becomes an anchor relative to the 100 × 100 px window: 50 / 100 = 0.5 and 25 / 100
  // = 0.25, while the 10 px offset stays a length.
  open.origin = LayerOrigin{px(50), px(25), px(10), px(10)};
  pending.push_back(std::move(open));
  LayerRequest close_new = LayerRequest::close();
  close_new.target_layer = popup;  // names the layer opened in this batch: ignored
  pending.push_back(std::move(close_new));
  LayerRequest close = LayerRequest::close();
  close.target_layer = second;
  pending.push_back(std::move(close));
  frame();
  // The batch opened one layer and closed one, so the count is still two. The popup survives the
  // request that named it, because a close applies to layers that existed before the batch.
  ASSERT_EQ(app.layers().size(), 2u);
  EXPECT_EQ(app.layers()[0].name, "ui");
  EXPECT_EQ(app.layers()[1].name, "popup");
  ASSERT_TRUE(app.layers()[1].anchor);
  EXPECT_FLOAT_EQ(app.layers()[1].anchor->fx, 0.5f);
  EXPECT_FLOAT_EQ(app.layers()[1].anchor->fy, 0.25f);
  EXPECT_EQ(app.layers()[1].anchor->ox, px(10));
}

TEST_F(FrameTest, ClosingLayerStaysWhileItsShapesFadeOut) {
  app.push_layer(layer_of("ui", [] { return std::vector<Node>(1); }));
  app.push_layer(layer_of("fade", [] { return std::vector<Node>(1); }));
  app.set_scale_and_size(px(100), px(100), 1.0f);
  frame();
  // While the painter names this layer as fading, closing takes its tree away at once but keeps
  // the layer in the list in state Closing. The first frame after the name is cleared removes it.
  painter.fading = "fade";
  LayerRequest close = LayerRequest::close();
  close.target_layer = app.layers()[1].id();
  app.pending_layer_requests().push_back(std::move(close));
  frame();
  ASSERT_EQ(app.layers().size(), 2u);
  EXPECT_EQ(app.layers()[1].state, LayerState::Closing);
  EXPECT_FALSE(app.layers()[1].root);
  painter.fading.clear();
  frame();
  EXPECT_EQ(app.layers().size(), 1u);
}

// A root of a fixed preferred size, for placement.
Layer sized_layer(std::uint32_t placement, int w, int h) {
  // The builder runs in a later frame, after this function has returned, so it must copy the width
  // and height instead of referring to them.
  auto make = [w, h] {
    Node n = Node::of<EmptyWidget>();
    n.layout.preferred_override = LuPair{px(w), px(h)};
    std::vector<Node> v;
    v.push_back(std::move(n));
    return v;
  };
  Layer l = layer_of("placed", make);
  l.placement = placement;
  return l;
}

// Centring is (200 - 50) / 2 = 75 and (100 - 20) / 2 = 40 px. A width of 300 gives (200 - 300) / 2
// = -50, which mode 1 leaves unclamped. Mode 4 adds the anchor's share of the window to the
// centred place: 75 + 0.25 × 200 = 125 px.
TEST_F(FrameTest, PlacementTable) {
  struct Row {
    const char* name;
    std::uint32_t placement;
    int w, h;
    // The first two values are fractions of the window and the last two are lengths. With 0.25,
    // 0.25 and 10 px the anchor starts at (50, 25) px, and mode 2 puts the layer's top below it at
    // 25 + 10 = 35 px.
    std::optional<LayerAnchor> anchor;
    // Mode 3 keeps this distance from the anchor. Above, the top is 50 - 5 - 20 = 25 px. With the
    // anchor at 12.5 px that would be -12.5, cut off by the window, so the layer goes below at
    // 12.5 + 4 + 5 = 21.5 px.
    Lu gap;
    // Adding 128 units makes half a pixel. In the corner row the place below would end at 87.5 + 5
    // + 20 = 112.5 px, past the window's 100, so the top becomes 87.5 - 20 = 67.5. To the right,
    // 175 + 50 passes 200, so the right edges are lined up instead: 175 + 10 - 50 = 135 px.
    LuPair expected;
  };
  // Window 200 × 100 px.
  const Row rows[] = {
      {"mode 0 at the origin", 0, 50, 20, std::nullopt, 0, {0, 0}},
      {"mode 1 centred", 1, 50, 20, std::nullopt, 0, {px(75), px(40)}},
      {"mode 1 wider than the window goes negative", 1, 300, 20, std::nullopt, 0, {px(-50), px(40)}},
      {"mode 2 below the anchor, left-aligned", 2, 50, 20, LayerAnchor{0.25f, 0.25f, px(10), px(10)}, 0,
       {px(50), px(35)}},
      {"mode 2 near the bottom-right corner goes above", 2, 50, 20, LayerAnchor{0.875f, 0.875f, px(10), px(5)}, 0,
       {px(135), px(67) + 128}},
      {"mode 2 wider than the window is clamped to W - w", 2, 300, 20, LayerAnchor{0.5f, 0.5f, px(10), px(5)}, 0,
       {px(-100), px(55)}},
      {"mode 3 above wins ties", 3, 50, 20, LayerAnchor{0.5f, 0.5f, 0, px(0)}, px(5), {px(75), px(25)}},
      {"mode 3 below when above is cut off", 3, 50, 20, LayerAnchor{0.5f, 0.125f, 0, px(4)}, px(5), {px(75), px(21) + 128}},
      {"mode 4 offset from the centre", 4, 50, 20, LayerAnchor{0.25f, 0.0f, 0, 0}, 0, {px(125), px(40)}},
      {"anchored mode without an anchor stays put", 2, 50, 20, std::nullopt, 0, {0, 0}},
  };
  app.set_scale_and_size(px(200), px(100), 1.0f);
  for (const auto& r : rows) {
    Layer l = sized_layer(r.placement, r.w, r.h);
    l.anchor = r.anchor;
    l.gap = r.gap;
    app.push_layer(std::move(l));
    frame();
    // Layers of earlier rows stay open, so the row under test is the last in the list.
    Layer& placed = app.layers().back();
    EXPECT_EQ(placed.root->layout.relative, r.expected) << r.name;
    EXPECT_EQ(placed.root->children[0].layout.absolute, r.expected) << r.name;
    // In mode 0 the root fills the window instead of taking the size of its content, so this check
    // would not hold for it.
    if (r.placement != 0) {
      EXPECT_EQ(placed.root->layout.size, (LuPair{px(r.w), px(r.h)})) << r.name;
    }
  }
}

// Counts its ticks under a policy chosen by the test. A clone copies the shared pointer and so
// adds to the same counter, which the test can read while the tree owns the widget.
class Ticker : public EmptyWidget {
 public:
  Ticker(TickPolicy p, std::shared_ptr<int> ticks) : policy(p), ticks(std::move(ticks)) {}
  std::unique_ptr<Widget> clone_box() const override { return std::make_unique<Ticker>(*this); }
  NodeProperties properties(const ToolkitContext&) override {
    NodeProperties n;
    n.tick = policy;
    return n;
  }
  void tick(EventContext&, Duration) override { ++*ticks; }
  TickPolicy policy;
  std::shared_ptr<int> ticks;
};

// Counts updates in the same shared way as Ticker, but hangs on a node as a callback and has no
// interval of its own.
struct CountingCallback : NodeCallback {
  explicit CountingCallback(std::shared_ptr<int> n) : n(std::move(n)) {}
  std::unique_ptr<NodeCallback> clone_box() const override { return std::make_unique<CountingCallback>(*this); }
  void update(const CallbackContext&) override { ++*n; }
  std::shared_ptr<int> n;
};

TEST_F(FrameTest, IntervalTimersDoNotCarryTheExcess) {
  auto ticks = std::make_shared<int>(0);
  auto every = std::make_shared<int>(0);
  auto callbacks = std::make_shared<int>(0);
  app.push_layer(layer_of("ui", [ticks, every, callbacks] {
    std::vector<Node> v;
    v.push_back(Node(std::make_unique<Ticker>(TickPolicy::every(Duration::from_seconds(0.5)), ticks)));
    v.back().update_callbacks.push_back(std::make_unique<CountingCallback>(callbacks));
    v.push_back(Node(std::make_unique<Ticker>(TickPolicy::every_frame(), every)));
    return v;
  }));
  app.set_scale_and_size(px(100), px(100), 1.0f);
  // This frame opens the layer and already counts once for the every-frame ticker and for the
  // callback. Six more frames follow, hence the 7 expected of both.
  frame(0ms);
  std::vector<int> seen;
  for (int i = 0; i < 6; ++i) {
    // The third step brings the total to 600 ms, past the 500 ms interval, and the extra 100 ms
    // are dropped. If they were carried over, the timer would reach 100 + 400 = 500 ms in the
    // fifth frame and tick one frame early.
    frame(200ms);
    seen.push_back(*ticks);
  }
  // 0.2, 0.4, 0.6 → tick, then 0.2, 0.4, 0.6 → tick.
  EXPECT_EQ(seen, (std::vector<int>{0, 0, 1, 1, 1, 2}));
  EXPECT_EQ(*every, 7);
  EXPECT_EQ(*callbacks, 7);
}

TEST_F(FrameTest, OnlyTheTopmostFocusRequestIsHonoured) {
  auto l = log;
  NodeProperties focus_me = Probe::pointer_props();
  // Both layers use these properties, so they ask for focus in the same frame and only their order
  // can decide between them.
  focus_me.request_focus = true;
  focus_me.focusable = true;
  app.push_layer(layer_of("lower", [l, focus_me] {
    std::vector<Node> v;
    v.push_back(probe(l, "low", 10, 10, focus_me));
    return v;
  }));
  app.push_layer(layer_of("upper", [l, focus_me] {
    std::vector<Node> v;
    v.push_back(probe(l, "plain", 10, 10));
    v.push_back(probe(l, "up", 10, 10, focus_me));
    return v;
  }));
  app.set_scale_and_size(px(100), px(100), 1.0f);
  frame();
  EXPECT_EQ(log->lines, (std::vector<std::string>{"up:focus"}));
  ASSERT_TRUE(app.interaction().focused);
  EXPECT_EQ(app.interaction().focused->layer, app.layers()[1].id());
  // The lower layer keeps no pending request, so it cannot take the focus away in the next frame.
  EXPECT_FALSE(app.layers()[0].focus_request);
  // The request lives one frame only.
  frame();
  EXPECT_EQ(log->lines.size(), 1u);
}

TEST_F(FrameTest, HeldPointerGivesOneLongPressAndOneHoldPerRest) {
  auto l = log;
  app.push_layer(layer_of("ui", [l] {
    std::vector<Node> v;
    v.push_back(probe(l, "p", 100, 100));
    return v;
  }));
  app.set_scale_and_size(px(100), px(100), 1.0f);
  frame();
  pointer(10, 10, PointerPhase::Down);
  // Drops what the press itself logged, leaving only the gestures that come from time passing.
  log->lines.clear();
  frame(500ms);  // anchors the hold
  frame(400ms);  // 0.9 s since press: long press; 0.4 s at rest
  frame(500ms);  // 0.9 s at rest: hold
  frame(900ms);  // nothing more
  // The long press is timed from the press and the hold from the last anchoring, so they arrive in
  // different frames. The final 900 ms add nothing, since the pointer has not moved since its
  // hold.
  EXPECT_EQ(log->lines, (std::vector<std::string>{"p:gesture4", "p:gesture5"}));
  // Moving more than 10 px re-anchors and allows another hold.
  pointer(30, 10, PointerPhase::Move);
  log->lines.clear();
  frame(100ms);
  frame(900ms);
  EXPECT_EQ(log->lines, (std::vector<std::string>{"p:gesture5"}));
}

}  // namespace
}  // namespace toolkit::core

namespace toolkit::core {
namespace {

class Hooked : public EmptyWidget {
 public:
  explicit Hooked(std::shared_ptr<int> n) : n(std::move(n)) {}
  std::unique_ptr<Widget> clone_box() const override { return std::make_unique<Hooked>(*this); }
  NodeProperties properties(const ToolkitContext&) override {
    NodeProperties p;
    p.frame_hook = true;
    return p;
  }
  void frame_hook(FrameHookContext& ctx) override {
    // Counting only calls that come with both a layout and a state makes a hook with an incomplete
    // context show up as a missing count.
    if (ctx.layout && ctx.state) ++*n;
  }
  std::shared_ptr<int> n;
};

TEST_F(FrameTest, FlaggedNodesGetTheirFrameHookEveryFrame) {
  auto hooks = std::make_shared<int>(0);
  app.push_layer(layer_of("ui", [hooks] {
    std::vector<Node> v;
    v.push_back(Node(std::make_unique<Hooked>(hooks)));
    v.push_back(Node::create(0));
    return v;
  }));
  app.set_scale_and_size(px(100), px(100), 1.0f);
  frame();
  frame();
  EXPECT_EQ(*hooks, 2);
}

}  // namespace
}  // namespace toolkit::core

namespace toolkit::core {
namespace {

TEST_F(FrameTest, TitlePendingRequestViewportsAndResize) {
  app.push_layer(layer_of("ui", [] { return std::vector<Node>(1); }));
  // The request waits in the state until a frame runs; the frame then passes it to the platform,
  // whose log is checked below.
  state.pending = PlatformRequest(OpenUrlRequest{"https://example.org/help"});
  app.set_scale_and_size(px(100), px(50), 1.0f);
  frame();
  EXPECT_EQ(platform.title, "Quoda");
  EXPECT_EQ(platform.log, (std::vector<std::string>{"url:https://example.org/help"}));
  // A new size lays every layer out again.
  app.set_scale_and_size(px(300), px(200), 2.0f);
  frame();
  EXPECT_EQ(app.layers()[0].root->layout.size, (LuPair{px(300), px(200)}));
  EXPECT_TRUE(painter.painted.back().pass.relaid_out);
  EXPECT_EQ(app.toolkit().scale, 2.0f);
}

TEST(TreeWalkDepth, NodesBelowThirtyTwoLevelsAreNotWalked) {
  // A chain of 40 nodes, each built with one child.
  class Chain : public EmptyWidget {
   public:
    explicit Chain(int left) : left(left) {}
    std::unique_ptr<Widget> clone_box() const override { return std::make_unique<Chain>(*this); }
    std::optional<std::vector<Node>> build_children(const BuildContext&) override {
      // No children ends the chain. The walk below stops earlier, at depth 33, where 40 - 33 = 7
      // levels are still left, so it is the depth limit and not this line that ends it.
      if (left == 0) return std::nullopt;
      std::vector<Node> v;
      v.push_back(Node(std::make_unique<Chain>(left - 1)));
      return v;
    }
    int left;
  };
  Node root(std::make_unique<Chain>(40));
  NodeAddress addr{5, {}};
  EXPECT_TRUE(assign_addresses_and_build(root, addr, BuildContext{}));
  // Follows the first child down until a node has none, and keeps the node above it, because the
  // limit shows in the difference between these two.
  Node* n = &root;
  Node* parent = nullptr;
  int depth = 0;
  while (!n->children.empty()) {
    parent = n;
    n = &n->children[0];
    ++depth;
  }
  // The node at depth 32 holds a full path and still builds its children; they get
  // their properties but no address of their own and are not walked.
  EXPECT_EQ(depth, 33);
  ASSERT_NE(parent, nullptr);
  // The root's path is empty and each level adds one index, so the node at depth 32 has 32 of
  // them. Its child gets none, which leaves its count at 0.
  EXPECT_EQ(parent->address.path.count, 32);
  EXPECT_EQ(parent->built, 2);
  EXPECT_EQ(n->address.path.count, 0);
  EXPECT_EQ(n->built, 0);
}

// A viewport element: reports its rectangle as panel `panel`.
class ViewportBox : public Widget {
 public:
  explicit ViewportBox(std::uint64_t panel) : panel(panel) {}
  std::unique_ptr<Widget> clone_box() const override { return std::make_unique<ViewportBox>(*this); }
  NodeProperties properties(const ToolkitContext&) override {
    NodeProperties p;
    p.reports_viewport = true;
    return p;
  }
  // The widget gives only its panel number; the rectangle and the scale in the record are filled
  // in from outside the widget.
  void report_viewport(ViewportContext& ctx) override { ctx.report(panel); }
  std::uint64_t panel;
};

// Two viewport panels in one layer: each record names its panel, so the state
// can tell them apart; records come once the layer's shapes have settled.
TEST_F(FrameTest, ViewportRecordsNameTheirPanels) {
  app.push_layer(layer_of("ui", [] {
    std::vector<Node> v;
    for (std::uint64_t panel : {1u, 2u}) {
      Node n(std::make_unique<ViewportBox>(panel));
      // The widget measures nothing itself, so its minimum and preferred sizes are both set to
      // give the rectangle a known size.
      n.layout.min_override = n.layout.preferred_override = LuPair{px(40), px(30)};
      v.push_back(std::move(n));
    }
    return v;
  }, {{0, 0}, {50, 10}}));
  app.set_scale_and_size(px(100), px(50), 2.0f);
  frame();
  EXPECT_TRUE(state.viewports.empty()) << "not before the shapes settled";
  // Makes the painter report the shapes as settled, which is what the records were waiting for.
  painter.settle = true;
  frame();
  ASSERT_EQ(state.viewports.size(), 2u);
  const ViewportRecord& a = state.viewports[0];
  const ViewportRecord& b = state.viewports[1];
  EXPECT_EQ(a.panel, 1u);
  EXPECT_EQ(b.panel, 2u);
  EXPECT_EQ((std::array<Lu, 4>{a.left, a.top, a.right, a.bottom}), (std::array<Lu, 4>{0, 0, px(40), px(30)}));
  // The box stands at (50, 10) and is 40 × 30 px, so its right and bottom edges are at 90 and 40.
  // The values stay in logical units although the scale is 2; the scale travels beside them in the
  // record.
  EXPECT_EQ((std::array<Lu, 4>{b.left, b.top, b.right, b.bottom}), (std::array<Lu, 4>{px(50), px(10), px(90), px(40)}));
  EXPECT_EQ(b.scale, 2.0f);
}

// A field that asks for focus gets it at the end of its first frame, after that
// frame painted it; the repaint its focus handler asks for must reach the next
// frame, or the field never shows that it has focus.
TEST_F(FrameTest, ARepaintAskedForAfterPaintingReachesTheNextFrame) {
  class Field : public Widget {
   public:
    std::unique_ptr<Widget> clone_box() const override { return std::make_unique<Field>(*this); }
    NodeProperties properties(const ToolkitContext&) override {
      NodeProperties p;
      p.request_focus = p.focusable = true;
      p.pointer_mode = 1;
      return p;
    }
    // Asks for a repaint and nothing more, so the second pass must not show a layout.
    void on_focus(EventContext& ctx) override { ctx.changed.repaint = true; }
  };
  app.push_layer(layer_of("ui", [] {
    std::vector<Node> v;
    v.emplace_back(std::make_unique<Field>());
    return v;
  }));
  app.set_scale_and_size(px(100), px(50), 1.0f);
  frame();
  ASSERT_EQ(painter.painted.size(), 1u);
  EXPECT_FALSE(painter.painted[0].pass.focus_target) << "focus comes after the first paint";
  ASSERT_TRUE(app.interaction().focused);
  // The one redraw asked for in the first frame also brings the frame that paints the owed
  // repaint, so the count is still 1 at the end.
  EXPECT_EQ(platform.redraws, 1);
  frame();
  ASSERT_EQ(painter.painted.size(), 2u);
  EXPECT_TRUE(painter.painted[1].pass.repaint);
  ASSERT_TRUE(painter.painted[1].pass.focus_target);
  EXPECT_EQ(*painter.painted[1].pass.focus_target, app.interaction().focused->path);
  EXPECT_FALSE(painter.painted[1].pass.relaid_out) << "only what was asked for";
  // Nothing is owed any more (these recorded shapes never change): no further
  // frame is asked for, and the next one paints nothing.
  EXPECT_EQ(platform.redraws, 1);
  frame();
  EXPECT_FALSE(painter.painted[2].pass.repaint);
  EXPECT_EQ(platform.redraws, 1);
}

// A timer tick runs after layout; the size change it makes is laid out, placed
// and painted in the next frame instead of being forgotten.
TEST_F(FrameTest, ALayoutAskedForInATimerTickReachesTheNextFrame) {
  class Growing : public Widget {
   public:
    explicit Growing(std::shared_ptr<Lu> width) : width(std::move(width)) {}
    std::unique_ptr<Widget> clone_box() const override { return std::make_unique<Growing>(*this); }
    NodeProperties properties(const ToolkitContext&) override {
      NodeProperties p;
      p.tick = TickPolicy::every_frame();
      return p;
    }
    Lu measure_preferred(const ToolkitContext&, int axis) const override { return axis == 0 ? *width : px(10); }
    void tick(EventContext& ctx, Duration) override {
      // Ends the growth after one step. The widget ticks in every frame, so without this return it
      // would ask for a new layout each time.
      if (*width == px(20)) return;
      *width = px(20);
      ctx.changed.relayout = true;
    }
    std::shared_ptr<Lu> width;
  };
  // The width lives outside the widget, so the value set by the tick is still there if the widget
  // is cloned.
  auto width = std::make_shared<Lu>(px(10));
  app.push_layer(layer_of("ui", [width] {
    std::vector<Node> v;
    v.emplace_back(std::make_unique<Growing>(width));
    return v;
  }, {{30, 5}}));
  app.set_scale_and_size(px(100), px(50), 1.0f);
  frame();
  const Node& grown = app.layers()[0].root->children[0];
  // The tick has already set the width to 20 px by now, but this frame measured the widget before
  // that.
  EXPECT_EQ(grown.layout.size.x, px(10)) << "laid out before the tick";
  frame();
  EXPECT_EQ(app.layers()[0].root->children[0].layout.size.x, px(20));
  EXPECT_EQ(app.layers()[0].root->children[0].layout.absolute, (LuPair{px(30), px(5)}));
  // The tick asked for a layout alone; placing and painting follow from it, as the new size is of
  // no use until both are done.
  const PaintPass& second = painter.painted.at(1).pass;
  EXPECT_TRUE(second.relaid_out && second.repositioned && second.repaint);
}

// A tick that only moves children inside their parent (a scroll) has them placed
// and painted in the same frame, without a new layout.
TEST_F(FrameTest, ARepositionAskedForInATimerTickPlacesWithoutALayout) {
  class Sliding : public Widget {
   public:
    explicit Sliding(std::shared_ptr<Lu> shift) : shift(std::move(shift)) {}
    std::unique_ptr<Widget> clone_box() const override { return std::make_unique<Sliding>(*this); }
    NodeProperties properties(const ToolkitContext&) override {
      NodeProperties p;
      p.tick = TickPolicy::every_frame();
      return p;
    }
    void tick(EventContext& ctx, Duration) override {
      // Moves once and then stays quiet, which makes the second frame one in which nothing was
      // asked for.
      if (*shift == px(7)) return;
      *shift = px(7);
      ctx.changed.reposition = true;
    }
    void place_children(LayoutCtx& ctx) override {
      // Runs after the tick as well as during layout, so it must take the shift afresh from the
      // shared value each time.
      for (Node& c : ctx.children) c.layout.relative = {*shift, 0};
    }
    std::shared_ptr<Lu> shift;
  };
  auto shift = std::make_shared<Lu>(0);
  app.push_layer(layer_of("ui", [shift] {
    std::vector<Node> v;
    v.push_back(Node(std::make_unique<Sliding>(shift)).with_child(Node(std::make_unique<EmptyWidget>())));
    return v;
  }, {{30, 5}}));
  app.set_scale_and_size(px(100), px(50), 1.0f);
  frame();
  // The layout used a shift of 0, then the tick set 7 px and the children were placed again: 30 +
  // 7 = 37 px, already in the first frame.
  EXPECT_EQ(app.layers()[0].root->children[0].children[0].layout.absolute, (LuPair{px(37), px(5)}));
  const PaintPass& first = painter.painted.at(0).pass;
  EXPECT_TRUE(first.repositioned && first.repaint);
  frame();
  const PaintPass& second = painter.painted.at(1).pass;
  // Checked on the second pass because the first frame has to lay out a newly built tree in any
  // case.
  EXPECT_FALSE(second.relaid_out) << "no layout was asked for";
}

}  // namespace
}  // namespace toolkit::core
