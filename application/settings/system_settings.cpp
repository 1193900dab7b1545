#include "application/settings/system_settings.hpp"

namespace application::settings {

using tracked::Tracked;

SystemSettings SystemSettings::make_default() {
  // Braced initialisation evaluates in order, which fixes the stamp order.
  return SystemSettings{
      Tracked<Language>(Language::System),
      Tracked<LayoutHandedness>(LayoutHandedness::Right),
      Tracked<TabletApi>(TabletApi::WindowsInk),
  };
}

}  // namespace application::settings
