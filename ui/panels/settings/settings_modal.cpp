/*
 * Builds the settings window and keeps track of the chosen page. Opening it wraps a root, which
 * holds the shared settings and a start page, in a centred modal layer. A build borrows the
 * settings, makes the pages over that borrow and lays out the list, a separator and the chosen
 * page. A pick in the list returns to the root's own address as a SettingsPageSelected message;
 * on_message stores its index for a later build to read.
 */
#include "ui/panels/settings/settings_modal.hpp"

#include <utility>

#include "application/views/modal.hpp"
#include "toolkit/core/layer.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/separator.hpp"
#include "toolkit/widget/element/styled_box.hpp"
#include "ui/partials/layout_parts.hpp"

namespace ui::panels::settings {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;

void SettingsModalRoot::on_message(const tk::Message& m) {
  if (const auto* selected = tk::message_cast<SettingsPageSelected>(m)) page = selected->page;
}

std::shared_ptr<tk::WidgetState> SettingsModalRoot::state() const {
  auto s = std::make_shared<State>();
  s->page = page;
  return s;
}

void SettingsModalRoot::reuse_state(tk::Widget& previous) {
  const auto s = previous.state();
  // The predecessor's page replaces the one given to the constructor, so a rebuild does not jump
  // back to the start page. A missing state or one of another type casts to null and leaves the
  // page as constructed.
  if (const auto* old = dynamic_cast<const State*>(s.get())) page = old->page;
}

tw::SelectorOption<std::uint64_t> settings_page_option(std::uint64_t index, const SettingsPage& page) {
  tk::Node label = tk::Node::create(0)
                       .with_child(tk::Node::of<tk::EmptyWidget>())
                       .with_child(tk::Node::of<tw::Label>(tw::Label::create(page.name())))
                       .with_child(tk::Node::of<tk::EmptyWidget>());
  return tw::SelectorOption<std::uint64_t>::custom(std::move(label), index);
}

std::optional<std::vector<tk::Node>> SettingsModalRoot::build_children(const tk::BuildContext& ctx) {
  if (!settings) return std::vector<tk::Node>{};
  // Read only while this tree is built; a change posted by a page is applied
  // later, from the message queue, under the handler's own borrow.
  auto read = settings->try_borrow();
  if (!read) return std::nullopt;
  // The pages refer into the borrowed record, so they are declared after the borrow and are
  // destroyed before it ends.
  const std::vector<std::unique_ptr<SettingsPage>> pages = make_settings_pages(**read);

  tw::Selector<std::uint64_t> list;
  for (std::uint64_t i = 0; i < pages.size(); ++i) list.options.push_back(settings_page_option(i, *pages[i]));
  // The address is captured by value because the callback runs after this build has returned.
  const tk::NodeAddress self = ctx.address;
  list.binding = tw::SelectorBinding<std::uint64_t>::callback(
      [self](const std::uint64_t& v) {
        return tk::EventResponse::node_message(self, std::make_unique<SettingsPageSelected>(v));
      },
      page);
  list.look.container = 1;
  list.look.highlight = tk::StyleSpec{4, 1, {}};
  list.look.frame.reset();
  list.look.label_alignment = 0;
  list.look.close_on_choose = false;

  tw::Separator line;
  line.direction = 1;
  line.length = tk::LengthSpec{0, 256};
  line.thickness = tk::LengthSpec{256, 0};

  tk::Node content = tk::Node::create(0)
                         .with_child(tk::Node::of<tw::Selector<std::uint64_t>>(std::move(list)).with_id("settings_page_list"))
                         .with_child(tk::Node::of<tw::Separator>(std::move(line)).with_grow(false, true));
  // The index is not clamped: with seven pages, an index of 7 leaves the list and the separator
  // with no page beside them.
  if (page < pages.size()) {
    const std::shared_ptr<const tk::Theme> theme = ctx.state ? ctx.state->theme() : nullptr;
    const tk::Theme fallback = tk::Theme::dark();
    content.children.push_back(tk::Node::create(1)
                                  .with_grow(true, true)
                                  .with_child(pages[page]->build(theme ? *theme : fallback).with_grow(true, true))
                                  .with_id("settings_page"));
  }
  tk::Node box = tk::Node::of<tw::StyledBox>(tk::StyleSpec{1, 0, {}}).with_child(std::move(content).with_grow(true, true));
  std::vector<tk::Node> out;
  out.push_back(partials::fixed_size(std::move(box), 600, 400).with_id("settings_modal_box"));
  return out;
}

tk::EventResponse open_settings_modal(const core::state::State& state, std::uint64_t page) {
  return tk::EventResponse::open_layer(std::make_unique<tk::Layer>(application::views::centred_modal(
      "settings_modal", std::make_unique<SettingsModalRoot>(state.settings.settings, page))));
}

}  // namespace ui::panels::settings
