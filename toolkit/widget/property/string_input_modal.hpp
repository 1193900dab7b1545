#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/core/widget.hpp"
#include "toolkit/widget/property/property_binding.hpp"

namespace toolkit::widget {

/// Asks the user for one line of text: a title, a text field holding the text and
/// Cancel and Confirm buttons, in a layer of its own ("string_input_modal"). The
/// field reports every change to the modal as a `PropertyChange` for the record's
/// key (a fresh change stamp per modal, so a late message of another modal never
/// lands here). Confirm (or Return) hands the record with the current text to
/// `on_commit`, posts its message to the application and closes the layer; Cancel
/// (or Escape) only closes it. Without `on_commit` Confirm does nothing and Return
/// is not bound. Main thread; the root of its layer.
class StringInputModal : public core::Widget {
 public:
  /// What the modal hands to a successor: its record.
  struct State final : core::WidgetState {
    TextRecord record;
  };

  /// A copy; the callbacks are shared.
  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<StringInputModal>(*this); }
  /// A `PropertyChange` for the record's key holding a string replaces the text.
  void on_message(const core::Message& m) override;
  /// Answers a `ConfirmRequest` with `on_commit`'s message for the record as it is
  /// now and a request closing the modal's layer; anything else gets an empty
  /// response (the frame delivers each node message to `on_message` as well).
  core::EventResponse handle_message(const core::Message& m) override;
  std::shared_ptr<core::WidgetState> state() const override;
  /// Takes over a previous modal's record, so the typed text survives a rebuild.
  void reuse_state(core::Widget& previous) override;
  /// The title, the field ("textfield") and the buttons ("cancel_button",
  /// "confirm_button") in a panel at least 300 pixels wide.
  std::optional<std::vector<core::Node>> build_children(const core::BuildContext& ctx) override;

  MessageTarget target;  ///< none: the commit goes to the application
  ValueCallbacks<TextRecord> callbacks;
  std::string title;
  TextRecord record;
};

/// A response with one request opening the layer "string_input_modal" (the
/// popover settings, without animation) whose root is a modal titled `title`
/// over `initial` (also kept as the record's first companion text), with a fresh
/// change stamp as its key, confirming through `submit` (may be null).
core::EventResponse open_string_input_modal(std::string_view title, std::string_view initial,
                                            ValueCallback<TextRecord> submit);

}  // namespace toolkit::widget
