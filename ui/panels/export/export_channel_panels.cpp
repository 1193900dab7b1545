/*
 * Turns one export texture's channel policy into a list of slot panels and wires their buttons to
 * actions. export_channel_panels gets the slot count from shown_slots and calls channel_panel once
 * per slot, in order. Nothing here changes the state: each button carries the texture and slot
 * indices, and a choice in the domain popover comes back as a posted SetExportChannel.
 */
#include "ui/panels/export/export_channel_panels.hpp"

#include <string>

#include "application/i18n/translation.hpp"
#include "toolkit/core/layout.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/styled_box.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/panels/export/export_selectors.hpp"
#include "ui/partials/labels.hpp"
#include "ui/partials/layout_parts.hpp"
#include "ui/partials/selector_popovers.hpp"

namespace ui::panels::export_ {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;
using core::model::ChannelPolicty;

namespace {

// The RGBA case shares the final return, so a value outside the enum also yields 4. The result
// must not exceed the four entries of SlotColours, which export_channel_panels indexes up to this
// count.
std::size_t shown_slots(ChannelPolicty policy) {
  switch (policy) {
    case ChannelPolicty::SingleChannel: return 1;
    case ChannelPolicty::RGBChannels: return 3;
    case ChannelPolicty::RGBAChannels: break;
  }
  return 4;
}

std::string with_name(std::string_view key, std::string_view name) {
  const application::i18n::Placeholder values[] = {{"name", name}};
  return application::i18n::substitute_placeholders(i18n::tr(key), values);
}

// The views point at string literals, so they stay valid after the call.
std::string_view channel_letter(std::uint64_t channel) {
  switch (channel) {
    case 0: return "R";
    case 1: return "G";
    case 2: return "B";
    case 3: return "A";
    default: break;
  }
  return "?";
}

// `s` selects the channel slot, while `t` goes just into the node id and the click responses: t =
// 2 and s = 1 give "channel_panel_2_1".
tk::Node channel_panel(const core::model::ExportTexture& texture, std::uint64_t t, std::uint64_t s,
                       const core::state::State& state, std::uint32_t colour) {
  const auto& channel = texture.channels[s];
  std::string domain_text = i18n::tr("export.texture.domain_none");
  tk::Node channel_control;
  if (channel) {
    // A source can name a domain that is not found; the null result is then shown as "Invalid",
    // and both buttons are still built so that another source can be chosen.
    const core::model::Domain* domain = state.model.domains.domain(channel->source_domain);
    domain_text = with_name("export.texture.domain_with_name", domain ? domain->name.view() : "Invalid");
    tw::Button button;
    button.style = tk::StyleSpec{0, 2, {}};
    button.on_click = open_channel_selector(t, s, channel->source_domain);
    channel_control =
        tk::Node::of<tw::Button>(std::move(button))
            .with_child(partials::secondary_label(with_name("export.texture.channel_with_name",
                                                            channel_letter(channel->source_channel))));
  } else {
    // An empty slot has no source domain to pick a channel from, so this is a plain label; the
    // domain button below fills the slot first.
    channel_control = partials::secondary_label(i18n::tr("export.texture.channel_none"));
  }
  tk::Node controls = partials::row(1.0f)
                          .with_child(tw::Button::with_label(domain_text, open_domain_selector(t, s)))
                          .with_child(std::move(channel_control).with_grow(true, false))
                          .with_grow(true, false);
  tk::Node content = partials::row(1.0f).with_child(channel_bar(colour)).with_child(std::move(controls)).with_grow(true, false);
  return tk::Node::of<tw::StyledBox>(tk::StyleSpec{1, 2, {}})
      .with_child(std::move(content))
      .with_id("channel_panel_" + std::to_string(t) + "_" + std::to_string(s))
      .with_grow(true, false);
}

}  // namespace

SlotColours export_slot_colours() { return {channel_colour(0), channel_colour(1), channel_colour(2), channel_colour(3)}; }

std::vector<tk::Node> export_channel_panels(const core::model::ExportTexture& texture, std::uint64_t index,
                                            const core::state::State& state, const SlotColours& colours) {
  std::vector<tk::Node> out;
  const std::size_t n = shown_slots(texture.channel_policy.get());
  for (std::size_t s = 0; s < n; ++s) out.push_back(channel_panel(texture, index, s, state, colours[s]));
  return out;
}

tk::EventResponse open_domain_selector(std::uint64_t export_texture, std::uint64_t slot) {
  // The choices run after this function has returned, so they capture both indices by value.
  // Choosing domain 5 posts ExportChannel{5, 0}, replacing the slot's earlier channel as well as
  // its domain.
  auto select = partials::index_choice([export_texture, slot](std::uint64_t d) {
    return tk::EventResponse::message(editor::box_editor_action(
        editor::SetExportChannel{export_texture, slot, core::model::ExportChannel{d, 0}}));
  });
  auto clear = partials::plain_choice([export_texture, slot] {
    return tk::EventResponse::message(
        editor::box_editor_action(editor::SetExportChannel{export_texture, slot, std::nullopt}));
  });
  return partials::open_domain_selector_popover(std::move(select), std::move(clear));
}

}  // namespace ui::panels::export_
