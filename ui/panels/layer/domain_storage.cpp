/*
 * Builds one card per domain for a chosen layer, with controls for the domain itself and for how
 * the layer stores it. domain_storage_rows checks the indices and pairs each domain with the
 * storage at the same index, card lays out the controls, and constant_row adds an editor when the
 * storage holds a constant. No control changes the model directly: each posts an editor action
 * carrying the indices it was built with, and the cards show the result once they are rebuilt from
 * the new state.
 */
#include "ui/panels/layer/domain_storage.hpp"

#include <memory>
#include <string>
#include <utility>

#include "application/tracked/change_stamp.hpp"
#include "core/state/editor/editor_action.hpp"
#include "core/state/state.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/node_background.hpp"
#include "toolkit/widget/element/styled_box.hpp"
#include "toolkit/widget/property/enum_selector.hpp"
#include "toolkit/widget/property/slider.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/panels/color/color_field.hpp"
#include "ui/partials/labels.hpp"
#include "ui/partials/layout_parts.hpp"

namespace ui::panels::layer {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;
using core::model::Domain;
using core::model::layer::DomainStorage;
using mathlib::color::Color;
using mathlib::color::PickedColor;

namespace {

constexpr int kButtonSide = 32;

tk::EventResponse post(editor::EditorAction a) {
  return tk::EventResponse::message(editor::box_editor_action(std::move(a)));
}

// The theme's accent outline (2 px corners) of a button that is switched on.
void outline(tk::Node& node, const tk::Theme& theme) {
  tk::BoxStyle style = theme.style(tk::StyleSpec{4, 1, {}}, tk::kNormal);
  // A fill of 0 is fully transparent, which leaves just the border of the style.
  style.fill = 0;
  style.radius = 2 * tk::kLuPixel;
  node.paint_callbacks.push_back(std::make_unique<tw::NodeBackground>(style));
}

// The icon name doubles as the node id, so every card has a button with the same id; a lookup has
// to start from the card to reach a particular domain's button.
tk::Node icon_button(std::string_view icon, editor::EditorAction a, bool on, const tk::Theme& theme) {
  tk::Node node = partials::fixed_size(tw::Button::with_icon(icon, post(std::move(a))), kButtonSide, kButtonSide)
                      .with_id(icon);
  if (on) outline(node, theme);
  return node;
}

tk::Node storage_dropdown(std::uint64_t ts, std::uint64_t layer, std::uint64_t d, DomainStorage::Kind kind) {
  using Option = tw::SelectorOption<std::uint8_t>;
  tw::EnumSelector<std::uint8_t> selector;
  // The option values are the numbers of DomainStorage::Kind, as the cast below relies on, and the
  // chosen number goes into the action unchanged: picking the canvas entry posts 2. Reordering the
  // enum means changing these values too.
  selector.options = {Option::text(i18n::tr("inspector.layer.storage.disabled"), 0),
                      Option::text(i18n::tr("inspector.layer.storage.constant"), 1),
                      Option::text(i18n::tr("inspector.layer.storage.canvas"), 2)};
  selector.binding = tw::SelectorBinding<std::uint8_t>::callback(
      [ts, layer, d](const std::uint8_t& k) { return post(editor::SetLayerDomainStorage{ts, layer, d, k}); },
      static_cast<std::uint8_t>(kind));
  return tk::Node::of<tw::EnumSelector<std::uint8_t>>(std::move(selector)).with_id("domain_storage_kind").with_grow(true, false);
}

// The constant's editor. Both controls report only their end: the slider and
// the field keep a dragged value across the per-frame rebuild themselves, so
// the one message carries the value the gesture reached.
tk::Node constant_row(std::uint64_t ts, std::uint64_t layer, std::uint64_t d, const Domain& domain,
                      const Color& constant) {
  // A domain without a colour format is edited as one number from 0 to 1. The slider shows the red
  // component, which stands for the others because its commit writes the same value to red, green
  // and blue.
  if (!core::model::is_color_format(domain.format)) {
    tw::Slider slider;
    slider.record.minimum = tw::ValueBound<float>::constant(0.0f);
    slider.record.maximum = tw::ValueBound<float>::constant(1.0f);
    slider.record.key = application::tracked::ChangeStamp::next();
    slider.record.value = constant.r;
    slider.callbacks.on_commit = domain_constant_value_message(ts, layer, d);
    return tw::labelled_row(i18n::tr("inspector.tool.utils.fill_value"),
                            tk::Node::of<tw::Slider>(std::move(slider)).with_id("domain_constant_value"));
  }
  // The field is given the constant as stored and draws it opaque (its
  // straight colour): a gesture that changes nothing then reports exactly
  // the stored colour, which the editor records as no step at all.
  color::ColorSwatchField<PickedColor> field;
  field.edit.name = picked_color_key;
  field.edit.key = application::tracked::ChangeStamp::next();
  field.edit.value = PickedColor(constant);
  field.callbacks.on_commit = domain_constant_color_message(ts, layer, d);
  return tw::labelled_row(i18n::tr("inspector.tool.utils.fill_color"),
                          tk::Node::of<color::ColorSwatchField<PickedColor>>(std::move(field))
                              .with_id("domain_constant_color"));
}

// The two icon buttons act on the domain and post only its index, so they mean the same whichever
// layer is shown. The dropdown and the constant's editor also carry the texture set and layer,
// since storage belongs to a layer.
tk::Node card(const core::state::State& state, const tk::Theme& theme, std::uint64_t ts, std::uint64_t layer,
              std::uint64_t d, const Domain& domain, const DomainStorage& storage) {
  const auto& domains = state.model.domains;
  tk::Node first = partials::row(1.0f)
                       .with_child(icon_button("app::paint", editor::ToggleDomainEditEnabled{d}, domain.edit_enabled, theme))
                       .with_child(icon_button("app::preview", editor::SetDisplayColorOverride{d},
                                               domains.display_color_override == d, theme))
                       .with_child(partials::body_label(domain.name.view()).with_grow(true, false))
                       .with_child(storage_dropdown(ts, layer, d, storage.kind()))
                       .with_grow(true, false);
  tk::Node column = partials::column(1.0f).with_child(std::move(first)).with_grow(true, false);
  // The pointer is null unless the storage has a constant colour, and the card then consists of
  // its first row alone.
  if (const Color* constant = storage.constant_color())
    column = std::move(column).with_child(constant_row(ts, layer, d, domain, *constant));
  tk::Node node = tk::Node::of<tw::StyledBox>(tk::StyleSpec{1, 1, {}})
                      .with_child(std::move(column))
                      .with_id("domain_card_" + std::to_string(domain.serial.value()))
                      .with_grow(true, false);
  if (storage.is_disabled()) {
    // The recessed grey: the base panel grey moved 20 levels from the middle.
    tk::BoxStyle recessed = theme.style(tk::StyleSpec{4, 3, {}}, tk::kNormal);
    recessed.radius = 0;
    recessed.border_width = 2 * tk::kLuPixel;
    // Disabled storage changes only how the card is painted; its controls stay in place, so the
    // dropdown can switch the storage on again.
    node.paint_callbacks.push_back(std::make_unique<tw::NodeBackground>(recessed));
  }
  return node;
}

}  // namespace

// constant_row assigns this function itself, not its result, as the name of the colour field's
// edit.
std::string_view picked_color_key() { return "mathlib::types::color::PickedColor"; }

tw::ValueCallback<color::ColorEdit<PickedColor>> domain_constant_color_message(std::uint64_t texture_set,
                                                                               std::uint64_t layer,
                                                                               std::uint64_t domain) {
  return tw::value_callback<color::ColorEdit<PickedColor>>(
      [texture_set, layer, domain](const color::ColorEdit<PickedColor>& e) {
        // The picked colour is passed on with its alpha, unlike the one-channel message below,
        // which sets alpha to 1.
        return editor::box_editor_action(editor::SetLayerDomainConstantColor{texture_set, layer, domain, e.value.rgba});
      });
}

tw::ValueCallback<tw::PropertyBinding<float>> domain_constant_value_message(std::uint64_t texture_set,
                                                                           std::uint64_t layer,
                                                                           std::uint64_t domain) {
  return tw::value_callback<tw::PropertyBinding<float>>(
      [texture_set, layer, domain](const tw::PropertyBinding<float>& b) {
        return editor::box_editor_action(
            editor::SetLayerDomainConstantColor{texture_set, layer, domain, Color{b.value, b.value, b.value, 1.0f}});
      });
}

std::vector<tk::Node> domain_storage_rows(const core::state::State& state, std::uint64_t texture_set,
                                          std::uint64_t layer) {
  std::vector<tk::Node> out;
  const auto& sets = state.model.texture_sets;
  // The order of the two tests matters: the layer count is read only once the texture set index is
  // known to be in range. A stale or invalid index gives an empty list.
  if (texture_set >= sets.size() || layer >= sets[texture_set].layers.size()) return out;
  const auto& storages = sets[texture_set].layers[layer].domain_storages;
  const auto theme = state.theme();
  const tk::Theme fallback = tk::Theme::dark();
  // The reference points into one of the two locals above, so both have to live until the cards
  // are built. The dark theme steps in when the state has no theme.
  const tk::Theme& th = theme ? *theme : fallback;
  const auto& domains = state.model.domains;
  // The loop stops at the shorter of the two lists, which keeps both lookups in range: with three
  // domains and two storages, cards are built for indices 0 and 1 only.
  for (std::uint64_t d = 0; d < domains.count() && d < storages.size(); ++d)
    out.push_back(card(state, th, texture_set, layer, d, *domains.domain(d), storages[d]));
  return out;
}

}  // namespace ui::panels::layer
