// The option selector: which option is highlighted, what a click on each option
// sends for each kind of binding, separators, node faces, frames, sizes and
// closing the layer on a choice.

#include "toolkit/widget/property/selector.hpp"

#include <gtest/gtest.h>

#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/separator.hpp"
#include "toolkit/widget/element/styled_box.hpp"
#include "toolkit/widget/popover_layer.hpp"
#include "widget_test_support.hpp"

namespace toolkit::widget {
namespace {

using namespace test;
using testing::Named;

// Checks a selector from its settings to the messages it sends: a test fills in options and a
// binding, a harness builds the tree, and the test then inspects the built nodes or taps them and
// reads what was sent. SelectorFixture keeps the selector and its harness together; container()
// looks past an optional frame to the node whose children are the option rows, and both click()
// and highlighted() start from it. value_of() turns a sent message back into a Mode. Expected
// indices follow the order of options_abbc().
enum class Mode : std::uint8_t { A = 0, B = 1, C = 2, D = 3 };
// A and B have the same bytes here as in Mode, so only the type tells the two enumerations apart.
enum class Other : std::uint8_t { A = 0, B = 1 };

// Two options share Mode::B, and the separator is given no value, so a selector's fallback
// supplies one. The separator keeps its place in the numbering: Gamma is index 4, not 3.
std::vector<SelectorOption<Mode>> options_abbc() {
  std::vector<SelectorOption<Mode>> o;
  o.push_back(SelectorOption<Mode>::fixed("Alpha", Mode::A));
  o.push_back(SelectorOption<Mode>::text("Beta", Mode::B));
  o.push_back(SelectorOption<Mode>::text("Beta again", Mode::B));
  o.push_back(SelectorOption<Mode>::separator());
  o.push_back(SelectorOption<Mode>::fixed("Gamma", Mode::C));
  return o;
}

// The key 44 must match the one passed to value_of(), which rejects a change carrying any other
// key.
PropertyBinding<Mode> bound(Mode v) {
  PropertyBinding<Mode> b;
  b.value = v;
  b.key = 44;
  return b;
}

// A selector at (20, 20), 300 pixels wide, in layer `layer` (mode 2 for a popover).
struct SelectorFixture {
  Harness h;
  Selector<Mode> selector;

  explicit SelectorFixture(Selector<Mode> s, std::string layer = "ui") : selector(std::move(s)) {
    // A selector outside "ui" gets an empty layer beneath it, so closing the selector's own layer
    // still leaves one in the harness.
    if (layer != "ui") h.push_layer(single([] { return core::Node(); }));
    // Each run of the builder copies the fixture's selector, so a rebuild starts from the same
    // settings. The builder holds this, so the fixture must not be moved while the harness can
    // still build.
    core::Layer l = single([this] { return sized(core::Node::of<Selector<Mode>>(selector), 300, 0).with_id("selector"); }, 20, 20);
    l.name = layer;
    if (layer != "ui") l.mode = 2;
    h.push_layer(std::move(l));
    h.settle();
  }
  /// The node holding the option buttons.
  const core::Node& container() {
    // With a frame, the selector's child is a StyledBox and the rows' container is inside it;
    // without one, the child is the container itself.
    const core::Node& top = h.find("selector")->children.at(0);
    return dynamic_cast<const StyledBox*>(top.widget.get()) ? top.children.at(0) : top;
  }
  void click(std::size_t option) {
    const core::NodeLayout& l = container().children.at(option).layout;
    // Layout is in 1/256 pixel and taps are in pixels. A row starting at 20 and 300 wide is tapped
    // at (5120 + 38400) / 256 = 170.
    const float x = (l.absolute.x + l.size.x / 2) / 256.0f, y = (l.absolute.y + l.size.y / 2) / 256.0f;
    h.tap(x, y);
    // Moves the clock on so that the next click is a separate tap rather than the second half of a
    // double tap.
    h.now += 1s;
  }
  std::optional<std::size_t> highlighted() {
    const core::Node& c = container();
    // The highlight is read from the container's first paint callback. Having no callback, or one
    // of another type, counts as no highlight.
    if (c.paint_callbacks.empty()) return std::nullopt;
    const auto* s = dynamic_cast<const SelectionHighlight*>(c.paint_callbacks[0].get());
    return s ? std::optional<std::size_t>(s->index) : std::nullopt;
  }
};

// Gives nothing unless the message is a PropertyChange with this key, in phase 2, whose value
// really is a Mode. Tests compare the optional directly, so a wrong message shows up as a
// mismatch, not a crash.
std::optional<Mode> value_of(const core::Message& m, std::uint64_t key) {
  const auto* c = core::message_cast<PropertyChange>(m);
  if (c == nullptr || c->key != key || c->phase != 2) return std::nullopt;
  const Mode* v = core::message_value<Mode>(*c->value);
  return v ? std::optional<Mode>(*v) : std::nullopt;
}

TEST(Selector, HighlightsTheFirstOptionOfTheCurrentValueAndEveryOptionSendsItsOwn) {
  Selector<Mode> s;
  s.options = options_abbc();
  s.binding = SelectorBinding<Mode>::app(bound(Mode::B));
  s.fallback = Mode::D;
  SelectorFixture f(std::move(s));
  EXPECT_EQ(f.highlighted(), 1u) << "the first of the two options of the value";
  std::vector<std::optional<Mode>> sent;
  for (std::size_t i = 0; i < 5; ++i) {
    f.click(i);
    // Collecting after each click keeps the values in option order, and a click that sent two
    // messages would make the list too long.
    for (auto& m : f.h.take_queued()) sent.push_back(value_of(*m, 44));
  }
  // The separator row is a button too: it sends the value it stands for.
  EXPECT_EQ(sent, (std::vector<std::optional<Mode>>{Mode::A, Mode::B, Mode::B, Mode::D, Mode::C}));
  // The highlight lies behind the second option's button, in the highlight style.
  const core::NodeLayout& second = f.container().children[1].layout;
  const core::BoxStyle look = f.h.app().theme().style(core::StyleSpec{3, 2, {}}, 0);
  const draw::ShapeBuffer* shown = f.h.presented(*f.h.layer("ui"));
  ASSERT_NE(shown, nullptr);
  const auto at = std::count_if(shown->shapes.begin(), shown->shapes.end(), [&](const draw::Shape& sh) {
    // Shapes are in device pixels and layout in 1/256 logical pixel; one pixel of difference is
    // allowed for rounding.
    auto near = [](int device, core::Lu logical) { return std::abs(device - logical / 256.0) <= 1.0; };
    return sh.type == 0 && sh.color_primary == look.fill && near(sh.x, second.absolute.x) &&
           near(sh.y, second.absolute.y) && near(sh.w, second.size.x) && near(sh.h, second.size.y);
  });
  // Exactly one match: a second highlight in the same place would fail as well.
  EXPECT_EQ(at, 1);
}

TEST(Selector, FacesTextSeparatorAndNode) {
  Selector<Mode> s;
  s.options = options_abbc();
  core::Node custom = core::Node::of<Label>(Label::create("custom")).with_id("custom face");
  s.options.push_back(SelectorOption<Mode>::custom(std::move(custom), Mode::D));
  s.look.label_alignment = 2;
  s.binding = SelectorBinding<Mode>::app(bound(Mode::C));
  SelectorFixture f(std::move(s));
  const core::Node& c = f.container();
  ASSERT_EQ(c.children.size(), 6u);
  const core::Node& alpha = c.children[0].children.at(0);
  // Ids are compared as hashes, so a temporary node with the same id supplies the expected one.
  EXPECT_EQ(alpha.id_hash, core::Node().with_id("Alpha").id_hash) << "a text face carries its text as its id";
  EXPECT_EQ(dynamic_cast<const Label&>(*alpha.widget).h_align, 2);
  EXPECT_NE(dynamic_cast<const Separator*>(c.children[3].children.at(0).widget.get()), nullptr);
  const core::Node& node_face = c.children[5].children.at(0);
  EXPECT_EQ(node_face.id_hash, core::Node().with_id("custom face").id_hash);
  EXPECT_EQ(dynamic_cast<const Label&>(*node_face.widget).h_align, 0) << "alignment is for text faces only";
  EXPECT_NE(f.h.find("custom face"), nullptr);
  // The selector's own option keeps its node: the build copied it.
  const auto& kept = dynamic_cast<const Selector<Mode>&>(*f.h.find("selector")->widget);
  ASSERT_NE(kept.options[5].face.node(), nullptr);
  EXPECT_EQ(kept.options[5].face.node()->id_hash, node_face.id_hash);
  EXPECT_EQ(f.highlighted(), 4u);
}

TEST(Selector, NothingMatchesNothingIsHighlighted) {
  Selector<Mode> s;
  s.options = options_abbc();
  s.binding = SelectorBinding<Mode>::app(bound(Mode::D));
  s.fallback = Mode::A;  // the separator stands for A, which "Alpha" already takes
  SelectorFixture f(std::move(s));
  EXPECT_FALSE(f.highlighted());
  // Having no highlight does not stop the rows from working: Gamma still sends its value.
  f.click(4);
  auto q = f.h.take_queued();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(value_of(*q[0], 44), Mode::C);
}

TEST(Selector, NodeAndCallbackBindings) {
  const core::NodeAddress owner{1234, {}};
  Selector<Mode> to_node;
  to_node.options = options_abbc();
  to_node.binding = SelectorBinding<Mode>::node(bound(Mode::A), owner);
  SelectorFixture f(std::move(to_node));
  f.click(4);
  auto q = f.h.take_queued();
  ASSERT_EQ(q.size(), 1u);
  const auto* nm = core::message_cast<core::NodeMessage>(*q[0]);
  ASSERT_NE(nm, nullptr);
  EXPECT_EQ(nm->target, owner);
  // A node binding wraps the change in a NodeMessage addressed to the owner, so the change has to
  // be unwrapped before value_of() can read it.
  EXPECT_EQ(value_of(*nm->payload, 44), Mode::C);

  // The closure keeps a reference to this list, so it is declared before the fixture that holds
  // the closure.
  std::vector<Mode> chosen;
  Selector<Mode> by_callback;
  by_callback.options = options_abbc();
  by_callback.binding = SelectorBinding<Mode>::callback(
      [&chosen](const Mode& m) {
        chosen.push_back(m);
        return core::EventResponse::message(std::make_unique<Named>("chosen"));
      },
      Mode::C);
  SelectorFixture g(std::move(by_callback));
  EXPECT_EQ(g.highlighted(), 4u) << "the callback binding's own current value";
  chosen.clear();  // the build asked the closure for every row's response
  g.click(1);
  auto r = g.h.take_queued();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_NE(core::message_cast<Named>(*r[0]), nullptr);
  EXPECT_TRUE(chosen.empty()) << "the response was made when the rows were built";
}

TEST(Selector, ClosingTheLayerOnAChoiceSendsTheChoiceToo) {
  for (bool close : {true, false}) {
    Selector<Mode> s;
    s.options = options_abbc();
    s.binding = SelectorBinding<Mode>::app(bound(Mode::A));
    s.look.close_on_choose = close;
    SelectorFixture f(std::move(s), "popover");
    f.click(1);
    // Settling lets the application handle the queued messages; the choice is then looked for
    // among the handled ones.
    f.h.settle();
    const auto changes = f.h.state().handled_of<PropertyChange>();
    ASSERT_EQ(changes.size(), 1u) << close;
    EXPECT_EQ(value_of(*changes[0], 44), Mode::B);
    // With close set to false the layer must still be there, so a selector that closed its layer
    // regardless would fail the second pass.
    EXPECT_EQ(f.h.layer("popover") == nullptr, close);
  }
}

TEST(Selector, SizeFrameAndTheTypeOfTheValueSent) {
  struct Row {
    const char* name;
    core::LuPair size;
    std::optional<core::StyleSpec> frame;
    int width;  // pixels
  };
  // Without a frame the options' container carries the size; with one, the
  // frame does, even around no options at all.
  for (const Row& r : {Row{"200 pixels", {200 * 256, 0}, std::nullopt, 200},
                       Row{"160.5 pixels floor to 160", {160 * 256 + 128, 0}, core::StyleSpec{2, 0, {}}, 160},
                       Row{"framed with a resolved style", {100 * 256, 0}, core::StyleSpec{3, 0, {}}, 100}}) {
    Selector<Mode> s;
    if (!r.frame) s.options = options_abbc();
    s.binding = SelectorBinding<Mode>::app(bound(Mode::A));
    s.look.size = r.size;
    s.look.frame = r.frame;
    Harness h;
    h.push_layer(single([&s] { return core::Node::of<Selector<Mode>>(s).with_id("selector"); }, 20, 20));
    h.settle();
    const core::Node& top = h.find("selector")->children.at(0);
    EXPECT_EQ(top.layout.size.x, r.width * 256) << r.name;
    if (!r.frame) continue;
    const auto& box = dynamic_cast<const StyledBox&>(*top.widget);
    // A frame of style class 2 reaches the box unchanged. The class 3 frame arrives as class 5,
    // carrying the style the theme resolves for it.
    if (r.frame->style_class == 2) {
      EXPECT_EQ(box.style, *r.frame) << r.name;
    } else {
      EXPECT_EQ(box.style.style_class, 5) << r.name;
      EXPECT_EQ(box.style.payload, h.app().theme().style(*r.frame, 0)) << r.name;
    }
    EXPECT_TRUE(top.children.at(0).children.empty());
  }
  // Values go out as their own type: a receiver of another enumeration with the
  // same bytes takes nothing.
  auto response = SelectorBinding<Mode>::app(bound(Mode::A)).choose(Mode::B);
  ASSERT_EQ(response.messages.size(), 1u);
  // Mode::B and Other::B are both the byte 1, so a receiver that compared bytes alone would
  // wrongly accept the message.
  Other other = Other::A;
  EXPECT_FALSE(receive_property(*response.messages[0], 44, other));
  Mode mode = Mode::A;
  EXPECT_TRUE(receive_property(*response.messages[0], 44, mode));
  EXPECT_EQ(mode, Mode::B);
}

}  // namespace
}  // namespace toolkit::widget
