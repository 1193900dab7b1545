/*
 * Wraps the general placeholder substitution for texts with a single value, looking the
 * translation up anew on each call.
 */
#include "ui/panels/scene/scene_texts.hpp"

#include "application/i18n/translation.hpp"
#include "ui/i18n/translation.hpp"

namespace ui::panels::scene {

std::string filled(std::string_view key, std::string_view name, std::string_view value) {
  const application::i18n::Placeholder values[] = {{name, value}};
  return application::i18n::substitute_placeholders(i18n::tr(key), values);
}

}  // namespace ui::panels::scene
