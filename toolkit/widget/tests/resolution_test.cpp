// The resolution selector and the resolution field.

#include <gtest/gtest.h>

#include "toolkit/widget/property/number_field.hpp"
#include "toolkit/widget/property/property_change.hpp"
#include "toolkit/widget/property/selector.hpp"
#include "toolkit/widget/resolution/resolution_field.hpp"
#include "toolkit/widget/resolution/resolution_selector.hpp"
#include "widget_test_support.hpp"

namespace toolkit::widget {
namespace {

using namespace test;
using Size = std::pair<std::uint32_t, std::uint32_t>;

// Stands for the application's own message, so that a test can tell the confirmed size apart from
// anything else in the queue.
struct Chosen : core::Message {
  Chosen(std::uint32_t w, std::uint32_t h) : w(w), h(h) {}
  std::unique_ptr<core::Message> clone_box() const override { return std::make_unique<Chosen>(*this); }
  std::uint32_t w, h;
};

ResolutionTarget to_app() {
  return ResolutionTarget{std::nullopt,
                          std::make_shared<const std::function<std::unique_ptr<core::Message>(std::uint32_t, std::uint32_t)>>(
                              [](std::uint32_t w, std::uint32_t h) { return std::make_unique<Chosen>(w, h); })};
}

// Opens the selector for `w` x `h` within the maximum from a bare layer.
void open(Harness& h, std::uint32_t w, std::uint32_t ht, std::uint32_t max_w, std::uint32_t max_h) {
  h.push_layer(single([] { return sized(core::Node::create(0).with_id("anchor"), 10, 10); }));
  h.settle();
  // The request is moved out of the response by hand, as no click has produced it, and the next
  // `settle` opens the layer. The bare anchor layer below gives the harness something to show
  // first.
  h.app().pending_layer_requests().push_back(
      std::move(open_resolution_selector(to_app(), w, ht, max_w, max_h).layer_requests.at(0)));
  h.settle();
}

// The selector's layer must be open, since the result of `layer` is dereferenced unchecked. Fetch
// the reference again after settling and do not keep it, as a rebuild may replace the widget.
ResolutionSelector& selector(Harness& h) {
  return dynamic_cast<ResolutionSelector&>(*h.layer("resolution_selector")->root->widget);
}

std::vector<std::string> preset_labels(Harness& h) {
  std::vector<std::string> out;
  const core::Node* section = h.find("preset");
  // The preset section exists only in preset mode, so an empty list can also mean that the custom
  // fields are showing.
  if (section == nullptr) return out;
  const auto& presets = dynamic_cast<const Selector<Size>&>(*section->children.at(0).widget);
  for (const auto& o : presets.options) out.emplace_back(o.face.text());
  return out;
}

TEST(ResolutionSelector, OffersThePresetsWithinBothLimits) {
  struct Row {
    std::uint32_t max_w, max_h;
    std::size_t count;
    const char* last;
  };
  // A preset has to fit both sides, so the smaller limit decides: 16384 x 8192 offers the same six
  // as 8192 x 8192, and 1024 x 4096 ends at 1K. Limits are inclusive, while 255 is one too small
  // even for 256 x 256.
  for (const Row& r : {Row{8192, 8192, 6, "8K Square"}, Row{16384, 8192, 6, "8K Square"},
                       Row{32768, 32768, 8, "24K Square"}, Row{1024, 4096, 3, "1K Square"}, Row{255, 255, 0, ""}}) {
    SCOPED_TRACE(::testing::Message() << r.max_w << " x " << r.max_h);
    Harness h;
    open(h, 256, 256, r.max_w, r.max_h);
    const auto labels = preset_labels(h);
    // This has to stop the row on a mismatch, or `front` and `back` below could run on an empty
    // list.
    ASSERT_EQ(labels.size(), r.count);
    if (r.count != 0) {
      EXPECT_EQ(labels.front(), "256 x 256");
      EXPECT_EQ(labels.back(), r.last);
    }
  }
}

TEST(ResolutionSelector, ConfirmSendsTheSizeWithinTheMaximumAndClosesTheLayerTogether) {
  Harness h;
  // The width asked for exceeds the maximum, so 10000 is lowered to 4096 while 2048 stays. The
  // button's label already shows the lowered size.
  open(h, 10000, 2048, 4096, 4096);
  ASSERT_NE(h.find("Confirm (4096 x 2048 )"), nullptr);
  ASSERT_TRUE(h.tap_on("Confirm (4096 x 2048 )"));
  auto queued = h.take_queued();
  ASSERT_EQ(queued.size(), 1u);
  const auto* chosen = core::message_cast<Chosen>(*queued[0]);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->w, 4096u);
  EXPECT_EQ(chosen->h, 2048u);
  // No frame runs between the tap and these checks, so the size message and the layer request both
  // come from the same click. The request names the selector's own layer as its target.
  ASSERT_EQ(h.app().pending_layer_requests().size(), 1u);
  EXPECT_EQ(h.app().pending_layer_requests()[0].target_layer, h.layer("resolution_selector")->id());
}

TEST(ResolutionSelector, APresetSetsBothSidesAndTheCustomFieldsStartFromThem) {
  Harness h;
  open(h, 512, 256, 8192, 8192);
  ASSERT_TRUE(h.tap_on("2K Square"));
  h.settle();
  EXPECT_EQ(selector(h).width, 2048u);
  EXPECT_EQ(selector(h).height, 2048u);
  EXPECT_NE(h.find("Confirm (2048 x 2048 )"), nullptr);
  ASSERT_TRUE(h.tap_on("Custom"));
  h.settle();
  EXPECT_EQ(selector(h).mode.value, ResolutionSelector::Custom);
  const core::Node* custom = h.find("custom");
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(h.find("preset"), nullptr);
  std::vector<std::uint32_t> shown;
  // A lambda cannot name itself, so the walk sits in a one-element vector that it captures by
  // reference and calls through. It gathers the number fields in tree order.
  std::vector<std::function<void(const core::Node&)>> walk(1);
  walk[0] = [&](const core::Node& n) {
    if (const auto* f = dynamic_cast<const NumberField<std::uint32_t>*>(n.widget.get())) shown.push_back(f->record.value);
    for (const core::Node& c : n.children) walk[0](c);
  };
  walk[0](*custom);
  EXPECT_EQ(shown, (std::vector<std::uint32_t>{2048, 2048}));
}

TEST(ResolutionSelector, UpdatesOnlyFromItsOwnKeysAndPairs) {
  ResolutionSelector s;
  s.width_field.key = 1;
  s.height_field.key = 2;
  s.mode.key = 3;
  s.max_width = 1000;
  s.max_height = 500;
  // Called on a bare selector without a harness: the key alone decides which side or mode a change
  // is for.
  s.update(PropertyChange(core::box_message<std::uint32_t>(640), 1));
  s.update(PropertyChange(core::box_message<std::uint32_t>(480), 2));
  s.update(PropertyChange(core::box_message<std::uint8_t>(1), 3));
  EXPECT_EQ(s.width, 640u);
  EXPECT_EQ(s.height, 480u);
  EXPECT_EQ(s.mode.value, 1);
  // Wrong value types, unknown keys and other pair types change nothing.
  s.update(PropertyChange(core::box_message<std::int32_t>(7), 1));
  s.update(PropertyChange(core::box_message<std::uint32_t>(7), 99));
  // All of these hold two numbers, but neither `std::pair` nor U32Pair is the type a preset sends.
  // A SizePair wrapped in a property change is refused as well, even under the width's key.
  s.update(*core::box_message(Size{1, 1}));
  s.update(*core::box_message(U32Pair{1, 1}));
  s.update(PropertyChange(core::box_message(SizePair{1, 1}), 1));
  EXPECT_EQ(s.width, 640u);
  EXPECT_EQ(s.height, 480u);
  // A preset's pair, as `send_size_to_node` sends it, is held to the
  // maximum; the Confirm size likewise.
  const core::EventResponse sent = send_size_to_node(core::NodeAddress{})(4096, 4096);
  ASSERT_EQ(sent.node_messages.size(), 1u);
  // Each side is held to its own limit, so the square 4096 x 4096 becomes 1000 x 500 and its
  // proportions are not kept.
  s.update(*sent.node_messages[0].payload);
  EXPECT_EQ(s.width, 1000u);
  EXPECT_EQ(s.height, 500u);
  // Written directly, past `update`, so `confirmed` has to apply the maximum itself.
  s.width = 5000;
  EXPECT_EQ(s.confirmed(), (Size{1000, 500}));
}

TEST(ResolutionField, ShowsItsSizeAndATapOpensTheSelectorWithIt) {
  Harness h;
  h.push_layer(single([] {
    auto f = std::make_unique<ResolutionField>();
    f->width = 4096;
    f->height = 2048;
    f->max_width = 8192;
    f->max_height = 4096;
    f->target = to_app();
    return sized(core::Node(std::move(f)).with_id("field"), 160, 30);
  }));
  h.settle();
  // Each character draws one glyph, nine for this text.
  EXPECT_EQ(glyphs(h.shapes_of("field")).size(), std::string("4096x2048").size());
  ASSERT_TRUE(h.tap_on("field"));
  h.settle();
  // This must come before `selector`, which dereferences the layer. The size and the maximum
  // height are then read back from the opened widget, to show that the field passed them on.
  ASSERT_NE(h.layer("resolution_selector"), nullptr);
  EXPECT_EQ(selector(h).width, 4096u);
  EXPECT_EQ(selector(h).height, 2048u);
  EXPECT_EQ(selector(h).max_height, 4096u);
  EXPECT_NE(h.find("Confirm (4096 x 2048 )"), nullptr);
}

}  // namespace
}  // namespace toolkit::widget
