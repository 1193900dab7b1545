#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/state/settings/settings.hpp"
#include "toolkit/core/node.hpp"
#include "toolkit/core/theme.hpp"

// The pages of the settings modal. Each page is a view of one group of the
// live settings record (not a copy), made anew for every build, so every
// control carries the current stamp of the value it edits; the pages change
// nothing themselves (their controls post property changes and key binding
// edits). Main thread.
namespace ui::panels::settings {

/// One settings page as the modal uses it.
class SettingsPage {
 public:
  virtual ~SettingsPage() = default;
  /// The page title, translated in the current language (the key itself
  /// when no table has it).
  virtual std::string name() const = 0;
  /// The page's tree for this frame, drawn with `theme`.
  virtual toolkit::core::Node build(const toolkit::core::Theme& theme) const = 0;
};

/// The number of pages: System, Theme, Navigation, Interface, Performance,
/// Tools, Keymap, in this order (the index is the page number).
inline constexpr std::size_t kSettingsPageCount = 7;

/// The seven pages over `settings`, which they borrow: they must not
/// outlive the caller's borrow of the record.
std::vector<std::unique_ptr<SettingsPage>> make_settings_pages(const core::state::settings::Settings& settings);

}  // namespace ui::panels::settings
