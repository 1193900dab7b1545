/*
 * Runs a one-line text editor in its own layer, from opening to commit. The record is what
 * everything passes through: the field sends its edits to the modal's node, the message handler
 * stores them in the record, and a confirm request hands that record to the commit callback. Each
 * build makes a new field from the record, so text that never reached it would be lost. The opener
 * fills in the record and its key once, and later modals inherit both through the state.
 */
#include "toolkit/widget/property/string_input_modal.hpp"

#include "support/change_stamp.hpp"
#include "toolkit/core/layer.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/styled_box.hpp"
#include "toolkit/widget/popover_layer.hpp"
#include "toolkit/widget/property/modal_confirm.hpp"
#include "toolkit/widget/property/property_change.hpp"
#include "toolkit/widget/property/text_field.hpp"

namespace toolkit::widget {

namespace {

// The modal edits no named property: its record is named after its value type.
std::string_view text_type_name() { return "String"; }

}  // namespace

void StringInputModal::on_message(const core::Message& m) { receive_property(m, record.key, record.text); }

core::EventResponse StringInputModal::handle_message(const core::Message& m) {
  // The callback is held through a pointer and may itself be empty, so both are tested. In either
  // case the empty response leaves the layer open.
  if (core::message_value<ConfirmRequest>(m) == nullptr || !callbacks.on_commit || !*callbacks.on_commit) return {};
  auto message = (*callbacks.on_commit)(record);
  // A callback may return no message; nothing is then posted, but the layer still closes.
  core::EventResponse r = message ? respond_to(target, std::move(message)) : core::EventResponse{};
  r.layer_requests.push_back(core::LayerRequest::close(0));
  return r;
}

std::shared_ptr<core::WidgetState> StringInputModal::state() const {
  auto s = std::make_shared<State>();
  s->record = record;
  return s;
}

void StringInputModal::reuse_state(core::Widget& previous) {
  const auto s = previous.state();
  // The whole record is taken, key included. With a key of its own, a successor would ignore edits
  // the field had already sent under the old one. A predecessor of another type leaves the record
  // alone.
  if (const auto* mine = dynamic_cast<const State*>(s.get())) record = mine->record;
}

std::optional<std::vector<core::Node>> StringInputModal::build_children(const core::BuildContext& ctx) {
  Label heading = Label::create(title);
  heading.colour = core::StyleSpec{3, 1, {}};
  heading.font = 1;

  TextField field;
  // Edits go to the modal's own node; the modal's target receives only the confirmed result.
  field.target = ctx.address;
  field.callbacks.on_commit = value_callback<TextRecord>(string_value_change);
  // The field gets the complete record and not just the text, since the change message takes its
  // key from the record and the modal accepts only its own key.
  field.value = record;
  field.controller.text = record.text;
  field.controller.max_length = 120;
  field.style = core::StyleSpec{3, 0, {}};
  field.padding = core::LengthSpec{0, 256};
  field.font_index = 0;

  core::Node cancel = Button::with_label("Cancel", core::EventResponse::close_layer());
  cancel.layout.grow = {false, false};
  // The node holds a general widget, so the button is reached by a cast, which throws if the
  // widget is of another type. This has to happen before the node is moved into the row below.
  dynamic_cast<Button&>(*cancel.widget).shortcut = Shortcut{core::key::kEscape};
  // The same test as in the confirm handler, so the button is told in advance whether a request
  // would be acted on.
  const bool can_confirm = callbacks.on_commit && *callbacks.on_commit;
  core::Node buttons = core::Node::of<core::Flexbox>(std::uint8_t{0})
                           .with_grow(true, false)
                           .with_child(std::move(cancel).with_id("cancel_button"))
                           .with_child(confirm_button(ctx.address, can_confirm).with_id("confirm_button"));

  core::Node column = core::Node::of<core::Flexbox>(std::uint8_t{1})
                          .with_grow(true, false)
                          .with_child(core::Node::of<Label>(std::move(heading)))
                          .with_child(core::Node::of<TextField>(std::move(field)).with_id("textfield").with_grow(true, false))
                          .with_child(std::move(buttons));
  // A press on the panel outside the field and the buttons must not count as one
  // outside the modal (which would close it).
  core::Node panel = core::Node::of<StyledBox>(core::StyleSpec{2, 0, {}}, core::LengthSpec{}, true)
                         .with_grow(true, false)
                         .with_child(std::move(column));
  panel.layout.preferred_override = core::LuPair{300 * core::kLuPixel, 0};
  // The minimum repeats the preferred size to keep the panel from shrinking below that width; its
  // height of 0 sets no lower limit.
  panel.layout.min_override = panel.layout.preferred_override;
  std::vector<core::Node> out;
  out.push_back(std::move(panel));
  return out;
}

core::EventResponse open_string_input_modal(std::string_view title, std::string_view initial,
                                            ValueCallback<TextRecord> submit) {
  auto modal = std::make_unique<StringInputModal>();
  // Title and initial text are copied because the modal outlives this call, while the views may
  // not.
  modal->title = std::string(title);
  modal->record.text = std::string(initial);
  // Edits replace only the record's text, so this entry still holds the initial text at commit and
  // the callback can compare the two.
  modal->record.companions[0] = std::string(initial);
  modal->record.name = text_type_name;
  // Drawn anew at each opening, which is what separates this modal's edits from those still under
  // way for an earlier one.
  modal->record.key = support::ChangeStamp::next();
  modal->callbacks.on_commit = std::move(submit);
  return core::EventResponse::open_layer(
      std::make_unique<core::Layer>(popover_layer("string_input_modal", std::move(modal), false)));
}

}  // namespace toolkit::widget
