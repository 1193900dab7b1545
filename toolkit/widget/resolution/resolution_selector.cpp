/*
 * Lets the user pick a width and a height in a layer of their own and sends the pair on when
 * confirmed. `open_resolution_selector` fills the widget and gives its mode and both size fields
 * fresh keys; `build_children` makes controls from that state which report to the widget's own
 * node; `update` matches each report to a field by its key, or takes a preset's pair. No message
 * goes to `target` before the Confirm button is clicked.
 */
#include "toolkit/widget/resolution/resolution_selector.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "support/change_stamp.hpp"
#include "toolkit/core/layer.hpp"
#include "toolkit/core/layout.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/styled_box.hpp"
#include "toolkit/widget/popover_layer.hpp"
#include "toolkit/widget/property/number_field.hpp"
#include "toolkit/widget/property/property_change.hpp"
#include "toolkit/widget/property/selector.hpp"

namespace toolkit::widget {

// Square sizes in rising order, so a square maximum just cuts off the end of the list: 8192 x 8192
// leaves the first six. The length is also written in the header's declaration, so a new preset
// changes both.
const std::array<ResolutionPreset, 8> kResolutionPresets = {{
    {"256 x 256", 256, 256},
    {"512 x 512", 512, 512},
    {"1K Square", 1024, 1024},
    {"2K Square", 2048, 2048},
    {"4K Square", 4096, 4096},
    {"8K Square", 8192, 8192},
    {"16K Square", 16384, 16384},
    {"24K Square", 24576, 24576},
}};

namespace {

using Size = std::pair<std::uint32_t, std::uint32_t>;

// These functions are passed uncalled as property names. `update` tells changes apart by key,
// never by these strings.
std::string_view width_name() { return "resolution_selector.width"; }
std::string_view height_name() { return "resolution_selector.height"; }
std::string_view tab_name() { return "resolution_selector.tab"; }

// The bounds run from 1 to the largest u32, so the number field does not apply the selector's
// maximum; `confirmed` does.
ValueRecord size_record(PropertyName name, std::uint32_t value) {
  ValueRecord r;
  r.default_value = ValueBound<std::uint32_t>::constant(1);
  r.minimum = ValueBound<std::uint32_t>::constant(1);
  r.maximum = ValueBound<std::uint32_t>::constant(std::numeric_limits<std::uint32_t>::max());
  r.name = name;
  // Drawn once per opening and copied with the record into each rebuilt field, so the key a field
  // reports stays the one `update` compares.
  r.key = support::ChangeStamp::next();
  r.value = value;
  return r;
}

// A number field over `record` reporting its committed value to `self`.
core::Node size_field(const ValueRecord& record, std::uint32_t value, core::NodeAddress self) {
  auto field = std::make_unique<NumberField<std::uint32_t>>();
  field->record = record;
  // `update` writes the selector's `width` and `height`, not its records, so the copied record
  // still holds the opening size until it is replaced here.
  field->record.value = value;
  field->target = self;
  field->callbacks.on_commit = value_callback<ValueRecord>(
      [](const ValueRecord& r) -> std::unique_ptr<core::Message> { return u32_value_change(r); });
  return core::Node(std::move(field)).with_grow(true, false);
}

}  // namespace

void ResolutionSelector::on_message(const core::Message& m) { update(m); }

core::EventResponse ResolutionSelector::handle_message(const core::Message& m) {
  (void)m;
  return {};
}

void ResolutionSelector::update(const core::Message& m) {
  if (const auto* change = core::message_cast<PropertyChange>(m); change && change->value) {
    if (change->key == mode.key) {
      // A value of another type than the key calls for leaves the field as it was.
      if (const auto* v = core::message_value<std::uint8_t>(*change->value)) mode.value = *v;
    } else if (change->key == width_field.key) {
      // Stored as typed, even above the maximum, so the field keeps showing the user's number.
      // With a maximum of 8192, an entry of 9000 stays 9000 here while `confirmed` gives 8192.
      if (const auto* v = core::message_value<std::uint32_t>(*change->value)) width = *v;
    } else if (change->key == height_field.key) {
      if (const auto* v = core::message_value<std::uint32_t>(*change->value)) height = *v;
    }
    // A change whose key matches none of the three also ends here, without effect.
    return;
  }
  if (const auto* pair = core::message_value<SizePair>(m)) {
    width = std::min(pair->width, max_width);
    height = std::min(pair->height, max_height);
  }
}

std::pair<std::uint32_t, std::uint32_t> ResolutionSelector::confirmed() const {
  return {std::min(width, max_width), std::min(height, max_height)};
}

std::optional<std::vector<core::Node>> ResolutionSelector::build_children(const core::BuildContext& ctx) {
  const core::NodeAddress self = ctx.address;

  auto tabs = std::make_unique<Selector<std::uint8_t>>();
  tabs->options.push_back(SelectorOption<std::uint8_t>::fixed("Preset", Preset));
  tabs->options.push_back(SelectorOption<std::uint8_t>::fixed("Custom", Custom));
  tabs->binding = SelectorBinding<std::uint8_t>::node(mode, self);
  tabs->look.container = 0;
  core::Node tab_node = core::Node(std::move(tabs)).with_grow(true, false);

  core::Node section = core::Node::create(1).with_grow(true, false);
  // Any mode other than `Custom` shows the presets, so an unexpected u8 stored by `update` still
  // builds a usable section.
  if (mode.value == Custom) {
    section = std::move(section).with_id("custom");
    section.children.push_back(labelled_row("Width", size_field(width_field, width, self)));
    section.children.push_back(labelled_row("Height", size_field(height_field, height, self)));
  } else {
    section = std::move(section).with_id("preset");
    auto presets = std::make_unique<Selector<Size>>();
    // Both sides must fit. Within 4096 x 2048 the list ends at "2K Square", since "4K Square" is
    // 4096 high.
    for (const ResolutionPreset& p : kResolutionPresets)
      if (p.width <= max_width && p.height <= max_height)
        presets->options.push_back(SelectorOption<Size>::fixed(p.label, Size{p.width, p.height}));
    // A choice comes back to this node as a `SizePair` for `update`. The last argument is the
    // current size; a typed one such as 300 x 200 equals none of the options.
    presets->binding = SelectorBinding<Size>::callback(
        [send = send_size_to_node(self)](const Size& s) { return send(s.first, s.second); }, Size{width, height});
    section.children.push_back(core::Node(std::move(presets)).with_grow(true, false));
  }

  // Read once for both the text and the message, so the button sends exactly the size it shows.
  const auto [w, h] = confirmed();
  const std::string text = "Confirm (" + std::to_string(w) + " x " + std::to_string(h) + " )";
  auto confirm = std::make_unique<Button>();
  confirm->style = core::StyleSpec{3, 0, {}};
  // Both the shared pointer and the function inside it can be empty; either way the button is
  // still built, but without a response.
  if (target.on_confirm && *target.on_confirm) {
    // The callback runs at each build, not at the click, so it should do no more than make the
    // message. A changed size reaches the button with the next build.
    core::EventResponse r = respond_to(target.target, (*target.on_confirm)(w, h));
    // Part of the same response as the message, so one click both sends the size and closes the
    // layer.
    r.layer_requests.push_back(core::LayerRequest::close(0));
    confirm->on_click = std::move(r);
  }
  core::Node label = core::Node::of<Label>(Label::create(text)).with_id(text).with_grow(true, false);
  core::Node confirm_node = core::Node(std::move(confirm)).with_child(std::move(label)).with_grow(true, false);

  auto column = std::make_unique<core::Flexbox>(std::uint8_t{1});
  core::Node content = core::Node(std::move(column))
                           .with_child(std::move(tab_node))
                           .with_child(std::move(section))
                           .with_child(std::move(confirm_node));
  core::Node panel = core::Node::of<StyledBox>(core::StyleSpec{2, 0, {}}, core::LengthSpec{}).with_child(std::move(content));
  panel.layout.preferred_override = core::LuPair{300 * core::kLuPixel, 0};
  panel.layout.min_override = core::LuPair{300 * core::kLuPixel, 0};
  std::vector<core::Node> out;
  out.push_back(std::move(panel));
  return out;
}

core::EventResponse open_resolution_selector(ResolutionTarget target, std::uint32_t width, std::uint32_t height,
                                             std::uint32_t max_width, std::uint32_t max_height) {
  auto selector = std::make_unique<ResolutionSelector>();
  selector->target = std::move(target);
  selector->width_field = size_record(width_name, width);
  selector->height_field = size_record(height_name, height);
  selector->mode.name = tab_name;
  // As each opening draws new stamps, a late change from an earlier selector's controls matches no
  // key of this one.
  selector->mode.key = support::ChangeStamp::next();
  selector->mode.value = ResolutionSelector::Preset;
  // These two are what the builds read and `update` changes. They are not limited here, so a size
  // above the maximum is shown as given under "Custom" and limited on confirming.
  selector->width = width;
  selector->height = height;
  selector->max_width = max_width;
  selector->max_height = max_height;
  return core::EventResponse::open_layer(
      std::make_unique<core::Layer>(popover_layer("resolution_selector", std::move(selector))));
}

}  // namespace toolkit::widget
