#pragma once

#include <memory>

#include "core/state/settings/settings.hpp"
#include "ui/panels/settings/settings_page.hpp"

// The makers of the seven pages, each over one group of the live record
// (borrowed for as long as the page lives). Included by this module's
// sources only.
namespace ui::panels::settings::pages {

std::unique_ptr<SettingsPage> system_page(const application::settings::SystemSettings& section);
std::unique_ptr<SettingsPage> theme_page(const application::settings::ThemeSettings& section);
std::unique_ptr<SettingsPage> navigation_page(const application::tracked::CameraControlSettings& section);
std::unique_ptr<SettingsPage> interface_page(const core::state::settings::TovlinInterfaceSettings& group);
std::unique_ptr<SettingsPage> performance_page(const core::state::settings::TovlinPerformanceSettings& group);
std::unique_ptr<SettingsPage> tool_page(const core::state::settings::TovlinToolSettings& group);
std::unique_ptr<SettingsPage> keymap_page(const application::settings::Keymap& keymap);

}  // namespace ui::panels::settings::pages
