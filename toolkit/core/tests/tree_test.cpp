/*
 * Exercises the node tree: finding the node under a point, comparing and resolving paths, building
 * children, carrying widget state across rebuilds, ordering a dragged list and cloning layers. A
 * path is the list of child indices from the root, and an address adds a layer id to it. Hit tests
 * lay out small trees by hand and must compute absolute positions before searching. Walk tests
 * build a tree, write to the counters its widgets hold, clear the root's built mark and walk
 * again, then read the counters to see which new widget took over which state.
 */
#include "toolkit/core/tree.hpp"

#include <gtest/gtest.h>

#include "support/siphash.hpp"
#include "toolkit/testing/test_widgets.hpp"
#include "toolkit/core/layer.hpp"
#include "toolkit/core/layout.hpp"

namespace toolkit::core {
namespace {

using testing::px;

// A node at (x, y) of size (w, h) relative to its parent, with a pointer mode.
Node at(int x, int y, int w, int h, std::uint8_t mode, bool focusable = false) {
  Node n = Node::of<EmptyWidget>();
  n.layout.relative = {px(x), px(y)};
  n.layout.size = {px(w), px(h)};
  // Mode 0 is not hit itself but its children can be, 1 takes the pointer, and 2 takes only the
  // wheel.
  n.properties.pointer_mode = mode;
  n.properties.focusable = focusable;
  return n;
}

// Claims every point, so its node takes a hit that one of its children has accepted. The copy
// function is overridden so that a clone keeps this answer.
class Intercepting : public EmptyWidget {
 public:
  std::unique_ptr<Widget> clone_box() const override { return std::make_unique<Intercepting>(*this); }
  bool intercepts_pointer(Lu, Lu, const NodeLayout&) const override { return true; }
};

// Child indices from the root downwards; an empty list means the root itself.
NodePath path_of(std::initializer_list<std::uint16_t> ix) {
  NodePath p;
  for (auto i : ix) p.push(i);
  return p;
}

TEST(HitTest, TableOfCases) {
  struct Row {
    const char* name;
    // Builds a fresh tree for each row, as the loop writes absolute positions into it.
    std::function<Node()> make;
    int x, y;
    NodePredicate pred;
    std::optional<NodePath> expected;
  };
  // In the first row the point (20, 20) lies in both children, which span 0 to 50 and 10 to 60.
  // The later sibling lies on top, so index 1 is expected.
  const std::vector<Row> rows = {
      {"overlapping siblings: the later one wins",
       [] { return at(0, 0, 100, 100, 0).with_child(at(0, 0, 50, 50, 1)).with_child(at(10, 10, 50, 50, 1)); },
       20, 20, is_pointer_target, path_of({1})},
      {"right and bottom edges are inclusive",
       [] { return at(0, 0, 100, 100, 0).with_child(at(0, 0, 50, 50, 1)); }, 50, 50, is_pointer_target,
       path_of({0})},
      {"just outside misses", [] { return at(0, 0, 100, 100, 0).with_child(at(0, 0, 50, 50, 1)); }, 51, 50,
       is_pointer_target, std::nullopt},
      {"transparent child with a hittable descendant",
       [] { return at(0, 0, 100, 100, 0).with_child(at(0, 0, 50, 50, 0).with_child(at(5, 5, 10, 10, 1))); }, 8, 8,
       is_pointer_target, path_of({0, 0})},
      {"transparent child without a hittable descendant falls back to the earlier sibling",
       [] {
         // The upper child's only descendant spans 40 to 45, so (8, 8) misses it. The upper child
         // has mode 0 and cannot take the hit itself, which leaves the sibling below.
         return at(0, 0, 100, 100, 0).with_child(at(0, 0, 50, 50, 1)).with_child(
             at(0, 0, 50, 50, 0).with_child(at(40, 40, 5, 5, 1)));
       },
       8, 8, is_pointer_target, path_of({0})},
      {"wheel-only node is not a pointer target",
       [] { return at(0, 0, 100, 100, 0).with_child(at(0, 0, 50, 50, 2)); }, 8, 8, is_pointer_target, std::nullopt},
      {"wheel-only node is a wheel target",
       [] { return at(0, 0, 100, 100, 0).with_child(at(0, 0, 50, 50, 2)); }, 8, 8, is_wheel_target, path_of({0})},
      {"focus needs focusable and pointer mode 1",
       [] { return at(0, 0, 100, 100, 0).with_child(at(0, 0, 50, 50, 1, true).with_child(at(0, 0, 10, 10, 1))); },
       5, 5, is_focus_target, path_of({0})},
      {"intercepting parent takes the hit of its accepted child",
       [] {
         Node mid(std::make_unique<Intercepting>());
         mid.layout.size = {px(50), px(50)};
         // The point (5, 5) is accepted by the inner child at {0, 0}, and interception shortens
         // the answer to {0}.
         mid.properties.pointer_mode = 1;
         return at(0, 0, 100, 100, 0).with_child(std::move(mid).with_child(at(0, 0, 10, 10, 1)));
       },
       5, 5, is_pointer_target, path_of({0})},
      {"intercepting parent does not take points outside its children",
       [] {
         Node mid(std::make_unique<Intercepting>());
         // The point (30, 30) is inside this node but outside its child's 0 to 10. With no
         // accepted child there is nothing to intercept, and the node's own pointer mode is left
         // at its default.
         mid.layout.size = {px(50), px(50)};
         return at(0, 0, 100, 100, 0).with_child(std::move(mid).with_child(at(0, 0, 10, 10, 1)));
       },
       30, 30, is_pointer_target, std::nullopt},
  };
  for (const auto& r : rows) {
    Node root = r.make();
    // Nodes made by at() hold only relative positions, so this has to run before the search.
    set_absolute_positions(root, 0, 0);
    NodePath path;
    auto got = find_node_at(root, px(r.x), px(r.y), r.pred, path);
    // Stops on a mismatch, so that both optionals hold a value when they are compared below.
    ASSERT_EQ(got.has_value(), r.expected.has_value()) << r.name;
    if (got) {
      EXPECT_EQ(*got, *r.expected) << r.name;
    }
  }
}

TEST(HitTest, DeeperThanThirtyTwoLevelsRecordsNothingBelow) {
  Node root = at(0, 0, 100, 100, 0);
  Node* n = &root;
  for (int i = 0; i < 40; ++i) {
    // Only the innermost of the 40 nested nodes can be hit, so the search has to descend past the
    // length a path can hold.
    n->children.push_back(at(0, 0, 100, 100, i == 39 ? 1 : 0));
    // Each vector receives a single child, so it does not grow again and this pointer stays valid.
    n = &n->children.back();
  }
  set_absolute_positions(root, 0, 0);
  NodePath path;
  auto got = find_node_at(root, px(1), px(1), is_pointer_target, path);
  ASSERT_TRUE(got);
  // The hit is still reported, but its path stops after 32 of the 40 indices and so names an
  // ancestor of the node.
  EXPECT_EQ(got->count, 32);
}

TEST(Addresses, EqualityComparesLayerCountAndIndices) {
  const NodeAddress a{7, path_of({1, 2})};
  EXPECT_TRUE(a.eq(NodeAddress{7, path_of({1, 2})}));
  EXPECT_FALSE(a.eq(NodeAddress{8, path_of({1, 2})}));
  EXPECT_FALSE(a.eq(NodeAddress{7, path_of({1})}));
  // A longer path differs even though its extra index is 0.
  EXPECT_FALSE(a.eq(NodeAddress{7, path_of({1, 2, 0})}));
  // Indices past the count do not matter.
  NodeAddress b{7, path_of({1, 2, 9})};
  b.path.pop();
  EXPECT_TRUE(a.eq(b));
}

TEST(Nodes, ConstructorsAndIds) {
  Node n = Node::create(7);
  auto* fb = dynamic_cast<Flexbox*>(n.widget.get());
  ASSERT_NE(fb, nullptr);
  // Kind 7 still yields a Flexbox, with direction 0.
  EXPECT_EQ(fb->direction, 0);
  EXPECT_EQ(dynamic_cast<Flexbox&>(*Node::create(1).widget).direction, 1);
  EXPECT_EQ(dynamic_cast<Grid&>(*Node::create(3, 4).widget).direction, 1);
  EXPECT_EQ(dynamic_cast<Grid&>(*Node::create(2, 4).widget).count, 4u);
  // Default properties: not drawn, not hit, children drawn.
  const NodeProperties p = EmptyWidget().properties(ToolkitContext{});
  EXPECT_FALSE(p.paints);
  EXPECT_EQ(p.pointer_mode, 0);
  EXPECT_TRUE(p.paints_children);
  EXPECT_TRUE(p.raise_when_active);
  // The id hash is SipHash-1-3 (zero key) over the bytes and 0xFF.
  support::SipHasher13 h;
  h.write(std::string_view("button"));
  // 0xFF cannot occur in UTF-8 text, so it marks the end of the string. It has to be written after
  // the bytes for the hashes to agree.
  h.write_u8(0xFF);
  EXPECT_EQ(Node::create(0).with_id("button").id_hash, h.finish());
}

TEST(Resolve, ChainsAndOutOfRangePaths) {
  Node root = at(0, 0, 1, 1, 0).with_child(at(0, 0, 1, 1, 0).with_child(at(0, 0, 1, 1, 0)));
  // The chain includes the root, so it is one longer than the path: 1 for an empty path, 3 for {0,
  // 0}.
  EXPECT_EQ(resolve_chain(root, NodePath{}).size(), 1u);
  auto chain = resolve_chain(root, path_of({0, 0}));
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[2], &root.children[0].children[0]);
  // One bad index empties the whole chain; the valid part before it is not returned.
  EXPECT_TRUE(resolve_chain(root, path_of({0, 5})).empty());
}

// A widget with a counter as its carried state, and children given by a list.
struct Counter : WidgetState {
  int value = 0;
};
// Holds its counter through a shared pointer, so a widget that replaces it can go on using the
// same counter. The tests write a value into the counter and look for it after a rebuild.
class Stateful : public Widget {
 public:
  explicit Stateful(std::vector<std::string> kids = {}) : kids(std::move(kids)), s(std::make_shared<Counter>()) {}
  // The copy shares this widget's counter, because the member-wise copy duplicates only the
  // pointer.
  std::unique_ptr<Widget> clone_box() const override { return std::make_unique<Stateful>(*this); }
  std::optional<std::vector<Node>> build_children(const BuildContext&) override {
    ++builds;
    // Nothing to build, which the walk records as built 1, against 2 for a node that was given
    // children.
    if (kids.empty()) return std::nullopt;
    std::vector<Node> out;
    for (const auto& k : kids) {
      Node n(std::make_unique<Stateful>());
      // An empty name leaves the child without an id, so it can be matched by position alone.
      if (!k.empty()) n = std::move(n).with_id(k);
      out.push_back(std::move(n));
    }
    return out;
  }
  std::shared_ptr<WidgetState> state() const override { return s; }
  void reuse_state(Widget& previous) override {
    // Takes over the predecessor's counter itself, not its value. If the predecessor holds another
    // kind of state the cast gives null, and this widget keeps its own fresh counter.
    if (auto st = std::dynamic_pointer_cast<Counter>(previous.state())) s = st;
  }
  NodeProperties properties(const ToolkitContext&) override {
    NodeProperties p;
    p.pointer_mode = 1;
    return p;
  }
  std::vector<std::string> kids;
  std::shared_ptr<Counter> s;
  int builds = 0;
};

// Valid only for nodes whose widget is a Stateful or derives from it, since the cast is unchecked.
int counter_of(const Node& n) { return static_cast<const Stateful&>(*n.widget).s->value; }

TEST(TreeWalk, BuildsAddressesAndCarriesStateByPositionAndId) {
  Node root(std::make_unique<Stateful>(std::vector<std::string>{"a", "b", ""}));
  NodeAddress addr{42, {}};
  BuildContext ctx;
  EXPECT_TRUE(assign_addresses_and_build(root, addr, ctx));
  // The walk extends the address while it descends and must restore it, so the caller gets the
  // root's address back.
  EXPECT_EQ(addr.path.count, 0);
  ASSERT_EQ(root.children.size(), 3u);
  EXPECT_EQ(root.built, 2);
  EXPECT_EQ(root.children[1].built, 1);
  EXPECT_EQ(root.children[2].address, (NodeAddress{42, path_of({2})}));
  EXPECT_EQ(root.children[0].properties.pointer_mode, 1);
  // Different values, so that each counter can be recognised after the rebuild.
  static_cast<Stateful&>(*root.children[0].widget).s->value = 1;
  static_cast<Stateful&>(*root.children[1].widget).s->value = 2;
  static_cast<Stateful&>(*root.children[2].widget).s->value = 3;

  // A built tree is walked but not rebuilt.
  EXPECT_FALSE(assign_addresses_and_build(root, addr, ctx));

  // Swap the ids of the first two: no state moves between them; the id-less third
  // child takes its predecessor's state by position.
  static_cast<Stateful&>(*root.widget).kids = {"b", "a", ""};
  // Clearing the mark makes the walk ask the root for its children again.
  root.built = 0;
  EXPECT_TRUE(assign_addresses_and_build(root, addr, ctx));
  // State passes only where position and id both match. Position 0 held "a" and now holds "b", so
  // the new widget keeps its own counter at 0; position 1 is the same case reversed.
  EXPECT_EQ(counter_of(root.children[0]), 0);
  EXPECT_EQ(counter_of(root.children[1]), 0);
  EXPECT_EQ(counter_of(root.children[2]), 3);
}

TEST(TreeWalk, SecondChildWithSameIdKeepsStateWhenFirstChanged) {
  Node root(std::make_unique<Stateful>(std::vector<std::string>{"x", "keep"}));
  NodeAddress addr{1, {}};
  assign_addresses_and_build(root, addr, BuildContext{});
  static_cast<Stateful&>(*root.children[1].widget).s->value = 9;
  static_cast<Stateful&>(*root.widget).kids = {"y", "keep"};
  root.built = 0;
  assign_addresses_and_build(root, addr, BuildContext{});
  // "keep" has the same id at the same position, so its 9 survives although the sibling before it
  // changed from "x" to "y" and starts again at 0.
  EXPECT_EQ(counter_of(root.children[1]), 9);
  EXPECT_EQ(counter_of(root.children[0]), 0);
}

// Builds its children from its carried counter: one child per count.
class Counting : public Stateful {
 public:
  std::unique_ptr<Widget> clone_box() const override { return std::make_unique<Counting>(*this); }
  std::optional<std::vector<Node>> build_children(const BuildContext&) override {
    std::vector<Node> out;
    // Reads the counter while building, so the number of children depends on the state being
    // handed over before this call. A count of 0 gives an empty list, not an absent one.
    for (int i = 0; i < s->value; ++i) out.emplace_back(std::make_unique<Stateful>());
    return out;
  }
};

// Makes a new Counting widget on each build, under a fixed id, so that the walk can match it with
// the one it replaces.
class Parent : public Widget {
 public:
  std::unique_ptr<Widget> clone_box() const override { return std::make_unique<Parent>(*this); }
  std::optional<std::vector<Node>> build_children(const BuildContext&) override {
    std::vector<Node> out;
    out.push_back(Node(std::make_unique<Counting>()).with_id("counting"));
    return out;
  }
};

TEST(TreeWalk, ANewWidgetHasItsPredecessorsStateWhenItBuildsItsChildren) {
  // Root -> new Counting child each rebuild; its children follow its carried count.
  Node root(std::make_unique<Parent>());
  NodeAddress addr{1, {}};
  assign_addresses_and_build(root, addr, BuildContext{});
  ASSERT_EQ(root.children.size(), 1u);
  // The first Counting widget has a fresh counter of 0 and so builds no children.
  EXPECT_TRUE(root.children[0].children.empty());
  static_cast<Counting&>(*root.children[0].widget).s->value = 3;
  root.built = 0;
  assign_addresses_and_build(root, addr, BuildContext{});
  EXPECT_EQ(counter_of(root.children[0]), 3);
  // The replacement starts with a counter of 0 as well. It can have three children only if it took
  // over the 3 before building them.
  EXPECT_EQ(root.children[0].children.size(), 3u);
}

TEST(SortOrder, DragMovesTheDraggedIndex) {
  struct Row { const char* name; std::optional<SortDragState> drag; std::vector<std::size_t> out; };
  // The drag holds an active flag, the source index and the target index. For 0 to 2, taking out 0
  // leaves 1, 2, 3, and putting it back at index 2 gives 1, 2, 0, 3. A source of 7 among four
  // items leaves the order as it is.
  const Row rows[] = {
      {"no drag", std::nullopt, {0, 1, 2, 3}},
      {"0 to 2", SortDragState{true, 0, 2}, {1, 2, 0, 3}},
      {"3 to 0", SortDragState{true, 3, 0}, {3, 0, 1, 2}},
      {"inactive", SortDragState{false, 0, 2}, {0, 1, 2, 3}},
      {"same place", SortDragState{true, 1, 1}, {0, 1, 2, 3}},
      {"out of range", SortDragState{true, 7, 1}, {0, 1, 2, 3}},
  };
  for (const auto& r : rows) EXPECT_EQ(sort_display_order(r.drag, 4), r.out) << r.name;
}

TEST(Layers, CopyIsIndependentWithNewIdentity) {
  Layer a("popup", std::make_unique<EmptyWidget>());
  a.placement = 2;
  a.rect = LayerRect{1.5f, 2.5f, 100, 200};
  a.backdrop = Rgba8{0, 0, 0, 127};
  a.mode = 2;
  // A root and cleared flags make the source differ from a new layer, so the checks below can tell
  // a reset from a copy.
  a.root = Node::create(0);
  a.flags.clear();
  Layer b = a.clone();
  EXPECT_NE(a.id(), b.id());
  EXPECT_EQ(b.name, "popup");
  EXPECT_EQ(b.placement, 2u);
  ASSERT_TRUE(b.rect);
  EXPECT_EQ(b.rect->x, 1.5f);
  EXPECT_EQ(b.rect->height, 200);
  EXPECT_EQ(b.backdrop, (Rgba8{0, 0, 0, 127}));
  // The built tree is not copied. The clone starts as a new layer with its flags set, and builds
  // its tree from its own copy of the root widget.
  EXPECT_FALSE(b.root);
  EXPECT_EQ(b.state, LayerState::New);
  EXPECT_TRUE(b.flags.rebuild && b.flags.redraw);
  EXPECT_NE(b.root_widget.get(), a.root_widget.get());
  // A layer without a root widget must be clonable too, and its unset rectangle stays unset.
  Layer c("plain", nullptr);
  EXPECT_FALSE(c.clone().rect);
}

}  // namespace
}  // namespace toolkit::core
