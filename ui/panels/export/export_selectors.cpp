/*
 * Builds the contents of two popovers from the current core state and turns each choice into a
 * boxed editor action. An open function wraps a root widget in a popover; when the root builds, it
 * looks its stored indices up in the model, makes one selector option per channel or layer, and
 * puts the rows into a selector list. A lookup that reaches nothing ends the build early with no
 * nodes. The channel number runs through it all: it picks the label, the bar's colour and the
 * value that is posted.
 */
#include "ui/panels/export/export_selectors.hpp"

#include <array>
#include <cstdlib>
#include <span>
#include <string_view>

#include "core/state/editor/editor_action.hpp"
#include "toolkit/core/layout.hpp"
#include "toolkit/widget/element/separator.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/partials/labels.hpp"
#include "ui/partials/layout_parts.hpp"
#include "ui/partials/selector_popovers.hpp"
#include "ui/partials/state_access.hpp"

namespace ui::panels::export_ {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;
using core::model::CanvasFormat;

namespace {

// The label is held as a translation key and looked up when a row is built, so these constant
// tables do not depend on the language.
struct ChannelOption {
  std::string_view key;
  std::uint64_t channel;
};

constexpr std::array<ChannelOption, 4> kColourChannels = {{
    {"export.selector.channel.red", 0},
    {"export.selector.channel.green", 1},
    {"export.selector.channel.blue", 2},
    {"export.selector.channel.alpha", 3},
}};
// Channel 0 also picks the bar's colour, so the lone channel gets a red bar.
constexpr ChannelOption kSingleChannel{"export.selector.channel.channel", 0};

tk::Node channel_row(const ChannelOption& option) {
  return partials::row(1.0f)
      .with_child(channel_bar(channel_colour(option.channel)))
      .with_child(partials::body_label(i18n::tr(option.key)).with_grow(true, false))
      .with_grow(true, false);
}

}  // namespace

std::uint32_t channel_colour(std::uint64_t channel) {
  switch (channel) {
    case 0: return tk::rgba(255, 0, 0, 255);
    case 1: return tk::rgba(0, 255, 0, 255);
    case 2: return tk::rgba(0, 0, 255, 255);
    default: break;
  }
  return tk::rgba(128, 128, 128, 255);
}

tk::Node channel_bar(std::uint32_t colour) {
  tw::Separator bar;
  bar.length = tk::LengthSpec{0, 0};
  bar.thickness = tk::LengthSpec{tk::kLuPixel, 256};
  bar.colour = tk::StyleSpec{5, 0, tk::BoxStyle{colour}};
  // Direction 1 is vertical; together with growing in height only, this keeps the bar as wide as
  // its thickness while the label beside it takes the remaining width.
  bar.direction = 1;
  return tk::Node::of<tw::Separator>(bar).with_grow(false, true);
}

std::string layer_size_text(std::int32_t width, std::int32_t height) {
  return std::to_string(std::llabs(std::int64_t{width})) + "x" + std::to_string(std::llabs(std::int64_t{height}));
}

std::optional<std::vector<tk::Node>> ChannelSelectorRoot::build_children(const tk::BuildContext& ctx) {
  std::vector<tk::Node> out;
  const core::state::State* state = partials::find_state(ctx.state);
  // The early returns give an optional that holds an empty vector, not `nullopt`.
  if (!state) return out;
  const core::model::Domain* source = state->model.domains.domain(domain);
  if (!source) return out;
  // The colour formats offer the four components; any other format value
  // has one channel.
  std::span<const ChannelOption> options(&kSingleChannel, 1);
  // Depends on the order of the enum: values below `ByteChannel` count as colour. A colour format
  // added at or after it would be offered one channel.
  if (static_cast<std::uint8_t>(source->format) < static_cast<std::uint8_t>(CanvasFormat::ByteChannel))
    options = kColourChannels;
  std::vector<tk::Node> rows;
  for (const ChannelOption& option : options) {
    // The action carries domain and channel as a pair, so "Blue" of domain 1 posts {1, 2}.
    rows.push_back(partials::selector_option(
        channel_row(option), tk::EventResponse::message(editor::box_editor_action(editor::SetExportChannel{
                                 export_texture, slot, core::model::ExportChannel{domain, option.channel}}))));
  }
  out.push_back(partials::build_selector_list(std::move(rows)));
  return out;
}

std::optional<std::vector<tk::Node>> LayerSelectorRoot::build_children(const tk::BuildContext& ctx) {
  std::vector<tk::Node> out;
  const core::state::State* state = partials::find_state(ctx.state);
  if (!state || texture_set >= state->model.texture_sets.size()) return out;
  const auto& layers = state->model.texture_sets[texture_set].layers;
  if (layers.empty()) return out;
  std::vector<tk::Node> rows;
  // The row's position is the layer index that gets posted, so the rows must keep the model's
  // order.
  for (std::uint64_t l = 0; l < layers.size(); ++l) {
    rows.push_back(partials::selector_option(
        partials::name_over_detail(layers[l].name, layer_size_text(layers[l].resolution.x, layers[l].resolution.y)),
        tk::EventResponse::message(editor::box_editor_action(editor::SetExportLayerIndex{export_texture, l}))));
  }
  out.push_back(partials::build_selector_list(std::move(rows)));
  return out;
}

tk::EventResponse open_channel_selector(std::uint64_t export_texture, std::uint64_t slot, std::uint64_t domain) {
  return partials::open_selector_popover("channel_selector",
                                         std::make_unique<ChannelSelectorRoot>(export_texture, slot, domain));
}

tk::EventResponse open_layer_selector(std::uint64_t export_texture, std::uint64_t texture_set) {
  return partials::open_selector_popover("layer_selector",
                                         std::make_unique<LayerSelectorRoot>(export_texture, texture_set));
}

}  // namespace ui::panels::export_
