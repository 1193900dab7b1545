// The colour modal: which changes it stores and relays, Cancel and Confirm,
// and the modal a colour field opens, driven with the pointer and keys.

#include "ui/panels/color/color_modal.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "color_test_support.hpp"
#include "toolkit/core/input_event.hpp"
#include "toolkit/core/layer.hpp"
#include "ui/panels/color/color_field.hpp"
#include "ui/panels/color/hex_color_input.hpp"

namespace ui::panels::color {
namespace {

using namespace testing;
using toolkit::testing::Harness;
using toolkit::widget::PropertyChange;

// Two fixed colours drive these tests: kStart is what the modal opens over, and kOther is the
// incoming change that must be told apart from it. The first three tests hand messages straight to
// a bare modal and inspect the response, which carries relayed changes in its messages and the
// close in its layer requests. The later ones run a field in the headless harness, where a tap
// opens the modal and pointer or key input has to travel through frames before RecordingState
// receives a change. Stamp 77, the default of edit_of, ties both setups together.
const PickedColor kStart = PickedColor::from_hsv(0.3f, 0.6f, 0.7f, 1.0f);
const PickedColor kOther = PickedColor::from_hsv(0.6f, 0.2f, 0.9f, 1.0f);

// Edited and initial start as the same edit, so any later difference between them comes from a
// handled message.
ColorModal<PickedColor> modal_over(PickedColor colour) {
  ColorModal<PickedColor> m;
  m.callbacks = picked_color_callbacks();
  m.edited = m.initial = edit_of(colour);
  return m;
}

// Moves only the message list out of the response, so its layer requests can still be checked
// afterwards; a second call on the same response would not find the messages again.
tk::MessageList messages_of(tk::EventResponse& r) { return std::move(r.messages); }

// Phase 0 begins an edit, 1 updates it and 2 is the final; the colour is boxed, so a test can also
// send a value of another type under the same stamp.
std::unique_ptr<tk::Message> change(PickedColor c, std::uint64_t key, std::uint8_t phase) {
  return std::make_unique<PropertyChange>(tk::box_message(c), key, phase);
}

TEST(ColorModal, ItRelaysEachPhaseOfItsOwnStampMadeFromTheEditedColour) {
  auto m = modal_over(kStart);
  struct Step {
    const char* name;
    std::unique_ptr<tk::Message> message;
    std::vector<int> relayed;
    bool edit_open;
  };
  // The steps run in order on one modal, and edit_open carries over from each to the next: the
  // begin sets it, the updates keep it and the final clears it.
  Step steps[] = {
      {"another stamp", change(kOther, 78, 0), {}, false},
      {"a begin of its own", change(kOther, 77, 0), {0}, true},
      {"an update", change(kOther, 77, 1), {1}, true},
      {"a plain colour under its stamp is not stored but relayed", std::make_unique<PropertyChange>(tk::box_message(Color{1, 0, 0, 1}), 77, 1), {1}, true},
      {"a final", change(kOther, 77, 2), {2}, false},
      {"something else", tk::box_message(std::string("x")), {}, false},
  };
  for (Step& s : steps) {
    tk::EventResponse r = m.handle_message(*s.message);
    const auto relayed = changes_of<PickedColor>(messages_of(r));
    EXPECT_EQ(phases(relayed), s.relayed) << s.name;
    for (const auto& c : relayed) {
      EXPECT_EQ(c.key, 77u) << s.name;
      // This holds for the plain red step too: the red is not stored, so the relayed update still
      // carries kOther from the step before.
      EXPECT_EQ(*c.colour, kOther) << s.name;
    }
    EXPECT_TRUE(r.layer_requests.empty()) << s.name;
    EXPECT_EQ(m.edit_open, s.edit_open) << s.name;
  }
  EXPECT_EQ(m.initial.value, kStart);
}

TEST(ColorModal, CancelRestoresAndSendsOneFinalConfirmOnlyForAnOpenEditBothClose) {
  struct Row {
    const char* name;
    std::vector<int> before;  // phases of changes received first
    bool cancel;
    bool final_sent;
    PickedColor final_colour;
  };
  // Cancel sends a final in both of its rows, even with no edit open. Confirm depends on the last
  // phase received: after 0, 1, 2 the edit has already ended and nothing is sent, while after 0, 1
  // it is still open and one final with kOther follows.
  const Row rows[] = {
      {"cancel right after opening", {}, true, true, kStart},
      {"cancel after a finished drag", {0, 1, 2}, true, true, kStart},
      {"confirm after a finished drag", {0, 1, 2}, false, false, kOther},
      {"confirm during an open edit", {0, 1}, false, true, kOther},
      {"confirm with nothing changed", {}, false, false, kStart},
  };
  for (const Row& r : rows) {
    auto m = modal_over(kStart);
    // These responses are dropped, so the changes counted below come from the button alone.
    for (int phase : r.before) (void)m.handle_message(*change(kOther, 77, static_cast<std::uint8_t>(phase)));
    tk::EventResponse resp = m.handle_message(*tk::box_message(ColorModalButton{r.cancel}));
    ASSERT_EQ(resp.layer_requests.size(), 1u) << r.name;
    EXPECT_EQ(resp.layer_requests[0].kind, tk::LayerRequest::Kind::Close) << r.name;
    const auto sent = changes_of<PickedColor>(messages_of(resp));
    if (!r.final_sent) {
      EXPECT_TRUE(sent.empty()) << r.name;
      continue;
    }
    ASSERT_EQ(phases(sent), (std::vector<int>{2})) << r.name;
    EXPECT_EQ(*sent[0].colour, r.final_colour) << r.name;
    EXPECT_EQ(sent[0].key, 77u) << r.name;
    EXPECT_FALSE(m.edit_open) << r.name;
  }
}

// NaN is unequal even to itself, so a comparison of an incoming colour with the stored one finds a
// difference whenever either holds a NaN.
TEST(ColorModal, ANanColourAlwaysCountsAsAChange) {
  auto m = modal_over(kStart);
  PickedColor nan = kStart;
  nan.rgba.r = std::numeric_limits<float>::quiet_NaN();
  (void)m.handle_message(*change(nan, 77, 1));
  EXPECT_TRUE(has_nan(m.edited.value));
  PickedColor again = nan;
  again.rgba.g = 0.25f;
  (void)m.handle_message(*change(again, 77, 1));
  EXPECT_EQ(m.edited.value.rgba.g, 0.25f) << "stored although its NaN compares unequal to itself";
}

// A colour field at (10, 10) over `start` reporting through `callbacks`; a tap
// on it opens the modal.
struct FieldAndModal {
  // Must be declared before the harness: members are initialised in declaration order and
  // options_over takes this object's address. Destruction runs in reverse, so the state also
  // outlives the harness.
  RecordingState<PickedColor> state;
  Harness h{options_over(state)};
  explicit FieldAndModal(ColorCallbacks<PickedColor> callbacks) {
    // The builder runs again on each rebuild, after the constructor has returned, so it captures
    // the callbacks by copy.
    h.push_layer(control_layer(
        [callbacks] {
          ColorSwatchField<PickedColor> field;
          field.edit = edit_of(kStart);
          field.callbacks = callbacks;
          return tk::Node::of<ColorSwatchField<PickedColor>>(std::move(field)).with_id("field");
        },
        200, 30));
    h.settle();
  }
  int modal_layers() {
    int n = 0;
    // The conditional binds more loosely than &&, so a layer counts only if it has the name and
    // also a root.
    for (tk::Layer& l : h.app().layers()) n += l.name == "color_modal" && l.root ? 1 : 0;
    return n;
  }
  // What the application received: the frame routes the queue, and the
  // modal's relayed messages go to the state as it handles its own.
  std::vector<Change<PickedColor>> changes() {
    h.frame();
    return state.take();
  }
};

TEST(ColorModal, AFieldsTapOpensItAndItsSlidersReachTheOwnerUntilCancelPutsTheColourBack) {
  FieldAndModal f(picked_color_callbacks());
  ASSERT_TRUE(f.h.tap_on("field"));
  f.h.settle();
  EXPECT_EQ(f.modal_layers(), 1);
  ASSERT_NE(f.h.find("color_modal_chart"), nullptr);
  ASSERT_NE(f.h.find("color_modal_hex_input"), nullptr);
  ASSERT_NE(f.h.find("color_modal_sliders"), nullptr);
  EXPECT_TRUE(f.changes().empty()) << "opening sends nothing";

  // Drag the R slider (the first row) to its right end.
  const tk::Node& sliders = *f.h.find("color_modal_sliders");
  // Found by position, as the third child of the first row, so a change to the row's layout must
  // be followed here.
  const tk::Node& red = sliders.children[0].children[2];
  // Layout is stored in 1/256ths of a logical pixel while the pointer calls take whole logical
  // pixels: a stored 2560 is 10.
  const float y = (red.layout.absolute.y + red.layout.size.y / 2) / 256.0f;
  const float x0 = red.layout.absolute.x / 256.0f, w = red.layout.size.x / 256.0f;
  f.h.press(x0 + w / 2, y);
  f.h.move(x0 + w / 2 + 10, y);
  // Ends 30 pixels beyond the slider's right edge, so the red of exactly 1.0 expected below also
  // shows that the value stops at the end of its range.
  f.h.move(x0 + w + 30, y);
  f.h.release(x0 + w + 30, y);
  auto c = f.changes();
  ASSERT_EQ(phases(c), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(c[2].colour->rgba.r, 1.0f);
  EXPECT_EQ(c[2].key, 77u);

  f.h.key(toolkit::core::key::kEscape);
  c = f.changes();
  ASSERT_EQ(phases(c), (std::vector<int>{2})) << "Escape is Cancel";
  // The drag's own final has already reached the owner, so putting the colour back takes this
  // second final carrying kStart.
  EXPECT_EQ(*c[0].colour, kStart);
  f.h.settle();
  EXPECT_EQ(f.modal_layers(), 0);
}

TEST(ColorModal, ReturnConfirmsAnEditStillOpen) {
  FieldAndModal f(picked_color_callbacks());
  ASSERT_TRUE(f.h.tap_on("field"));
  f.h.settle();
  // A begin from the hex field, never finished: typing opens the edit.
  ASSERT_TRUE(f.h.tap_on("color_modal_hex_input"));
  f.h.frame();
  // Selects the whole text so that the typing replaces it instead of being inserted at the caret.
  f.h.key(toolkit::core::key::kA, {.command = true});
  f.h.type("#3366CC");
  auto c = f.changes();
  ASSERT_EQ(phases(c), (std::vector<int>{0, 1}));
  // The hex field sends nothing on Return, so the final received next comes from the modal closing
  // the edit left open.
  f.h.key(toolkit::core::key::kEnter);
  c = f.changes();
  ASSERT_EQ(phases(c), (std::vector<int>{2})) << "Return is Confirm: the open edit ends with a final";
  // Only rgba is compared, because the typed text parses to a plain Color with no hue or
  // saturation to check against.
  EXPECT_EQ(c[0].colour->rgba, *parse_hex_color("#3366CC"));
  f.h.settle();
  EXPECT_EQ(f.modal_layers(), 0);
}

}  // namespace
}  // namespace ui::panels::color
