#include "core/state/settings/property_change.hpp"

#include "application/notification/notifications.hpp"
#include "core/state/settings/settings_fields.hpp"
#include "core/state/settings/settings_store.hpp"
#include "toolkit/widget/property/property_change.hpp"

namespace core::state::settings {

namespace {

// Saves after a change. The value stays in memory whatever the write gives;
// a failure is told once per run, as long as there is a file to write (a
// store without a configuration folder never writes).
void save_changed(SettingsStore& store, application::notification::Notifications* notices) {
  auto saved = save_settings(store);
  if (saved || !store.file || store.save_failure_told || !notices) return;
  store.save_failure_told = true;
  notices->add(settings_not_saved_notification(store.file->path(), saved.error()));
}

}  // namespace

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
                                     const application::settings::PreferredLanguages& preferred,
                                     application::notification::Notifications* notices) {
  if (!store.settings) return false;
  bool changed = false;
  {
    auto settings = store.settings->try_borrow_mut();
    if (!settings) return false;
    changed = apply_settings_change(**settings, change);
  }
  if (!changed) return false;
  save_changed(store, notices);
  apply_language(store.settings, preferred);
  return true;
}

bool handle_key_binding_edit(SettingsStore& store, const application::settings::KeyBindingEdit& edit,
                             application::notification::Notifications* notices) {
  if (!store.settings) return false;
  bool changed = false;
  {
    auto settings = store.settings->try_borrow_mut();
    if (!settings) return false;
    changed = application::settings::apply_key_binding_edit((*settings)->keymap, edit);
  }
  if (changed) save_changed(store, notices);
  return changed;
}

}  // namespace core::state::settings
