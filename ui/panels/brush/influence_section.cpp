/*
 * Builds the tab that limits where a tool paints, as headings and switch cards in one scroll area.
 * A local helper translates a card's label key and passes the rest to the shared card builder,
 * which adds the switch, the optional tuning rows and the highlight. The two texture masks prepare
 * their content first, because it holds an asset slot selector. Everything is read from the const
 * influence options, and the highlight is decided again at each build.
 */
#include "ui/panels/brush/influence_section.hpp"

#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/node_background.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/panels/brush/asset_slot_selector.hpp"
#include "ui/panels/brush/module_sections.hpp"
#include "ui/partials/labels.hpp"
#include "ui/partials/layout_parts.hpp"
#include "ui/partials/property_rows.hpp"
#include "ui/partials/tool_option_keys.hpp"

namespace ui::panels::brush {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace keys = partials::keys;

namespace {

// The gap is a spacer of zero width and 8 pixels height placed above the text. It belongs to the
// heading itself, so the first group is set off from the top edge just as later groups are from
// the cards before them.
tk::Node group_heading(std::string_view key) {
  return partials::column(0.0f)
      .with_child(partials::fixed_size(partials::spacer(), 0, 8))
      .with_child(partials::secondary_label(i18n::tr(key)))
      .with_grow(true, false);
}

// Keeps the default ahead of the limits, in the order `option_slider` takes them. The three are
// plain floats, so swapped arguments would still compile.
tk::Node slider_row(std::string_view label_key, const tool::Tracked<float>& option, tw::PropertyName key, float default_value,
                    float minimum, float maximum) {
  return partials::option_row(label_key, partials::option_slider(option, key, default_value, minimum, maximum));
}

}  // namespace

// The caller passes an already translated label, which also becomes the card's id. Two cards in
// one list should therefore have different labels.
tk::Node influence_option_card(const core::state::State& state, std::string_view label,
                               const application::tracked::Tracked<bool>& option, tw::PropertyName key, bool default_value,
                               std::optional<tk::Node> content) {
  tk::Node header = partials::row(1.0f)
                        .with_child(partials::body_label(label).with_grow(true, false))
                        .with_child(partials::option_toggle(option, key, default_value))
                        .with_grow(true, false);
  tk::Node column = partials::column(1.0f).with_child(std::move(header)).with_grow(true, false);
  // The content is added without looking at the switch, so its values can be tuned before the
  // option is turned on. A card without content ends after its header.
  if (content) column.children.push_back(std::move(*content));
  tk::Node card = partials::panel(tk::StyleSpec{1, 2, {}}).with_child(std::move(column)).with_id(label).with_grow(true, false);
  // The outline follows the stored value. It is attached as a paint callback on the finished card,
  // so turning the option on adds no child node and leaves the card's content as it was.
  if (*option) {
    const tk::Theme& theme = *state.theme();
    // The accent colour and corner radius are taken from the theme at build time, so a theme
    // change shows once the card is built again.
    card.paint_callbacks.push_back(std::make_unique<tw::NodeBackground>(tk::BoxStyle::outline_only(theme.accent, theme.radius)));
  }
  return card;
}

tk::Node influence_section(const core::state::State& state, const tool::SurfaceInfluenceProvider& in,
                           const tool::AssetSlots* slots) {
  // Captures by reference, which is fine because the helper is used only while this function runs.
  // Leaving out the last argument gives a card with a switch and no tuning rows, as for the
  // polygon and UV island limits.
  const auto card = [&](std::string_view label_key, const tool::Tracked<bool>& option, tw::PropertyName key,
                        bool default_value, std::optional<tk::Node> content = std::nullopt) {
    return influence_option_card(state, i18n::tr(label_key), option, key, default_value, std::move(content));
  };
  // Slot byte 3 must stay paired with the triplanar switch used below. The scale runs from 0.01 to
  // 100 around a default of 1, so it cannot reach zero, while the fade covers 0 to 1.
  tk::Node triplanar = partials::column(1.0f)
                           .with_child(asset_slot_selector(state, slots, 3))
                           .with_child(slider_row("inspector.tool.influence.scale", in.triplanar_scale,
                                                  keys::surface_influence_provider_triplanar_scale, 1.0f, 0.01f, 100.0f))
                           .with_child(slider_row("inspector.tool.influence.fade_softness", in.triplanar_fade,
                                                  keys::surface_influence_provider_triplanar_fade, 0.5f, 0.0f, 1.0f))
                           .with_grow(true, false);
  // Slot byte 2 selects the stencil image. Null `slots` is accepted here and above: the selector
  // then shows its empty face and the card remains.
  tk::Node stencil = partials::column(1.0f).with_child(asset_slot_selector(state, slots, 2)).with_grow(true, false);

  // The order of these calls is the display order, and a heading groups the cards after it only by
  // position. The selection, triplanar and stencil switches default to on, the other five to off.
  // The two threshold sliders share a label but not a default: 0 for front facing, 0.5 for the
  // surface normal.
  tk::Node column =
      partials::column(1.0f)
          .with_child(group_heading("inspector.tool.influence.affect_only"))
          .with_child(card("inspector.tool.influence.selected_triangles", in.use_selection,
                           keys::surface_influence_provider_use_selection, true))
          .with_child(card("inspector.tool.influence.front_facing", in.use_front_facing,
                           keys::surface_influence_provider_use_front_facing, false,
                           slider_row("inspector.tool.influence.threshold", in.front_facing_threshold,
                                      keys::surface_influence_provider_front_facing_threshold, 0.0f, 0.0f, 1.0f)))
          .with_child(group_heading("inspector.tool.influence.same_initial"))
          .with_child(card("inspector.tool.influence.polygon", in.use_initial_polygon,
                           keys::surface_influence_provider_use_initial_polygon, false))
          .with_child(card("inspector.tool.influence.uv_island", in.use_initial_island,
                           keys::surface_influence_provider_use_initial_island, false))
          .with_child(card("inspector.tool.influence.coplanar", in.use_initial_coplanar,
                           keys::surface_influence_provider_use_initial_coplanar, false))
          .with_child(card("inspector.tool.influence.surface_normal", in.use_initial_normal,
                           keys::surface_influence_provider_use_initial_normal, false,
                           slider_row("inspector.tool.influence.threshold", in.initial_normal_threshold,
                                      keys::surface_influence_provider_initial_normal_threshold, 0.5f, 0.0f, 1.0f)))
          .with_child(group_heading("inspector.tool.influence.texture_mask"))
          .with_child(card("inspector.tool.influence.triplanar", in.use_triplanar, keys::surface_influence_provider_use_triplanar,
                           true, std::move(triplanar)))
          .with_child(card("inspector.tool.influence.stencil", in.use_stencil, keys::surface_influence_provider_use_stencil,
                           true, std::move(stencil)))
          .with_grow(true, false);
  // The scroll area takes the children directly, so the column serves as a way to collect them and
  // its own spacing and growth settings are left behind.
  return partials::settings_scroll(std::move(column.children), "influence_inspector");
}

}  // namespace ui::panels::brush
