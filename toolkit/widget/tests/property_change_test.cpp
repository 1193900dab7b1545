#include "toolkit/widget/property/property_change.hpp"

#include <gtest/gtest.h>

namespace toolkit::widget {
namespace {

using core::box_message;

TEST(PropertyChange, CloneKeepsKeyAndValueWithPhaseTwo) {
  PropertyChange original(box_message<std::uint32_t>(42), 0xABCDEF0123456789ull, 7);
  auto copy = original.clone_box();
  auto* c = core::message_cast<PropertyChange>(*copy);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->key, 0xABCDEF0123456789ull);
  EXPECT_EQ(c->phase, 2);
  ASSERT_NE(core::message_value<std::uint32_t>(*c->value), nullptr);
  EXPECT_EQ(*core::message_value<std::uint32_t>(*c->value), 42u);
  EXPECT_NE(c->value.get(), original.value.get());
}

TEST(PropertyChange, ReceiverChecksTypeKeyAndValueType) {
  struct Row {
    const char* name;
    std::unique_ptr<core::Message> message;
    bool changed;
    std::uint32_t stored_after;
  };
  std::vector<Row> rows;
  rows.push_back({"matching key and type", u32_value_change(ValueRecord{9, 0, 100, 5}), true, 9});
  rows.push_back({"other key", u32_value_change(ValueRecord{9, 0, 100, 6}), false, 1});
  rows.push_back({"other value type", std::make_unique<PropertyChange>(box_message<std::uint8_t>(9), 5), false, 1});
  rows.push_back({"same value", u32_value_change(ValueRecord{1, 0, 100, 5}), false, 1});
  rows.push_back({"not a property change", box_message<std::uint32_t>(9), false, 1});
  for (auto& r : rows) {
    std::uint32_t stored = 1;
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
  EXPECT_FALSE(receive_property(payload, 0, stored));
  PropertyChange as_property(box_message(U32Pair{640, 480}), 8);
  EXPECT_EQ(core::message_value<SizePair>(as_property), nullptr);
  EXPECT_TRUE(receive_property(as_property, 8, stored));
  EXPECT_EQ(stored, (U32Pair{640, 480}));
}

TEST(PropertyChange, StringValueChangeCopiesTheText) {
  auto m = string_value_change(TextRecord{"name", 12});
  std::string stored;
  EXPECT_TRUE(receive_property(*m, 12, stored));
  EXPECT_EQ(stored, "name");
}

}  // namespace
}  // namespace toolkit::widget
