/*
 * Builds the inspector box of one paint domain from the core state and ties each control to an
 * editor action for that domain. domain_entries picks the domain, then puts together the header
 * and the rows that apply to it, using the helpers above it. The callbacks capture the index d and
 * not the domain, so they hold no reference into the state. Nothing here edits the domain: a
 * change leaves only as a posted action, and the new value shows once the entry is built again
 * from the changed state.
 */
#include "ui/panels/scene/domain_entries.hpp"

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "application/tracked/change_stamp.hpp"
#include "core/model/domain.hpp"
#include "core/state/editor/editor_action.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/element/contextual_popover.hpp"
#include "toolkit/widget/element/styled_box.hpp"
#include "toolkit/widget/property/enum_selector.hpp"
#include "toolkit/widget/property/string_input_modal.hpp"
#include "toolkit/widget/property/switch.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/panels/scene/scene_texts.hpp"
#include "ui/partials/display_names.hpp"
#include "ui/partials/labels.hpp"
#include "ui/partials/selector_popovers.hpp"

namespace ui::panels::scene {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace model = core::model;
namespace editor = core::state::editor;
using model::CanvasFormat;
using model::DomainUsage;
using tw::ContextMenuEntry;
using tw::OptionFace;

namespace {

// The switch's record takes its name as a function, so this one is handed over uncalled.
std::string_view dithering_key() { return "bool"; }

tk::EventResponse post(editor::EditorAction a) { return tk::EventResponse::message(editor::box_editor_action(std::move(a))); }

// d counts the mask as 0 and goes into the actions unchanged, so the first custom domain sends 1
// although it is custom[0].
std::vector<ContextMenuEntry> domain_menu(const model::Domain& domain, std::size_t d) {
  std::vector<ContextMenuEntry> menu;
  // The new name is not known until the modal hands its text back, so this action is made inside
  // the callback; the entries below can box theirs at once.
  menu.push_back(ContextMenuEntry::response(
      tw::open_string_input_modal(i18n::tr("inspector.scene.domain.rename_modal"), domain.name.view(),
                                  tw::value_callback<tw::TextRecord>([d](const tw::TextRecord& r) {
                                    return editor::box_editor_action(editor::RenameDomain{d, r.text});
                                  })),
      OptionFace::owned(i18n::tr("inspector.scene.domain.rename"))));
  // A usage without a name offers no renaming to it.
  const std::string_view usage = model::domain_usage_display_name(domain.usage);
  if (!usage.empty())
    menu.push_back(
        ContextMenuEntry::message(OptionFace::owned(filled("inspector.scene.domain.rename_to", "name", usage)),
                                  editor::box_editor_action(editor::RenameDomain{d, std::string(usage)})));
  menu.push_back(ContextMenuEntry::separator());
  menu.push_back(ContextMenuEntry::message(OptionFace::owned(i18n::tr("inspector.scene.domain.delete")),
                                           editor::box_editor_action(editor::RemoveDomain{d})));
  return menu;
}

// On a pick the binding passes the new value to make and posts the action it returns. Callers have
// to name T themselves, because it cannot be deduced from a lambda given for a std::function
// parameter.
template <class T>
tk::Node enum_selector(std::vector<tw::SelectorOption<T>> options, T current, std::function<editor::EditorAction(T)> make,
                       T fallback) {
  tw::EnumSelector<T> selector;
  selector.options = std::move(options);
  // make is moved into the callback, which runs long after this function has returned.
  selector.binding =
      tw::SelectorBinding<T>::callback([make = std::move(make)](const T& v) { return post(make(v)); }, current);
  selector.fallback = fallback;
  return tk::Node::of<tw::EnumSelector<T>>(std::move(selector));
}

tk::Node format_selector(const model::Domain& domain, std::size_t d) {
  std::vector<tw::SelectorOption<CanvasFormat>> options;
  // Each option carries its own format value, so the order here settles the order of the options
  // and not what SetDomainFormat receives.
  for (const CanvasFormat f : {CanvasFormat::ByteColor, CanvasFormat::FloatColor, CanvasFormat::ByteChannel,
                               CanvasFormat::FloatChannel})
    options.push_back(tw::SelectorOption<CanvasFormat>::text(partials::domain_format_text(f), f));
  return enum_selector<CanvasFormat>(
      std::move(options), domain.format,
      [d](CanvasFormat f) -> editor::EditorAction { return editor::SetDomainFormat{d, f}; }, CanvasFormat::ByteColor);
}

tk::Node usage_selector(const model::Domain& domain, std::size_t d) {
  std::vector<tw::SelectorOption<DomainUsage>> options;
  // A layer mask is the mask domain's alone: a custom domain is never offered it.
  for (std::size_t u = 1; u < model::kDomainUsages.size(); ++u)
    options.push_back(tw::SelectorOption<DomainUsage>::fixed(model::kDomainUsages[u].shown, static_cast<DomainUsage>(u)));
  return enum_selector<DomainUsage>(
      std::move(options), domain.usage,
      [d](DomainUsage u) -> editor::EditorAction { return editor::SetDomainUsage{d, u}; }, DomainUsage::Color);
}

tk::Node dithering_switch(const model::Domain& domain, std::size_t d) {
  tw::Switch toggle;
  // Default and value are both the domain's present setting, so the default here is not a fixed
  // factory value.
  toggle.record.default_value = tw::ValueBound<bool>::constant(domain.stochastic_dithering);
  toggle.record.name = dithering_key;
  // Drawn anew at each build, so the key does not identify the domain; the index captured by the
  // callback does.
  toggle.record.key = application::tracked::ChangeStamp::next();
  toggle.record.value = domain.stochastic_dithering;
  // The action carries the committed value and not a request to flip, so it does not depend on
  // what the state holds when it is handled.
  toggle.callbacks.on_commit = tw::value_callback<tw::PropertyBinding<bool>>(
      [d](const tw::PropertyBinding<bool>& r) {
        return editor::box_editor_action(editor::SetDomainStochasticDithering{d, r.value});
      });
  return tk::Node::of<tw::Switch>(std::move(toggle)).with_id("domain_dithering");
}

// A format added later counts as not 8-bit until it is listed here, and its domains get no
// dithering row.
bool is_8_bit(CanvasFormat format) { return format == CanvasFormat::ByteColor || format == CanvasFormat::ByteChannel; }

}  // namespace

std::optional<tk::Node> domain_entries(const core::state::State& state, std::size_t d) {
  const model::DomainContainer& domains = state.model.domains;
  // The mask takes index 0, so d may equal custom.size(): with two custom domains, 2 is custom[1]
  // and 3 gives no entry. This has to come before the indexing below.
  if (d > domains.custom.size()) return std::nullopt;
  // The mask is split off first because d - 1 would wrap round to the largest size_t at 0.
  const model::Domain& domain = d == 0 ? domains.mask : domains.custom[d - 1];

  tk::Node header = tk::Node::create(0)
                        .with_grow(true, false)
                        .with_child(partials::body_label(partials::first_line(domain.name.view())).with_grow(true, true));
  // The menu has to be added before the header is moved into the column.
  if (d >= 1) header.children.push_back(tw::open_contextual_popover(domain_menu(domain, d)).with_id("domain_menu"));
  tk::Node column = tw::node::flex().with_grow(true, false).with_child(std::move(header));
  // The mask gets no format or usage row, but the dithering test further down applies to it too.
  if (d >= 1) {
    column.children.push_back(tw::labelled_row(i18n::tr("inspector.scene.domain.format_label"), format_selector(domain, d)));
    column.children.push_back(tw::labelled_row(i18n::tr("inspector.scene.domain.usage_label"), usage_selector(domain, d)));
  }
  if (is_8_bit(domain.format))
    column.children.push_back(
        tw::labelled_row(i18n::tr("inspector.scene.domain.stochastic_dithering"), dithering_switch(domain, d)));
  // The id follows the position, the mask being "domain_entry_0", so a domain that moves in the
  // list changes its id.
  return tk::Node::of<tw::StyledBox>(tk::StyleSpec{1, 1, {}})
      .with_id("domain_entry_" + std::to_string(d))
      .with_grow(true, false)
      .with_child(std::move(column));
}

}  // namespace ui::panels::scene
