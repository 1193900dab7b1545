/*
 * Checks how a bound value travels as a message and is stored again. Records turn into property
 * changes that carry a key, a phase and a boxed value; the receiver stores the value only when key
 * and type both match, and tells whether its own copy changed. The other cases cover clamping
 * against fixed and dynamic bounds and the phase that the standard callbacks stamp on their
 * messages. Each test builds its own records and shares no state with the others.
 */
#include "toolkit/widget/property/property_change.hpp"

#include <gtest/gtest.h>

namespace toolkit::widget {
namespace {

using core::box_message;

// The original has phase 7, so the 2 in the copy is set by the cloning and not carried over. The
// key needs all 64 bits to survive.
TEST(PropertyChange, CloneKeepsKeyAndValueWithPhaseTwo) {
  PropertyChange original(box_message<std::uint32_t>(42), 0xABCDEF0123456789ull, 7);
  auto copy = original.clone_box();
  auto* c = core::message_cast<PropertyChange>(*copy);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->key, 0xABCDEF0123456789ull);
  EXPECT_EQ(c->phase, 2);
  ASSERT_NE(core::message_value<std::uint32_t>(*c->value), nullptr);
  EXPECT_EQ(*core::message_value<std::uint32_t>(*c->value), 42u);
  // The copy owns a boxed value of its own, so either message can go away without the other.
  EXPECT_NE(c->value.get(), original.value.get());
}

ValueRecord record(std::uint32_t value, std::uint64_t key) {
  ValueRecord r;
  r.value = value;
  r.key = key;
  return r;
}

TEST(PropertyChange, ReceiverChecksTypeKeyAndValueType) {
  struct Row {
    const char* name;
    std::unique_ptr<core::Message> message;
    bool changed;
    std::uint32_t stored_after;
  };
  // The rows are pushed one by one because a `unique_ptr` member makes Row uncopyable, which rules
  // out an initializer list.
  std::vector<Row> rows;
  rows.push_back({"matching key and type", u32_value_change(record(9, 5)), true, 9});
  rows.push_back({"other key", u32_value_change(record(9, 6)), false, 1});
  rows.push_back({"other value type", std::make_unique<PropertyChange>(box_message<std::uint8_t>(9), 5), false, 1});
  rows.push_back({"same value", u32_value_change(record(1, 5)), false, 1});
  rows.push_back({"not a property change", box_message<std::uint32_t>(9), false, 1});
  for (auto& r : rows) {
    std::uint32_t stored = 1;
    // False does not have to mean that the message was for someone else: the "same value" row
    // matches in key and type, but storing 1 over 1 changes nothing.
    EXPECT_EQ(receive_property(*r.message, 5, stored), r.changed) << r.name;
    EXPECT_EQ(stored, r.stored_after) << r.name;
  }
}

TEST(PropertyChange, SizePairsAreNotPropertyPairs) {
  core::NodeAddress target{3, {}};
  target.path.push(1);
  auto response = send_size_to_node(target)(640, 480);
  ASSERT_EQ(response.node_messages.size(), 1u);
  EXPECT_EQ(response.node_messages[0].target, target);
  const core::Message& payload = *response.node_messages[0].payload;
  ASSERT_NE(core::message_value<SizePair>(payload), nullptr);
  EXPECT_EQ(*core::message_value<SizePair>(payload), (SizePair{640, 480}));
  U32Pair stored{1, 1};
  // The size travels as a bare boxed pair without a key, so even matching numbers must not reach a
  // property.
  EXPECT_FALSE(receive_property(payload, 0, stored));
  PropertyChange as_property(box_message(U32Pair{640, 480}), 8);
  // Asking the property change itself for a value does not look into the value it carries; that
  // takes the receiver with the right key.
  EXPECT_EQ(core::message_value<SizePair>(as_property), nullptr);
  EXPECT_TRUE(receive_property(as_property, 8, stored));
  EXPECT_EQ(stored, (U32Pair{640, 480}));
}

TEST(PropertyChange, StringValueChangeCopiesTheText) {
  TextRecord r;
  r.text = "name";
  r.key = 12;
  auto m = string_value_change(r);
  std::string stored;
  EXPECT_TRUE(receive_property(*m, 12, stored));
  EXPECT_EQ(stored, "name");
}

TEST(PropertyBinding, ClampRaisesToTheMinimumThenLowersToTheMaximum) {
  struct Row {
    const char* name;
    ValueBound<std::uint32_t> lo, hi;
    std::uint32_t v;
    std::uint32_t clamped;
  };
  using B = ValueBound<std::uint32_t>;
  // The order of the two steps shows when the bounds cross: 15 is first raised to 20 and then
  // lowered to 10.
  const std::vector<Row> rows = {
      {"inside", B::constant(1), B::constant(10), 5, 5},
      {"below", B::constant(3), B::constant(10), 1, 3},
      {"above", B::constant(3), B::constant(10), 11, 10},
      {"no bounds", B::none(), B::none(), 4000000000u, 4000000000u},
      {"minimum only", B::constant(3), B::none(), 4000000000u, 4000000000u},
      {"crossed: the maximum wins", B::constant(20), B::constant(10), 15, 10},
      {"compared as unsigned", B::none(), B::constant(4294967295u), 4294967295u, 4294967295u},
      {"a dynamic bound", B::dynamic([] { return 1u; }), B::dynamic([] { return 4294967295u; }), 0, 1},
  };
  for (const Row& r : rows) {
    ValueRecord b;
    b.minimum = r.lo;
    b.maximum = r.hi;
    EXPECT_EQ(b.clamp(r.v), r.clamped) << r.name;
  }
  // A dynamic bound is asked every time it is needed.
  int calls = 0;
  PropertyBinding<float> f;
  // The maximum grows with each call, so the results 1 and 2 show both that nothing is cached and
  // that one clamp asks for it just once.
  f.maximum = ValueBound<float>::dynamic([&calls] { return static_cast<float>(++calls); });
  EXPECT_EQ(f.clamp(10.0f), 1.0f);
  EXPECT_EQ(f.clamp(10.0f), 2.0f);
}

TEST(PropertyBinding, StandardCallbacksSendTheValueAsItsOwnTypeWithTheirPhase) {
  PropertyBinding<float> b;
  b.value = 0.5f;
  b.key = 3;
  const auto callbacks = standard_property_callbacks<float>();
  std::uint8_t phase = 0;
  // The order of the list matters: `phase` counts up alongside it, so start, change and commit
  // must send 0, 1 and 2.
  for (const auto& cb : {callbacks.on_drag_start, callbacks.on_change, callbacks.on_commit}) {
    auto m = (*cb)(b);
    const auto* c = core::message_cast<PropertyChange>(*m);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->phase, phase++);
    EXPECT_EQ(c->key, 3u);
    ASSERT_NE(core::message_value<float>(*c->value), nullptr);
    EXPECT_EQ(*core::message_value<float>(*c->value), 0.5f);
  }
  PropertyBinding<bool> toggle;
  toggle.value = true;
  toggle.key = 8;
  auto t = toggle_change_message(toggle);
  bool stored = false;
  EXPECT_TRUE(receive_property(*t, 8, stored));
  EXPECT_TRUE(stored);
}

}  // namespace
}  // namespace toolkit::widget
