/*
 * Checks what clone_nodes carries over when it copies a list of node trees. One test builds a
 * column with a nested leaf and a separate grid, gives the fields distinct non-default values,
 * clones the list and compares copy with source. Ids, addresses, properties, layout and callback
 * order must match, widgets and callbacks must be new objects, and the record of drawing and
 * ticking must start afresh.
 */
#include <gtest/gtest.h>

#include "toolkit/core/layout.hpp"
#include "toolkit/core/node.hpp"
#include "toolkit/testing/test_widgets.hpp"

namespace toolkit::core {
namespace {

using testing::px;

// The tag travels through clone_box, so a copied callback can be matched with its source although
// its address differs.
class Counting : public NodeCallback {
 public:
  explicit Counting(int tag) : tag(tag) {}
  std::unique_ptr<NodeCallback> clone_box() const override { return std::make_unique<Counting>(tag); }
  int tag;
};

// The reference cast throws std::bad_cast for a callback of another type, which fails the test
// instead of reading a wrong tag.
int tag_of(const NodeCallback& c) { return dynamic_cast<const Counting&>(c).tag; }

TEST(NodeCopies, DeepCopiesKeepOrderDepthAndLayoutButNotDrawOrTickState) {
  auto order = std::make_shared<ChildOrder>();
  order->indices = {1, 0};
  auto flex = std::make_unique<Flexbox>(1);
  flex->order = order;
  Node inner = Node::of<testing::Box>(LuPair{px(3), px(4)}).with_id("leaf");
  inner.layout.relative = {px(5), px(6)};
  inner.layout.size = {px(7), px(8)};
  inner.layout.measured_min = {px(1), px(2)};
  inner.layout.grow = {true, false};
  inner.layout.preferred_override = LuPair{px(9), 0};
  // Set to non-default values on purpose: the copy is expected to have them back at zero, which
  // would prove nothing if they were zero here.
  inner.recorded_clip = {3, 0b101};
  inner.tick_elapsed = Duration{2, 5};
  inner.paint_callbacks.push_back(std::make_unique<Counting>(1));
  inner.paint_callbacks.push_back(std::make_unique<Counting>(2));
  inner.update_callbacks.push_back(std::make_unique<Counting>(3));
  std::vector<Node> list;
  // The leaf goes in behind an empty row, so it is child 1 at depth two. The widget and the leaf
  // are moved, so from here on they are reached through the list.
  list.push_back(Node(std::move(flex)).with_id("column").with_child(Node::create(0)).with_child(std::move(inner)));
  list.push_back(Node::create(2, 3).with_id("grid"));
  list[0].properties.pointer_mode = 1;
  list[0].address.layer = 7;
  list[0].address.path.push(0);

  const std::vector<Node> copy = clone_nodes(list);
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy[0].id_hash, list[0].id_hash);
  EXPECT_EQ(copy[1].id_hash, list[1].id_hash);
  EXPECT_EQ(copy[0].properties.pointer_mode, 1);
  EXPECT_TRUE(copy[0].address.eq(list[0].address));
  ASSERT_EQ(copy[0].children.size(), 2u);
  const Node& leaf = copy[0].children[1];
  EXPECT_EQ(leaf.id_hash, list[0].children[1].id_hash);
  EXPECT_EQ(leaf.layout.relative, (LuPair{px(5), px(6)}));
  EXPECT_EQ(leaf.layout.size, (LuPair{px(7), px(8)}));
  EXPECT_EQ(leaf.layout.measured_min, (LuPair{px(1), px(2)}));
  EXPECT_EQ(leaf.layout.grow, (std::array<bool, 2>{true, false}));
  EXPECT_EQ(leaf.layout.preferred_override, (LuPair{px(9), 0}));
  EXPECT_EQ(leaf.recorded_clip.count, 0u) << "a copy has not been drawn";
  EXPECT_EQ(leaf.recorded_clip.mask, 0u);
  EXPECT_EQ(leaf.tick_elapsed, Duration{}) << "nor ticked";
  ASSERT_EQ(leaf.paint_callbacks.size(), 2u);
  EXPECT_EQ(tag_of(*leaf.paint_callbacks[0]), 1);
  EXPECT_EQ(tag_of(*leaf.paint_callbacks[1]), 2);
  // Equal tags with different addresses show a clone rather than a shared callback.
  EXPECT_NE(leaf.paint_callbacks[0].get(), list[0].children[1].paint_callbacks[0].get());
  ASSERT_EQ(leaf.update_callbacks.size(), 1u);
  EXPECT_EQ(tag_of(*leaf.update_callbacks[0]), 3);
  EXPECT_NE(leaf.widget.get(), list[0].children[1].widget.get());
  // The only thing shared: a copied flexbox's child order, as the flexbox's own copy shares it.
  EXPECT_EQ(dynamic_cast<const Flexbox&>(*copy[0].widget).order, order);
  EXPECT_EQ(dynamic_cast<const Grid&>(*copy[1].widget).count, 3u);
}

}  // namespace
}  // namespace toolkit::core
