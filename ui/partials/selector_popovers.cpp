/*
 * Builds popovers that list the document's domains or texture sets and answer a tap with the
 * caller's response. An opening function moves the caller's choice into a root widget and wraps
 * that in a popover layer. When the root builds its children it reads the current state, makes one
 * button per entry and puts them in a scrolling box of fixed size. Each button already holds its
 * finished response, with a request to close the layer added at the end.
 */
#include "ui/partials/selector_popovers.hpp"

#include <string>

#include "toolkit/core/layer.hpp"
#include "toolkit/core/layout.hpp"
#include "toolkit/widget/container/scroll.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/separator.hpp"
#include "toolkit/widget/element/styled_box.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/popover_layer.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/partials/labels.hpp"
#include "ui/partials/layout_parts.hpp"
#include "ui/partials/state_access.hpp"

namespace ui::partials {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
using core::model::CanvasFormat;

namespace {

constexpr int kListWidth = 300;
constexpr int kListHeight = 400;

// The selector popovers' lists as one node, or no children at all.
std::optional<std::vector<tk::Node>> one_list(std::vector<tk::Node> rows) {
  // Without rows the popover gets no child at all, rather than an empty box of 300 by 400 pixels.
  std::vector<tk::Node> out;
  if (!rows.empty()) out.push_back(build_selector_list(std::move(rows)));
  return out;
}

}  // namespace

// Wrapping an empty function still gives a non-null pointer, which is why the roots test both the
// pointer and the function inside before calling it.
IndexChoice index_choice(std::function<tk::EventResponse(std::uint64_t)> f) {
  return std::make_shared<const std::function<tk::EventResponse(std::uint64_t)>>(std::move(f));
}

PlainChoice plain_choice(std::function<tk::EventResponse()> f) {
  return std::make_shared<const std::function<tk::EventResponse()>>(std::move(f));
}

tk::Node build_selector_list(std::vector<tk::Node> rows) {
  tk::Node list = column(1.0f).with_grow(true, false);
  list.children = std::move(rows);
  tk::Node scroll = tk::Node::of<tw::ScrollContainer>(std::uint8_t{1}).with_grow(true, true).with_child(std::move(list));
  // The size does not depend on the number of rows; a longer list scrolls inside the box.
  return fixed_size(tk::Node::of<tw::StyledBox>(tk::StyleSpec{2, 0, {}}).with_child(std::move(scroll)), kListWidth,
                    kListHeight);
}

tk::Node selector_option(tk::Node content, tk::EventResponse response) {
  // The close request goes after any layer requests the choice made itself, so theirs keep their
  // place ahead of it.
  response.layer_requests.push_back(tk::LayerRequest::close());
  tw::Button button;
  button.style = tk::StyleSpec{0, 0, {}};
  button.on_click = std::move(response);
  return tk::Node::of<tw::Button>(std::move(button)).with_child(std::move(content)).with_grow(true, false);
}

tk::Node name_over_detail(std::string_view name, std::string_view detail) {
  return column(0.5f)
      .with_child(body_label(name).with_grow(true, false))
      .with_child(secondary_label(detail).with_grow(true, false))
      .with_grow(true, false);
}

// Byte colour shares the final return with any value outside the enumeration. Leaving out a
// `default` lets compilers warn when a new format is not handled here.
std::string domain_format_text(CanvasFormat format) {
  switch (format) {
    case CanvasFormat::FloatColor: return i18n::tr("export.selector.format.float_color");
    case CanvasFormat::ByteChannel: return i18n::tr("export.selector.format.byte_channel");
    case CanvasFormat::FloatChannel: return i18n::tr("export.selector.format.float_channel");
    case CanvasFormat::ByteColor: break;
  }
  return i18n::tr("export.selector.format.byte_color");
}

std::optional<std::vector<tk::Node>> DomainSelectorRoot::build_children(const tk::BuildContext& ctx) {
  const core::state::State* state = find_state(ctx.state);
  // Without a state or a usable choice there is nothing to list, so the popover stays empty;
  // `clear` is optional and is tested separately.
  if (!state || !select || !*select) return std::vector<tk::Node>{};
  const auto& domains = state->model.domains;
  std::vector<tk::Node> rows;
  // The clear row counts as a row, so with a `clear` choice the list appears even when there are
  // no domains.
  if (clear && *clear) {
    rows.push_back(selector_option(body_label(i18n::tr("export.selector.clear")).with_grow(true, false), (*clear)()));
    rows.push_back(tw::node::separator());
  }
  for (std::uint64_t d = 0; d < domains.count(); ++d) {
    const core::model::Domain& domain = *domains.domain(d);
    // `select` runs here for every domain at each build, not at the tap, so it should only
    // describe a response and change nothing itself. The index passed is the domain's position at
    // the time of the build.
    rows.push_back(selector_option(name_over_detail(domain.name.view(), domain_format_text(domain.format)),
                                   (*select)(d)));
  }
  return one_list(std::move(rows));
}

std::optional<std::vector<tk::Node>> TextureSetSelectorRoot::build_children(const tk::BuildContext& ctx) {
  const core::state::State* state = find_state(ctx.state);
  if (!state || !select || !*select) return std::vector<tk::Node>{};
  std::vector<tk::Node> rows;
  const auto& sets = state->model.texture_sets;
  for (std::uint64_t i = 0; i < sets.size(); ++i) {
    const auto& set = sets[i];
    // A set of 1024 by 512 with three layers reads "1024x512 - 3 layers". This text is put
    // together here and is not translated.
    const std::string detail = std::to_string(set.reference_resolution.x) + "x" +
                               std::to_string(set.reference_resolution.y) + " - " +
                               std::to_string(set.layers.size()) + " layers";
    // As with the domains, the choice is called once per set while the list is built, and the
    // button keeps the response.
    rows.push_back(selector_option(name_over_detail(set.name, detail), (*select)(i)));
  }
  return one_list(std::move(rows));
}

// The layer takes ownership of the root widget, and with it of the choices the root holds.
tk::EventResponse open_selector_popover(std::string name, std::unique_ptr<tk::Widget> root) {
  return tk::EventResponse::open_layer(std::make_unique<tk::Layer>(tw::popover_layer(std::move(name), std::move(root))));
}

// A null `clear` leaves out the clearing row and its separator.
tk::EventResponse open_domain_selector_popover(IndexChoice select, PlainChoice clear) {
  return open_selector_popover("domain_selector",
                               std::make_unique<DomainSelectorRoot>(std::move(select), std::move(clear)));
}

tk::EventResponse open_texture_set_selector(IndexChoice select) {
  return open_selector_popover("texture_set_selector", std::make_unique<TextureSetSelectorRoot>(std::move(select)));
}

}  // namespace ui::partials
