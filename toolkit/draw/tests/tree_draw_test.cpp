/*
 * Checks how a node tree becomes shapes, from one tree walk up to whole layers. paint_tree draws a
 * tree in order and leaves on the nodes the clip state they were drawn under; draw_subtree_at
 * later uses that state to draw one node again above the rest. paint_layer and ShapeLayerPainter
 * wrap the walk with a backdrop, clip pages and fades, and overlay_pass collects hovered or
 * pressed nodes and overlay marks into a second buffer. Test widgets put their identity and inputs
 * into colour bytes, so the checks can read the drawing order and the flags from the shapes. The
 * main paint has to come before a redraw that expects its clips.
 */
#include "toolkit/draw/tree_draw.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "test_helpers.hpp"
#include "toolkit/core/app_state.hpp"
#include "toolkit/core/layer.hpp"
#include "toolkit/core/widget.hpp"
#include "toolkit/draw/layer_painter.hpp"

namespace toolkit::draw {
namespace {

using testing::CountingCallback;

constexpr std::int32_t px(int v) { return v * 256; }

// Draws its box filled with `fill`; the border colour records the active value and
// whether the node was the painter's target. Optionally clips its children, draws
// a 1×1 mark after its children and an overlay mark.
class BoxWidget : public core::Widget {
 public:
  explicit BoxWidget(std::uint8_t fill) : fill_(fill) {}
  // Copying the widget copies the live pointer too, so clones count into the same integer.
  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<BoxWidget>(*this); }
  void draw(Painter& p, int active) const override {
    p.rect(0, 0, p.node().width, p.node().height,
           BoxStyle{rgba(fill_, 0, 0, 255),
                    rgba(static_cast<std::uint8_t>(active), p.is_target() ? 1 : 0, 0, 255), 0, 0, 0, 0});
    // The callback's constructor writes through live, so a test that turns draw_event on must set
    // live as well.
    if (draw_event) p.draw_event(px(1), px(1), std::make_unique<CountingCallback>(live));
  }
  void draw_after_children(Painter& p, int) const override {
    if (after) p.rect(0, 0, px(1), px(1), BoxStyle{rgba(fill_, 1, 1, 255), 0, 0, 0, 0, 0});
  }
  void draw_overlay(Painter& p) const override {
    if (overlay) p.rect(0, 0, px(2), px(2), BoxStyle{rgba(fill_, 2, 2, 255), 0, 0, 0, 0, 0});
  }
  std::optional<core::ClipSpec> clip_rect(const Painter&) const override { return clip; }

  std::optional<core::ClipSpec> clip;
  bool after = false;
  bool overlay = false;
  bool draw_event = false;
  int* live = nullptr;

 private:
  std::uint8_t fill_;
};

// Fill 99 is used by no box in these tests, so a shape from a node callback stands out in the
// fills.
class MarkCallback : public core::NodeCallback {
 public:
  std::unique_ptr<core::NodeCallback> clone_box() const override {
    return std::make_unique<MarkCallback>(*this);
  }
  void paint(Painter& p) const override { p.rect(0, 0, px(3), px(3), BoxStyle{rgba(99, 0, 0, 255), 0, 0, 0, 0, 0}); }
};

// Positions are absolute in the window, not relative to the parent. The pointer mode is set
// because draw_subtree_at skips nodes with mode 0.
core::Node box(std::uint8_t fill, int x, int y, int w, int h, bool paints = true) {
  core::Node n(std::make_unique<BoxWidget>(fill));
  n.properties.paints = paints;
  n.properties.pointer_mode = 1;
  n.layout.absolute = {px(x), px(y)};
  n.layout.size = {px(w), px(h)};
  return n;
}

// The cast is unchecked, so the node must hold a BoxWidget, as those from box() do.
BoxWidget& widget(core::Node& n) { return static_cast<BoxWidget&>(*n.widget); }

// The path is taken by value, so siblings start from the same parent path. Call this once the tree
// is complete: inserting or moving children afterwards would leave stale indices in the addresses.
void assign_paths(core::Node& n, core::NodePath path = {}) {
  n.address.path = path;
  for (std::size_t i = 0; i < n.children.size(); ++i) {
    core::NodePath child = path;
    child.push(static_cast<std::uint16_t>(i));
    assign_paths(n.children[i], child);
  }
}

core::NodePath path_of(std::initializer_list<std::uint16_t> indices) {
  core::NodePath p;
  for (auto i : indices) p.push(i);
  return p;
}

// Red is the lowest byte of a packed colour, so narrowing to 8 bits yields the fill number. The
// resulting list is the drawing order.
std::vector<std::uint8_t> fills(const ShapeBuffer& b) {
  std::vector<std::uint8_t> out;
  for (const Shape& s : b.shapes) out.push_back(static_cast<std::uint8_t>(s.color_primary));
  return out;
}

// Besides returning the shapes, this stores recorded_clip on the nodes of root, which is why it
// takes a mutable tree and why some tests call it and drop the result.
ShapeBuffer paint(core::Node& root, std::optional<core::NodePath> focus = std::nullopt) {
  Painter p(ShapeBuffer{}, 1.0f);
  paint_tree(p, root, focus);
  return p.take_buffer();
}

// root(1) ─ a(2)
//         └ b(3, clips to its box, after-mark) ─ c(4, inside) , d(5, outside b's clip)
core::Node sample_tree() {
  core::Node root = box(1, 0, 0, 100, 100);
  core::Node b = box(3, 10, 10, 20, 20);
  widget(b).clip = core::ClipSpec{0, 0, px(20), px(20), 0, 0, 0, 0};
  widget(b).after = true;
  b.children.push_back(box(4, 15, 15, 5, 5));
  b.children.push_back(box(5, 40, 40, 5, 5));
  b.children.back().children.push_back(box(6, 41, 41, 1, 1));
  root.children.push_back(box(2, 0, 0, 5, 5));
  root.children.push_back(std::move(b));
  assign_paths(root);
  return root;
}

// The clip spans 10..30 on both axes, so the box at 15 stays and the one at 40 is culled with its
// whole subtree. The clip applies to the children only: the parent and its after-mark have mask 0,
// while the child between them has mask 1.
TEST(PaintTree, DrawsInOrderWithClipsAndCulling) {
  core::Node root = sample_tree();
  const ShapeBuffer b = paint(root);
  // The culled node 5 and its child 6 draw nothing; b's after-mark comes last.
  EXPECT_EQ(fills(b), (std::vector<std::uint8_t>{1, 2, 3, 4, 3}));
  EXPECT_EQ(b.shapes[3].clip_bitmask, 1u) << "c is inside b's clip";
  EXPECT_EQ(b.shapes[4].clip_bitmask, 0u) << "after-children drawing is under the parent's clip";
  EXPECT_EQ(b.shapes[4].color_secondary >> 8 & 0xFF, 0u);
  EXPECT_EQ(b.clip_count, 1u);
  EXPECT_EQ(b.clip_records[0], (ClipRect{10, 10, 20, 20, 0, 0, 0, 0}));
  EXPECT_EQ(root.children[1].children[0].recorded_clip.count, 1u);
  EXPECT_EQ(root.children[1].children[0].recorded_clip.mask, 1u);
  EXPECT_EQ(root.children[1].recorded_clip.mask, 0u) << "recorded before its own clip";
  EXPECT_EQ(b.clip_bitmask, 0u) << "balanced";
}

// Margins of 20 stretch the box at 40 to start at 20, inside the clip that ends at 30, so it is
// drawn. Its child at 41 has no margin of its own and does not inherit one.
TEST(PaintTree, MarginsKeepNodesJustOutsideTheClip) {
  core::Node root = sample_tree();
  root.children[1].children[1].properties.clip_margin_x = px(20);
  root.children[1].children[1].properties.clip_margin_y = px(20);
  const ShapeBuffer b = paint(root);
  EXPECT_EQ(fills(b), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 3}))
      << "the widened node is drawn whole; its own child is culled on its own box";
  EXPECT_EQ(b.shapes[4].x, 40);
  EXPECT_EQ(b.shapes[4].clip_bitmask, 1u) << "the renderer clips it to the exact rectangle";
}

// Turning paints off silences only the widget's own drawing. The callback's scope of hash 0 + 1
// has its own counter, so adding or removing callbacks does not shift the indices of the ordinary
// shapes: the child still gets {0, 0}.
TEST(PaintTree, NonPaintingNodeStillDrawsCallbacksAndChildren) {
  core::Node root = box(1, 0, 0, 10, 10, /*paints=*/false);
  root.paint_callbacks.push_back(std::make_unique<MarkCallback>());
  root.children.push_back(box(2, 0, 0, 1, 1));
  const ShapeBuffer b = paint(root);
  EXPECT_EQ(fills(b), (std::vector<std::uint8_t>{99, 2}));
  EXPECT_EQ(b.identities[0], (ShapeIdentity{1, 0})) << "callbacks draw in a scope of hash + 1";
  EXPECT_EQ(b.identities[1], (ShapeIdentity{0, 0}));
}

TEST(PaintTree, NoChildrenWhenPaintsChildrenIsOff) {
  core::Node root = box(1, 0, 0, 10, 10);
  root.properties.paints_children = false;
  root.children.push_back(box(2, 0, 0, 1, 1));
  EXPECT_EQ(fills(paint(root)), (std::vector<std::uint8_t>{1}));
}

// The inner node has 1000 + 20 = 1020, and a node with no id draws in its parent's scope. After
// the inner subtree closes, the outer counter goes on, giving {1000, 1} for the box with fill 4
// and {0, 1} for the one with fill 5.
TEST(PaintTree, NestedIdsSumTheirHashes) {
  core::Node root = box(1, 0, 0, 10, 10);
  core::Node outer = box(2, 0, 0, 5, 5);
  outer.id_hash = 1000;
  core::Node inner = box(3, 0, 0, 2, 2);
  inner.id_hash = 20;
  outer.children.push_back(std::move(inner));
  outer.children.push_back(box(4, 0, 0, 1, 1));
  root.children.push_back(std::move(outer));
  root.children.push_back(box(5, 0, 0, 1, 1));
  const ShapeBuffer b = paint(root);
  const std::vector<ShapeIdentity> expected = {{0, 0}, {1000, 0}, {1020, 0}, {1000, 1}, {0, 1}};
  EXPECT_EQ(b.identities, expected);
}

// The second byte of the border colour carries the target flag. It must be set for the first child
// alone and be gone again for the sibling drawn next.
TEST(PaintTree, FocusedNodeSeesTheTargetFlag) {
  core::Node root = sample_tree();
  const ShapeBuffer b = paint(root, path_of({0}));
  EXPECT_EQ(b.shapes[0].color_secondary >> 8 & 0xFF, 0u);
  EXPECT_EQ(b.shapes[1].color_secondary >> 8 & 0xFF, 1u);
  EXPECT_EQ(b.shapes[2].color_secondary >> 8 & 0xFF, 0u);
}

// Builds a chain of 34 nested clips, each one pixel narrower than the last. Only the first 32 get
// records and bits, but the deeper ones still narrow the culling area, so the box at 90 is dropped
// while the one at 0 is drawn with all bits set.
TEST(PaintTree, MoreThan32ClipsStillCull) {
  core::Node root = box(1, 0, 0, 100, 100);
  core::Node* parent = &root;
  for (int i = 0; i < 34; ++i) {
    core::Node child = box(static_cast<std::uint8_t>(10 + i), 0, 0, 100 - i, 100);
    widget(child).clip = core::ClipSpec{0, 0, px(100 - i), px(100), 0, 0, 0, 0};
    parent->children.push_back(std::move(child));
    // The pointer stays valid because later pushes go into the new child's own vector, never into
    // the one that holds it.
    parent = &parent->children.back();
  }
  parent->children.push_back(box(200, 90, 0, 5, 5));  // right of the innermost clip (66)
  parent->children.push_back(box(201, 0, 0, 5, 5));
  const ShapeBuffer b = paint(root);
  EXPECT_EQ(b.clip_count, 32u);
  EXPECT_EQ(b.shapes.back().color_primary & 0xFF, 201u);
  EXPECT_EQ(b.shapes.back().clip_bitmask, 0xFFFFFFFFu);
  for (const Shape& s : b.shapes) EXPECT_NE(s.color_primary & 0xFF, 200u) << "culled";
}

// --- subtree redraw -----------------------------------------------------------

TEST(DrawSubtreeAt, RaisesTheTargetWithItsMainPassClipping) {
  // The raised node carries mask 1 although the new buffer has no clip records: the mask refers to
  // the records of the main pass. The event is switched on after that pass, so it runs only in the
  // redraw, where its placeholder is stripped and its callback released.
  core::Node root = sample_tree();
  (void)paint(root);  // records clip state
  const core::ToolkitContext tk;
  int live = 0;
  widget(root.children[1].children[0]).draw_event = true;
  widget(root.children[1].children[0]).live = &live;
  const ShapeBuffer b = draw_subtree_at(ShapeBuffer{}, tk, root, path_of({1, 0}), 2, std::nullopt);
  ASSERT_EQ(b.shapes.size(), 1u) << "draw event placeholders are stripped";
  EXPECT_EQ(b.shapes[0].color_primary & 0xFF, 4u);
  EXPECT_EQ(b.shapes[0].color_secondary & 0xFF, 2u) << "active value reaches the target";
  EXPECT_EQ(b.shapes[0].clip_bitmask, 1u);
  EXPECT_EQ(b.clip_count, 0u);
  EXPECT_TRUE(b.draw_events.empty());
  EXPECT_EQ(live, 0);
}

// Draws its box, then a mark clipped to its box inset by one pixel, pushed and
// popped inside its own drawing (as a text field clips its text).
class InsetClipWidget : public core::Widget {
 public:
  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<InsetClipWidget>(*this); }
  void draw(Painter& p, int) const override {
    p.rect(0, 0, p.node().width, p.node().height, BoxStyle{rgba(7, 0, 0, 255), 0, 0, 0, 0, 0});
    // A refused push leaves nothing to pop, so returning here keeps the stack balanced.
    if (!p.push_clip(core::ClipSpec{px(1), px(1), p.node().width - px(1), p.node().height - px(1), 0, 0, 0, 0}, 0, 0))
      return;
    p.rect(0, 0, p.node().width, p.node().height, BoxStyle{rgba(8, 0, 0, 255), 0, 0, 0, 0, 0});
    p.pop_clip();
  }
};

// A hovered or pressed node is drawn again over the layer; the clips its
// widget pushes while drawing must be the records the main pass made for
// them, not the ones that followed (here the next node's clip).
TEST(DrawSubtreeAt, ClipsAWidgetPushesWhileDrawingAreItsOwnRecordsAgain) {
  // At the top, the field's inset clip is record 0 and the next node's clip is record 1. Under a
  // clipping parent they move up to records 1 and 2, and the field's mark has mask 0b11. A redraw
  // that took its bits from the end of the list would pick up the neighbour's record, so both
  // layouts are tried.
  for (const bool nested : {false, true}) {
    SCOPED_TRACE(nested ? "under a clipping parent" : "at the top");
    core::Node root = box(1, 0, 0, 100, 100);
    core::Node field(std::make_unique<InsetClipWidget>());
    field.properties.paints = true;
    field.properties.pointer_mode = 1;
    field.layout.absolute = {px(10), px(10)};
    field.layout.size = {px(30), px(10)};
    core::Node clipping = box(3, 50, 50, 20, 20);
    widget(clipping).clip = core::ClipSpec{0, 0, px(20), px(20), 0, 0, 0, 0};
    clipping.children.push_back(box(4, 55, 55, 5, 5));
    if (nested) {
      core::Node parent = box(2, 0, 0, 60, 60);
      widget(parent).clip = core::ClipSpec{0, 0, px(60), px(60), 0, 0, 0, 0};
      parent.children.push_back(std::move(field));
      root.children.push_back(std::move(parent));
    } else {
      root.children.push_back(std::move(field));
    }
    root.children.push_back(std::move(clipping));
    // Done last, since the moves above have only now put the nodes in their final places.
    assign_paths(root);
    const ShapeBuffer main = paint(root);
    // Returns nullopt when no shape has the fill, which keeps a missing shape apart from one drawn
    // with mask 0.
    auto mask_of = [](const ShapeBuffer& b, std::uint8_t fill) -> std::optional<std::uint32_t> {
      for (const Shape& s : b.shapes)
        if ((s.color_primary & 0xFF) == fill) return s.clip_bitmask;
      return std::nullopt;
    };
    // The mark with fill 8 is drawn inside the inset clip, and the box with fill 7 before the
    // push. Comparing both shows that the redraw applies the clip at the same point as the main
    // pass.
    const auto main_mark = mask_of(main, 8);
    ASSERT_TRUE(main_mark.has_value());
    ASSERT_NE(mask_of(main, 4), main_mark) << "the next node's clip is another record";
    const ShapeBuffer raised = draw_subtree_at(ShapeBuffer{}, core::ToolkitContext{}, root,
                                               nested ? path_of({0, 0}) : path_of({0}), 1, std::nullopt);
    EXPECT_EQ(fills(raised), (std::vector<std::uint8_t>{7, 8}));
    EXPECT_EQ(mask_of(raised, 8), main_mark);
    EXPECT_EQ(mask_of(raised, 7), mask_of(main, 7));
  }
}

// Only the raised node receives the active value; a hovered parent must not make its children look
// hovered. The redraw includes the after-mark and culls the box at 40 again, so the fills are 3,
// 4, 3.
TEST(DrawSubtreeAt, ChildrenGetActiveValueZero) {
  core::Node root = sample_tree();
  (void)paint(root);
  const ShapeBuffer b = draw_subtree_at(ShapeBuffer{}, core::ToolkitContext{}, root, path_of({1}), 1, std::nullopt);
  EXPECT_EQ(fills(b), (std::vector<std::uint8_t>{3, 4, 3}));
  EXPECT_EQ(b.shapes[0].color_secondary & 0xFF, 1u);
  EXPECT_EQ(b.shapes[1].color_secondary & 0xFF, 0u);
}

// Starting from a buffer with one shape shows that the refused cases hand it back intact instead
// of clearing it. A path that leads nowhere is treated like a node that cannot be raised, not as
// an error.
TEST(DrawSubtreeAt, LeavesTheBufferAloneWhenNotRaised) {
  struct Row {
    const char* name;
    core::NodePath path;
    void (*tweak)(core::Node&);
  };
  const Row rows[] = {
      {"index out of range", path_of({7}), [](core::Node&) {}},
      {"not raised when active", path_of({0}), [](core::Node& n) { n.properties.raise_when_active = false; }},
      {"transparent to the pointer", path_of({0}), [](core::Node& n) { n.properties.pointer_mode = 0; }},
      {"does not paint", path_of({0}), [](core::Node& n) { n.properties.paints = false; }},
  };
  for (const Row& r : rows) {
    core::Node root = sample_tree();
    r.tweak(root.children[0]);
    ShapeBuffer start = testing::recording({testing::rect_shape(1, 2, 3, 4)});
    const ShapeBuffer b = draw_subtree_at(std::move(start), core::ToolkitContext{}, root, r.path, 1, std::nullopt);
    EXPECT_EQ(b.shapes.size(), 1u) << r.name;
  }
}

// --- layers -------------------------------------------------------------------

// A paint after a layout only: the recording is presented at once.
core::PaintPass snap_pass(core::LuPair window = {px(200), px(100)}) {
  core::PaintPass pass;
  pass.window = window;
  pass.repaint = pass.relaid_out = true;
  return pass;
}

// The first paint of a new tree (built, laid out, painted): its shapes fade in.
core::PaintPass first_pass() {
  core::PaintPass pass = snap_pass();
  pass.rebuilt = true;
  return pass;
}

// A frame that painted nothing and advanced the animations by `dt`.
core::PaintPass idle_pass(double dt) {
  core::PaintPass pass;
  pass.dt = dt;
  return pass;
}

// The address takes the layer's id before the tree is moved in. The hover and focus tests build
// their addresses from the same id.
core::Layer make_layer(core::Node root) {
  core::Layer layer("test", std::make_unique<core::EmptyWidget>());
  root.address.layer = layer.id();
  layer.root = std::move(root);
  return layer;
}

// A centred modal of 50 x 40 in a 200 x 100 window: its backdrop dims the whole
// window, not the modal's own box.
TEST(PaintLayer, BackdropCoversTheWindowOnlyWithChildren) {
  for (const bool with_child : {true, false}) {
    core::Node root = box(1, 75, 30, 50, 40, /*paints=*/false);
    if (with_child) root.children.push_back(box(2, 80, 35, 1, 1));
    core::Layer layer = make_layer(std::move(root));
    layer.placement = 1;
    layer.backdrop = core::Rgba8{0, 0, 0, 127};
    paint_layer(layer, core::ToolkitContext{}, snap_pass({px(200), px(100)}));
    const ShapeBuffer& presented = find_layer_shapes(layer)->presented;
    if (with_child) {
      ASSERT_EQ(presented.shapes.size(), 2u);
      EXPECT_EQ(presented.shapes[0], testing::rect_shape(0, 0, 200, 100, rgba(0, 0, 0, 127)));
    } else {
      EXPECT_TRUE(presented.shapes.empty());
    }
  }
}

// Index 3 is the clipped child, which shows both halves of the clip link: bit 0 of its mask and
// bank 0 lead to record 0 of clip page 0, holding the 20 by 20 box at (10, 10).
TEST(PaintLayer, RecordsExactBytesWithTheClipPage) {
  core::Layer layer = make_layer(sample_tree());
  paint_layer(layer, core::ToolkitContext{}, snap_pass());  // presented shapes are the recording
  const LayerShapes& shapes = *find_layer_shapes(layer);
  ASSERT_EQ(shapes.presented.shapes.size(), 5u);
  // c: fill (4, 0, 0, 255), border (0, 0, 0, 255), at (15, 15) size 5×5, clipped by
  // record 0 of clip page 0.
  const std::array<std::uint8_t, 40> c = {15, 0, 15, 0, 5, 0, 5, 0, 4, 0, 0, 255, 0, 0, 0, 255,
                                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                                          255, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(testing::bytes_of(shapes.presented.shapes[3]), c);
  ASSERT_EQ(shapes.clip_pages.size(), 1u);
  EXPECT_EQ(testing::bytes_of(shapes.clip_pages[0].records[0]),
            (std::array<std::uint8_t, 16>{10, 0, 10, 0, 20, 0, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(shapes.current_page, 0u);
}

TEST(LayerPainter, FirstPaintFadesInAndSettles) {
  core::Layer layer = make_layer(sample_tree());
  ShapeLayerPainter painter;
  auto out = painter.paint(layer, core::ToolkitContext{}, first_pass());
  EXPECT_TRUE(out.changed);
  EXPECT_TRUE(out.animating);
  EXPECT_TRUE(painter.has_animation(layer));
  // Keeps one reference across both paints, so the later check sees the values the second paint
  // wrote in place.
  const LayerShapes& shapes = *find_layer_shapes(layer);
  EXPECT_EQ(shapes.presented.shapes[0].opacity, 0);
  out = painter.paint(layer, core::ToolkitContext{}, idle_pass(0.1));
  EXPECT_TRUE(out.settled);
  EXPECT_FALSE(out.animating);
  EXPECT_EQ(shapes.presented.shapes[0].opacity, 255);
}

// Removing the tree does not drop the shapes at once: they fade out over the following frames, and
// the presented list is empty only when the fade ends.
TEST(LayerPainter, LayerWithoutTreeFadesOut) {
  core::Layer layer = make_layer(sample_tree());
  ShapeLayerPainter painter;
  painter.paint(layer, core::ToolkitContext{}, snap_pass());
  EXPECT_FALSE(painter.has_animation(layer));
  layer.root.reset();
  painter.paint(layer, core::ToolkitContext{}, first_pass());
  EXPECT_TRUE(painter.has_animation(layer));
  painter.paint(layer, core::ToolkitContext{}, idle_pass(0.1));
  EXPECT_FALSE(painter.has_animation(layer));
  EXPECT_TRUE(find_layer_shapes(layer)->presented.shapes.empty());
}

// Stores the placeholder's x in device terms, multiplied by the scale cut to a whole number.
// Clones append to the same vector, which must outlive them.
class HookCounter : public DrawCallback {
 public:
  explicit HookCounter(std::vector<std::int16_t>* seen) : seen_(seen) {}
  std::unique_ptr<DrawCallback> clone_box() const override { return std::make_unique<HookCounter>(seen_); }
  void frame_hook(core::AppState&, const Shape& placeholder, float scale) override {
    seen_->push_back(static_cast<std::int16_t>(placeholder.x * static_cast<int>(scale)));
  }

 private:
  std::vector<std::int16_t>* seen_;
};

// The presented shapes are planted by hand, without a paint. The event names index 1, so the hook
// must receive the shape at x = 7 and record 7 * 3 = 21; taking the first shape would record 0.
TEST(LayerPainter, DrawEventHooksSeeTheirPlaceholders) {
  std::vector<core::Layer> layers;
  layers.push_back(make_layer(box(1, 0, 0, 10, 10, false)));
  std::vector<std::int16_t> seen;
  LayerShapes& shapes = layer_shapes(layers[0]);
  shapes.presented = testing::recording({testing::rect_shape(0, 0, 1, 1), testing::rect_shape(7, 0, 1, 1)});
  shapes.presented.draw_events.push_back(DrawEvent{0, std::make_unique<HookCounter>(&seen), 1});
  core::AppState state;
  ShapeLayerPainter painter;
  painter.draw_event_hooks(layers, state, 3.0f);
  EXPECT_EQ(seen, (std::vector<std::int16_t>{21}));
}

// Runs the pass four times to separate real changes from repeats. The dirty flags must rise when
// the overlay gains shapes and when it becomes empty, and stay down when the new list equals the
// old one, or an idle window would be redrawn on each frame.
TEST(OverlayPass, RaisesHoverCollectsOverlaysAndReplacesOnlyOnChange) {
  std::vector<core::Layer> layers;
  layers.push_back(make_layer(sample_tree()));
  core::Layer& layer = layers[0];
  widget(layer.root->children[0]).overlay = true;
  paint_layer(layer, core::ToolkitContext{}, snap_pass());
  // Clears what paint_layer may have set, so the flags checked below come from the overlay pass.
  layer.flags.clear();

  core::InteractionState input;
  input.hovered = core::NodeAddress{layer.id(), path_of({1, 0})};
  overlay_pass(layers, core::ToolkitContext{}, input);
  const LayerShapes& shapes = *find_layer_shapes(layer);
  // Hovered c (active 1, clipped like in the main pass), then a's overlay mark.
  ASSERT_EQ(fills(shapes.overlay), (std::vector<std::uint8_t>{4, 2}));
  EXPECT_EQ(shapes.overlay.shapes[0].color_secondary & 0xFF, 1u);
  EXPECT_EQ(shapes.overlay.shapes[0].clip_bitmask, 1u);
  EXPECT_EQ(shapes.overlay.shapes[0].clip_bank, 0u);
  EXPECT_TRUE(shapes.upload.overlay_dirty);
  EXPECT_TRUE(layer.flags.overlay_dirty);
  EXPECT_TRUE(layer.flags.redraw);

  layer.flags.clear();
  find_layer_shapes(layer);
  // Lowers the flag through the const view, as if the upload had happened, so the next check can
  // tell whether the pass raises it again.
  const_cast<LayerShapes&>(shapes).upload.overlay_dirty = false;
  overlay_pass(layers, core::ToolkitContext{}, input);
  EXPECT_FALSE(layer.flags.overlay_dirty) << "same shapes: nothing changes";
  EXPECT_FALSE(shapes.upload.overlay_dirty);

  widget(layer.root->children[0]).overlay = false;
  input.hovered.reset();
  overlay_pass(layers, core::ToolkitContext{}, input);
  EXPECT_TRUE(layer.flags.overlay_dirty) << "becoming empty replaces the overlay";
  EXPECT_TRUE(shapes.overlay.shapes.empty());
  layer.flags.clear();
  overlay_pass(layers, core::ToolkitContext{}, input);
  EXPECT_FALSE(layer.flags.overlay_dirty) << "two empty frames change nothing";
}

// Both layers use the path {0}, so comparing paths alone would mark the hovered node in the second
// layer as focused. A hovered node draws with active value 1 and a captured one with 2. The second
// capture has state None and adds no shape, which leaves one in the first layer.
TEST(OverlayPass, FocusFlagOnlyInTheFocusedLayer) {
  std::vector<core::Layer> layers;
  layers.push_back(make_layer(sample_tree()));
  layers.push_back(make_layer(sample_tree()));
  for (core::Layer& l : layers) paint_layer(l, core::ToolkitContext{}, snap_pass());
  core::InteractionState input;
  input.focused = core::NodeAddress{layers[0].id(), path_of({0})};
  input.hovered = core::NodeAddress{layers[1].id(), path_of({0})};
  input.captures.push_back(core::TrackTarget{core::NodeAddress{layers[0].id(), path_of({0})},
                                             core::TargetState::Captured});
  input.captures.push_back(core::TrackTarget{core::NodeAddress{layers[0].id(), path_of({1})},
                                             core::TargetState::None});
  overlay_pass(layers, core::ToolkitContext{}, input);
  const ShapeBuffer& hovered = find_layer_shapes(layers[1])->overlay;
  ASSERT_EQ(hovered.shapes.size(), 1u);
  EXPECT_EQ(hovered.shapes[0].color_secondary >> 8 & 0xFF, 0u) << "other layer: not focused";
  const ShapeBuffer& pressed = find_layer_shapes(layers[0])->overlay;
  ASSERT_EQ(pressed.shapes.size(), 1u) << "a target without a track state is skipped";
  EXPECT_EQ(pressed.shapes[0].color_secondary & 0xFF, 2u);
  EXPECT_EQ(pressed.shapes[0].color_secondary >> 8 & 0xFF, 1u);
}

}  // namespace
}  // namespace toolkit::draw
