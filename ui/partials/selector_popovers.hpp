#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/domain.hpp"
#include "toolkit/core/event_response.hpp"
#include "toolkit/core/node.hpp"
#include "toolkit/core/widget.hpp"

// The popover lists that pick one item of the document: the shared frame
// every such list sits in, and the two lists several panels open, the domain
// selector (export channel panels, layer inspector) and the texture set
// selector (export profile editor, surfaces tab). Each popover's root holds
// only its callbacks and rebuilds its rows from the core state every frame,
// so it always lists the current document; choosing a row submits that
// row's response and closes the popover. A root that finds no core state, or
// nothing to list, shows nothing and posts nothing. Main thread.
namespace ui::partials {

/// The response of choosing the item at an index (a domain index: 0 the
/// mask, k >= 1 custom domain k - 1; or a texture set index). Called once
/// per row and frame while the list is built; shared between copies.
using IndexChoice = std::shared_ptr<const std::function<toolkit::core::EventResponse(std::uint64_t)>>;
/// The response of a choice without an index (the domain selector's "Clear").
using PlainChoice = std::shared_ptr<const std::function<toolkit::core::EventResponse()>>;

/// Wraps a callable as an `IndexChoice`.
IndexChoice index_choice(std::function<toolkit::core::EventResponse(std::uint64_t)> f);
/// Wraps a callable as a `PlainChoice`.
PlainChoice plain_choice(std::function<toolkit::core::EventResponse()> f);

/// The content of a selector popover: `rows` in a column (gap one spacing
/// unit) scrolling vertically inside a box of style (2, 0) whose minimum and
/// preferred size are 300 x 400 pixels, so more rows scroll and the popover
/// never grows taller.
toolkit::core::Node build_selector_list(std::vector<toolkit::core::Node> rows);

/// An option row: a flat button (style (0, 0)) growing horizontally whose
/// only child is `content`; its click submits `response` with one request
/// closing the popover it is in.
toolkit::core::Node selector_option(toolkit::core::Node content, toolkit::core::EventResponse response);

/// An item name over a secondary detail line, a column (gap half a unit),
/// both labels growing horizontally.
toolkit::core::Node name_over_detail(std::string_view name, std::string_view detail);

/// The translated name of a domain format: "Color (8 bits)", "Color (32
/// bits)", "Channel (8 bits)", "Channel (32 bits)" (the key for a value out
/// of the enumeration is that of "Color (8 bits)").
std::string domain_format_text(core::model::CanvasFormat format);

/// The root of the popover "domain_selector": with a clear choice, "Clear"
/// and a separator first; then one row per domain of the document in domain
/// index order (the mask first), its name over its format. No domain rows:
/// nothing at all.
class DomainSelectorRoot final : public toolkit::core::Widget {
 public:
  DomainSelectorRoot(IndexChoice select, PlainChoice clear) : select(std::move(select)), clear(std::move(clear)) {}
  std::unique_ptr<toolkit::core::Widget> clone_box() const override {
    return std::make_unique<DomainSelectorRoot>(*this);
  }
  std::optional<std::vector<toolkit::core::Node>> build_children(const toolkit::core::BuildContext& ctx) override;

  IndexChoice select;
  PlainChoice clear;  ///< null: no "Clear" row
};

/// The root of the popover "texture_set_selector": one row per texture set,
/// its name over "<width>x<height> - <n> layers" (fixed words). No sets:
/// nothing.
class TextureSetSelectorRoot final : public toolkit::core::Widget {
 public:
  explicit TextureSetSelectorRoot(IndexChoice select) : select(std::move(select)) {}
  std::unique_ptr<toolkit::core::Widget> clone_box() const override {
    return std::make_unique<TextureSetSelectorRoot>(*this);
  }
  std::optional<std::vector<toolkit::core::Node>> build_children(const toolkit::core::BuildContext& ctx) override;

  IndexChoice select;
};

/// A response opening a selector popover named `name` with `root`, beside
/// the element that submits it (the popover settings, no backdrop).
toolkit::core::EventResponse open_selector_popover(std::string name, std::unique_ptr<toolkit::core::Widget> root);

/// Opens the domain selector: choosing domain d submits `select(d)`; with
/// `clear`, a "Clear" row submits `clear()`.
toolkit::core::EventResponse open_domain_selector_popover(IndexChoice select, PlainChoice clear = nullptr);

/// Opens the texture set selector: choosing set s submits `select(s)`.
toolkit::core::EventResponse open_texture_set_selector(IndexChoice select);

}  // namespace ui::partials
