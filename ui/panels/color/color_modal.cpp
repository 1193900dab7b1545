/*
 * Runs a colour dialog that edits a private copy and relays each step to whoever opened it.
 * `open_color_modal` stores the opener's target and callbacks with two copies of the edit state,
 * `edited` and `initial`. The controls made by `build_children` send their changes to the modal's
 * own address; `handle_message` stores the colour in `edited` and calls the opener's matching
 * callback. The two buttons arrive by the same route and also close the layer. `state` and
 * `reuse_state` carry the copies and the open-edit flag over to a rebuilt modal.
 */
#include "ui/panels/color/color_modal.hpp"

#include <string_view>
#include <utility>

#include "toolkit/core/layer.hpp"
#include "toolkit/core/layout.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/styled_box.hpp"
#include "toolkit/widget/popover_layer.hpp"
#include "toolkit/widget/property/property_change.hpp"
#include "ui/panels/color/channel_slider.hpp"
#include "ui/panels/color/chart.hpp"
#include "ui/panels/color/color_model.hpp"
#include "ui/panels/color/hex_color_input.hpp"
#include "ui/panels/color/layout.hpp"

namespace ui::panels::color {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;

namespace {

// Covers both a null callback pointer and an empty function behind it; the null result tells the
// caller that there is no message to send.
template <class C>
std::unique_ptr<tk::Message> call(const ColorCallback<C>& callback, const ColorEdit<C>& edit) {
  if (!callback || !*callback) return nullptr;
  return (*callback)(edit);
}

// The press goes to the modal as a `ColorModalButton` instead of closing the layer itself, because
// the modal first has to decide which colour to commit.
tk::Node modal_button(std::string_view text, bool cancel, const tk::NodeAddress& modal) {
  tk::EventResponse response = tk::EventResponse::node_message(modal, tk::box_message(ColorModalButton{cancel}));
  tk::Node button = cancel ? tw::Button::with_label_ref(text, std::move(response))
                           : tw::Button::with_label(text, std::move(response));
  // The cast is to a reference, so it throws if the builder returns a node whose widget is not a
  // `Button`.
  auto& widget = dynamic_cast<tw::Button&>(*button.widget);
  widget.shortcut = tw::Shortcut{cancel ? tk::key::kEscape : tk::key::kEnter};
  for (tk::Node& child : button.children) child.layout.grow = {true, false};
  return std::move(button).with_grow(true, false).with_id(cancel ? "color_modal_cancel" : "color_modal_confirm");
}

}  // namespace

template <class C>
tk::EventResponse ColorModal<C>::handle_message(const tk::Message& m) {
  if (const auto* button = tk::message_value<ColorModalButton>(m)) {
    std::unique_ptr<tk::Message> out;
    // Updates have already reached the opener while the user worked, so cancelling has to commit
    // the first colour to take them back. That commit goes out even when nothing was changed.
    // `initial` carries the same stamp as `edited`, so it lands in the same value.
    if (button->cancel) {
      edited = initial;
      out = call(callbacks.on_commit, edited);
    } else if (edit_open) {
      out = call(callbacks.on_commit, edited);
    }
    edit_open = false;
    tk::EventResponse r = out ? tw::respond_to(target, std::move(out)) : tk::EventResponse{};
    // Added whether or not there is a message, so both buttons close the modal.
    r.layer_requests.push_back(tk::LayerRequest::close(0));
    return r;
  }
  const auto* change = tk::message_cast<tw::PropertyChange>(m);
  // The controls are built from `edited` and send its stamp back, so a change under another stamp
  // comes from elsewhere and is ignored.
  if (change == nullptr || change->key != edited.key) return {};
  if (change->value) {
    // A value of another colour type is not stored; its phase is still relayed.
    if (const C* colour = tk::message_value<C>(*change->value); colour && differs(*colour, edited.value))
      edited.value = *colour;
  }
  std::unique_ptr<tk::Message> out;
  // The opener gets its own callback's message made from `edited`, not the control's message
  // passed on. Phase 0 opens the edit, 1 leaves the flag alone, and 2 or higher closes it.
  switch (change->phase) {
    case 0:
      edit_open = true;
      out = call(callbacks.on_drag_start, edited);
      break;
    case 1: out = call(callbacks.on_change, edited); break;
    default:
      edit_open = false;
      out = call(callbacks.on_commit, edited);
      break;
  }
  return out ? tw::respond_to(target, std::move(out)) : tk::EventResponse{};
}

template <class C>
std::shared_ptr<tk::WidgetState> ColorModal<C>::state() const {
  // The target, the callbacks and the chart kind are not part of the state; a rebuilt modal uses
  // those it was constructed with.
  auto s = std::make_shared<State>();
  s->edited = edited;
  s->initial = initial;
  s->edit_open = edit_open;
  return s;
}

template <class C>
void ColorModal<C>::reuse_state(tk::Widget& previous) {
  const auto s = previous.state();
  // A predecessor that is not a modal over the same colour type fails the cast, and this instance
  // keeps the values it was opened with.
  if (const auto* old = dynamic_cast<const State*>(s.get())) {
    edited = old->edited;
    initial = old->initial;
    edit_open = old->edit_open;
  }
}

template <class C>
std::optional<std::vector<tk::Node>> ColorModal<C>::build_children(const tk::BuildContext& ctx) {
  // The standard makers, not the opener's callbacks: `handle_message` understands
  // `PropertyChange`, while the opener's callbacks may make any message. Together with the target
  // set to `ctx.address`, this puts the modal between the controls and the opener.
  const ColorCallbacks<C> makers = standard_color_callbacks<C>();
  ColorChart<C> chart;
  chart.target = ctx.address;
  chart.callbacks = makers;
  chart.edit = edited;
  chart.kind = chart_kind;
  tk::Node chart_row = flex_row()
                           .with_child(sized(spacer(), 10, 20).with_grow(true, false))
                           .with_child(sized(tk::Node::of<ColorChart<C>>(std::move(chart)), 200, 200).with_id("color_modal_chart"))
                           .with_child(sized(spacer(), 10, 20).with_grow(true, false))
                           .with_grow(true, false);

  tk::Node sliders = sized(flex_column(), 300, 0).with_grow(true, false).with_id("color_modal_sliders");
  // The modal does not read the slider setting of the inspector: its rows are these four, and its
  // chart kind is fixed when it opens.
  constexpr std::pair<std::string_view, ColorChannel> kRows[] = {
      {"R", ColorChannel::Red}, {"G", ColorChannel::Green}, {"B", ColorChannel::Blue}, {"A", ColorChannel::Alpha}};
  for (const auto& [letter, channel] : kRows) {
    ColorChannelSlider<C> slider;
    slider.target = ctx.address;
    slider.callbacks = makers;
    slider.edit = edited;
    slider.channel = channel;
    sliders.children.push_back(channel_row(letter, tk::Node::of<ColorChannelSlider<C>>(std::move(slider))));
  }

  HexColorInput<C> hex;
  hex.target = ctx.address;
  // All three callbacks are set here, while the inspector's hex field gets just the final one.
  hex.callbacks = makers;
  hex.edit = edited;
  tk::Node hex_node = sized(tk::Node::of<HexColorInput<C>>(std::move(hex)), 300, 30)
                          .with_grow(true, false)
                          .with_id("color_modal_hex_input");

  tk::Node buttons = flex_row()
                         .with_child(modal_button("Cancel", true, ctx.address))
                         .with_child(modal_button("Confirm", false, ctx.address))
                         .with_grow(true, false);

  tk::Node column = flex_column()
                        .with_child(std::move(chart_row))
                        .with_child(tk::Node::of<tk::EmptyWidget>())
                        .with_child(std::move(sliders))
                        .with_child(std::move(hex_node))
                        .with_child(tw::node::separator())
                        .with_child(std::move(buttons))
                        .with_grow(true, false);
  // A press on the panel between the controls is a press inside the modal, not
  // outside its layer (which would close it).
  tk::Node panel = tk::Node::of<tw::StyledBox>(tk::StyleSpec{2, 0, {}}, tk::LengthSpec{0, 256}, true)
                       .with_child(std::move(column))
                       .with_grow(true, false);
  std::vector<tk::Node> out;
  out.push_back(std::move(panel));
  return out;
}

template <class C>
tk::EventResponse open_color_modal(const tw::MessageTarget& target, const ColorCallbacks<C>& callbacks,
                                   const ColorEdit<C>& edit) {
  auto modal = std::make_unique<ColorModal<C>>();
  modal->target = target;
  modal->callbacks = callbacks;
  // Both copies start out equal and with the same stamp; from here on `handle_message` changes
  // `edited` alone, and `initial` stays as the colour that Cancel returns to.
  modal->edited = edit;
  modal->initial = edit;
  modal->edit_open = false;
  modal->chart_kind = static_cast<std::uint8_t>(ColorChartKind::HRingSVSquare);
  return tk::EventResponse::open_layer(
      std::make_unique<tk::Layer>(tw::popover_layer("color_modal", std::move(modal), false)));
}

// `open_color_modal` is a separate template, so it needs its own instantiations besides the class;
// the colour field calls it for both colour types.
template class ColorModal<PickedColor>;
template class ColorModal<Color>;
template tk::EventResponse open_color_modal<PickedColor>(const tw::MessageTarget&, const ColorCallbacks<PickedColor>&,
                                                         const ColorEdit<PickedColor>&);
template tk::EventResponse open_color_modal<Color>(const tw::MessageTarget&, const ColorCallbacks<Color>&,
                                                   const ColorEdit<Color>&);

}  // namespace ui::panels::color
