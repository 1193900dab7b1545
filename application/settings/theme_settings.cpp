#include "application/settings/theme_settings.hpp"

namespace application::settings {

using tracked::Tracked;

ThemeSettings ThemeSettings::make_default() {
  // Braced initialisation evaluates in order, which fixes the stamp order.
  return ThemeSettings{
      Tracked<ThemeVariant>(ThemeVariant::Dark),
      Tracked<ThemeSpacing>(ThemeSpacing::Default),
  };
}

}  // namespace application::settings
