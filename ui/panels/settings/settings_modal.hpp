#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/state/settings/settings.hpp"
#include "core/state/state.hpp"
#include "toolkit/core/event_response.hpp"
#include "toolkit/core/message.hpp"
#include "toolkit/core/widget.hpp"
#include "toolkit/widget/property/selector.hpp"
#include "ui/panels/settings/settings_page.hpp"

// The settings modal: the window over the whole interface in which the user
// edits the settings, the list of the seven pages on the left and the chosen
// page on the right, 600 x 400 logical pixels. The chosen page is the
// modal's only state: kept while the modal is open, set anew by whoever
// opens it. Main thread.
namespace ui::panels::settings {

/// The page list's choice, sent to the modal's root node.
class SettingsPageSelected final : public toolkit::core::Message {
 public:
  explicit SettingsPageSelected(std::uint64_t page) : page(page) {}
  std::unique_ptr<toolkit::core::Message> clone_box() const override {
    return std::make_unique<SettingsPageSelected>(*this);
  }
  std::uint64_t page = 0;
};

/// The root of the layer "settings_modal". Holds one more reference to the
/// live settings for as long as it exists and borrows them for reading only
/// while it builds its tree.
class SettingsModalRoot final : public toolkit::core::Widget {
 public:
  /// What a rebuilt root takes over from its predecessor.
  struct State final : toolkit::core::WidgetState {
    std::uint64_t page = 0;
  };

  SettingsModalRoot(core::state::settings::SharedSettings settings, std::uint64_t page)
      : settings(std::move(settings)), page(page) {}
  std::unique_ptr<toolkit::core::Widget> clone_box() const override {
    return std::make_unique<SettingsModalRoot>(*this);
  }
  /// A `SettingsPageSelected` makes its page the current one.
  void on_message(const toolkit::core::Message& m) override;
  std::shared_ptr<toolkit::core::WidgetState> state() const override;
  void reuse_state(toolkit::core::Widget& previous) override;
  /// The page list, a vertical separator and the current page (none for an
  /// index of 7 or more) in a box (1, 0) of 600 x 400; nothing while the
  /// settings are borrowed for writing.
  std::optional<std::vector<toolkit::core::Node>> build_children(const toolkit::core::BuildContext& ctx) override;

  core::state::settings::SharedSettings settings;
  std::uint64_t page = 0;
};

/// The page list's entry of page `index`: an option valued `index` whose
/// label is the page's name between two empty elements.
toolkit::widget::SelectorOption<std::uint64_t> settings_page_option(std::uint64_t index, const SettingsPage& page);

/// The response that opens the settings modal at `page` (0 System, 1 Theme,
/// 2 Navigation, 3 Interface, 4 Performance, 5 Tools, 6 Keymap): the layer
/// "settings_modal", centred over a dimmed backdrop. Main thread.
toolkit::core::EventResponse open_settings_modal(const core::state::State& state, std::uint64_t page);

}  // namespace ui::panels::settings
