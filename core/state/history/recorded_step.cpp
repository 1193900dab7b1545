/*
 * Translates the notice key at the moment of posting and adds the text as an error; an unrestored
 * step with a null list passes silently.
 */
#include "core/state/history/recorded_step.hpp"

#include "core/i18n/translation.hpp"

namespace core::state::history {

void report_unrecorded_step(application::notification::Notifications& notifications) {
  notifications.add_error_text(core::i18n::translate_key(kStepNotRecordedKey));
}

void report_unrestored_step(application::notification::Notifications* notifications) {
  if (notifications) notifications->add_error_text(core::i18n::translate_key(kStepNotRestoredKey));
}

}  // namespace core::state::history
