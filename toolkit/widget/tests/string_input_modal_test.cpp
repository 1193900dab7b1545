// The string input modal: its layer, Confirm and Cancel by button and key, the
// text it commits (also when Return comes in the frame of the last keystroke),
// and the key that keeps modals apart.

#include "toolkit/widget/property/string_input_modal.hpp"

#include <gtest/gtest.h>

#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/property/property_change.hpp"
#include "toolkit/widget/property/text_field.hpp"
#include "widget_test_support.hpp"

namespace toolkit::widget {
namespace {

using namespace test;
using testing::Named;

// Runs the modal above an empty base layer and reads the outcome from the messages the application
// has handled. A test calls open() first, since modal() and focus_field() both look inside the
// open modal.
struct ModalFixture {
  Harness h;

  ModalFixture() {
    h.push_layer(single([] { return core::Node(); }));
    h.settle();
  }
  /// Opens a modal as its response asks; its submit callback posts
  /// "submitted:<text>".
  void open(std::string_view initial, bool with_submit = true) {
    // Stays empty when with_submit is false, and is handed to the modal that way.
    ValueCallback<TextRecord> submit;
    if (with_submit) {
      submit = value_callback<TextRecord>(
          [](const TextRecord& r) { return std::make_unique<Named>("submitted:" + r.text); });
    }
    core::EventResponse r = open_string_input_modal("Rename", initial, submit);
    EXPECT_EQ(r.layer_requests.size(), 1u);
    // The call only returns a response holding a layer request, so the fixture does the
    // application's part and pushes that layer itself.
    h.push_layer(std::move(*r.layer_requests.at(0).layer));
    h.settle();
  }
  StringInputModal& modal() {
    // Only usable while the modal is open: after closing, layer() gives null, which this
    // dereferences.
    return dynamic_cast<StringInputModal&>(*h.layer("string_input_modal")->root->widget);
  }
  std::vector<std::string> submitted() {
    std::vector<std::string> out;
    for (const Named* n : h.state().handled_of<Named>()) out.push_back(n->name);
    return out;
  }
  void focus_field() {
    const auto [x, y] = *h.centre_of("textfield");
    ::testing::internal::CaptureStdout();
    h.tap(x, y);
    (void)::testing::internal::GetCapturedStdout();
    // A second passes so that a later tap does not pair with this one as a double tap.
    h.now += 1s;
  }
};

TEST(StringInputModal, OpensItsLayerAndConfirmReportsTheInitialText) {
  ModalFixture f;
  f.open("Layer 1");
  const core::Layer* layer = f.h.layer("string_input_modal");
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->mode, 2);
  EXPECT_EQ(layer->placement, 2u);
  EXPECT_FALSE(layer->animation.enabled);
  EXPECT_EQ(f.modal().record.text, "Layer 1");
  EXPECT_EQ(f.modal().record.companions[0], "Layer 1");
  EXPECT_EQ(dynamic_cast<const TextField&>(*f.h.find("textfield")->widget).controller.text, "Layer 1");
  // Layout sizes count 1/256 pixel, so the field must be at least 51200 units wide, which is 200
  // pixels.
  EXPECT_GE(f.h.find("textfield")->layout.size.x, 200 * 256) << "the panel is at least 300 pixels wide";
  ASSERT_TRUE(f.h.tap_on("confirm_button"));
  f.h.settle();
  EXPECT_EQ(f.submitted(), std::vector<std::string>{"submitted:Layer 1"});
  EXPECT_EQ(f.h.layer("string_input_modal"), nullptr);
}

TEST(StringInputModal, ReturnInTheFrameOfTheLastKeystrokeCommitsThatKeystroke) {
  ModalFixture f;
  f.open("Layer 1");
  f.focus_field();
  // With everything selected, "Base" replaces "Layer 1" instead of being added to it.
  f.h.key(core::key::kA, {.command = true});  // select all
  f.h.type("Base");
  f.h.frame();
  f.h.type("!");
  // The frame above came after "Base", so a commit from a text last refreshed in that frame would
  // report "Base" without the "!".
  f.h.key(core::key::kEnter);  // no frame in between
  f.h.settle();
  EXPECT_EQ(f.submitted(), std::vector<std::string>{"submitted:Base!"});
  EXPECT_EQ(f.h.layer("string_input_modal"), nullptr);
}

TEST(StringInputModal, EscapeAndCancelCloseWithoutSubmitting) {
  for (bool by_key : {true, false}) {
    ModalFixture f;
    f.open("Layer 1");
    f.focus_field();
    // The field now differs from the initial text, so both ways of closing have an edit to
    // discard.
    f.h.type("x");
    if (by_key) {
      f.h.key(core::key::kEscape);
    } else {
      ASSERT_TRUE(f.h.tap_on("cancel_button"));
    }
    f.h.settle();
    EXPECT_TRUE(f.submitted().empty()) << by_key;
    EXPECT_EQ(f.h.layer("string_input_modal"), nullptr) << by_key;
  }
}

TEST(StringInputModal, EachModalHasAKeyOfItsOwn) {
  ModalFixture f;
  f.open("first");
  // Copied by value, because this modal is gone before the second one opens.
  const std::uint64_t first_key = f.modal().record.key;
  f.h.key(core::key::kEscape);
  f.h.settle();
  f.open("second");
  const std::uint64_t second_key = f.modal().record.key;
  EXPECT_NE(first_key, second_key);
  // The empty path addresses the layer's root node, the one that holds the modal widget.
  const core::NodeAddress second{f.h.layer("string_input_modal")->id(), {}};
  // Delivers a property change straight to the second modal, bypassing its text field; the frame
  // makes it arrive before the next check.
  auto send = [&](std::unique_ptr<core::Message> value, std::uint64_t key) {
    f.h.app().post(
        std::make_unique<core::NodeMessage>(second, std::make_unique<PropertyChange>(std::move(value), key)));
    f.h.frame();
  };
  // The first change has the right type but the closed modal's key, the second the right key but a
  // number for its value. Neither may alter the text.
  send(core::box_message<std::string>("late"), first_key);
  send(core::box_message<std::uint32_t>(5), second_key);
  EXPECT_EQ(f.modal().record.text, "second");
  // Key and type both fit here, which shows that the two changes before were refused and not
  // merely lost on the way.
  send(core::box_message<std::string>("typed"), second_key);
  EXPECT_EQ(f.modal().record.text, "typed");
}

TEST(StringInputModal, WithoutASubmitCallbackConfirmDoesNothing) {
  ModalFixture f;
  f.open("Layer 1", false);
  const auto& confirm = dynamic_cast<const Button&>(*f.h.find("confirm_button")->widget);
  EXPECT_FALSE(confirm.shortcut) << "Return is not bound";
  // Neither Return nor the button may submit or close, so the layer must still be there at the
  // end.
  f.h.key(core::key::kEnter);
  ASSERT_TRUE(f.h.tap_on("confirm_button"));
  f.h.settle();
  EXPECT_TRUE(f.submitted().empty());
  EXPECT_NE(f.h.layer("string_input_modal"), nullptr);
}

}  // namespace
}  // namespace toolkit::widget
