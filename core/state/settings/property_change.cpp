#include "core/state/settings/property_change.hpp"

#include "core/state/settings/settings_fields.hpp"
#include "core/state/settings/settings_store.hpp"
#include "toolkit/widget/property/property_change.hpp"

namespace core::state::settings {

bool apply_settings_change(Settings& settings, const toolkit::widget::PropertyChange& change) {
  if (!change.value) return false;
  bool changed = false;
  fields::for_each_group(settings, [&](std::string_view, auto& group) {
    fields::for_each_field(group, [&](std::string_view, auto& field, fields::Names names) {
      using T = std::remove_cvref_t<decltype(field.get())>;
      if (field.stamp() != change.key) return;
      if constexpr (std::is_enum_v<T>) {
        // A number outside the variants could not be written back.
        const T* value = toolkit::core::message_value<T>(*change.value);
        if (value && static_cast<std::size_t>(*value) >= names.size()) return;
      }
      changed |= toolkit::widget::receive_property(change, field.stamp(), field.value_mut());
    });
  });
  return changed;
}

bool handle_settings_property_change(SettingsStore& store, const toolkit::widget::PropertyChange& change,
                                     const application::settings::PreferredLanguages& preferred) {
  if (!store.settings) return false;
  bool changed = false;
  {
    auto settings = store.settings->try_borrow_mut();
    if (!settings) return false;
    changed = apply_settings_change(**settings, change);
  }
  if (!changed) return false;
  (void)save_settings(store);
  apply_language(store.settings, preferred);
  return true;
}

bool handle_key_binding_edit(SettingsStore& store, const application::settings::KeyBindingEdit& edit) {
  if (!store.settings) return false;
  bool changed = false;
  {
    auto settings = store.settings->try_borrow_mut();
    if (!settings) return false;
    changed = application::settings::apply_key_binding_edit((*settings)->keymap, edit);
  }
  if (changed) (void)save_settings(store);
  return changed;
}

}  // namespace core::state::settings
