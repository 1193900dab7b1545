#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "toolkit/core/event_response.hpp"
#include "toolkit/core/message.hpp"
#include "toolkit/core/node.hpp"
#include "toolkit/core/widget.hpp"
#include "toolkit/widget/property/selector.hpp"

namespace toolkit::widget {

/// One entry of a contextual menu: a button sending an application message, a
/// button submitting a response, or a separator line. The label is an owned or a
/// static text (`OptionFace::owned`, `OptionFace::fixed`); copies keep its kind
/// and copy the message and the response.
class ContextMenuEntry {
 public:
  enum class Kind : std::uint8_t { Message = 0, Response = 1, Separator = 2 };

  /// A button labelled `label` that sends `message` to the application.
  static ContextMenuEntry message(OptionFace label, std::unique_ptr<core::Message> message);
  /// A button labelled `label` that submits `response`.
  static ContextMenuEntry response(core::EventResponse response, OptionFace label);
  /// A divider line.
  static ContextMenuEntry separator();

  ContextMenuEntry() = default;
  ContextMenuEntry(const ContextMenuEntry& other);
  ContextMenuEntry& operator=(const ContextMenuEntry& other);
  ContextMenuEntry(ContextMenuEntry&&) noexcept = default;
  ContextMenuEntry& operator=(ContextMenuEntry&&) noexcept = default;

  /// Deep copies of `entries`, in order.
  static std::vector<ContextMenuEntry> clone_list(const std::vector<ContextMenuEntry>& entries);

  Kind kind() const { return kind_; }
  const OptionFace& label() const { return label_; }
  /// The node of the entry: a separator, or a button whose click submits the
  /// entry's message or response followed by the closing of its layer.
  core::Node build() const;

 private:
  Kind kind_ = Kind::Separator;
  OptionFace label_;
  std::unique_ptr<core::Message> message_;
  core::EventResponse response_;
};

/// The root of the layer "contextual": the entries in a column inside a styled box
/// (2, 0) with the default padding. Choosing an entry sends its message or
/// response and closes the popover in the same submission. Main thread.
class ContextualPopover : public core::Widget {
 public:
  ContextualPopover() = default;
  explicit ContextualPopover(std::vector<ContextMenuEntry> entries) : entries(std::move(entries)) {}
  /// A deep copy of the entries.
  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<ContextualPopover>(*this); }
  std::optional<std::vector<core::Node>> build_children(const core::BuildContext& ctx) override;

  std::vector<ContextMenuEntry> entries;
};

/// A small button showing the icon "app::contextual" that submits `on_click`
/// when clicked; no key shortcut. Main thread.
core::Node contextual_button(core::EventResponse on_click);

/// The menu button of a list item: a `contextual_button` whose click opens a new
/// popover layer "contextual" (beside the button, closed by a press outside it)
/// listing `entries`. Main thread.
core::Node open_contextual_popover(std::vector<ContextMenuEntry> entries);

/// Makes the entries of a menu; shared by copies of the button that holds it.
using ContextMenuMaker = std::shared_ptr<const std::function<std::vector<ContextMenuEntry>()>>;

/// As `open_contextual_popover`, but the entries are made by `make` when the
/// button is clicked, each click anew, rather than held by the button: for lists
/// rebuilt every frame with a menu on every row, where building (and copying)
/// each row's whole menu every frame costs more than the rest of the row.
/// Main thread.
core::Node open_contextual_popover_on_click(ContextMenuMaker make);

}  // namespace toolkit::widget
