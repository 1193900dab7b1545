#pragma once

#include <expected>
#include <memory>

#include "application/notification/notifications.hpp"
#include "core/state/history/history.hpp"

// The end of an undoable operation: its captured step goes onto the history,
// or, when the step's snapshot could not be written, the user learns that
// this change cannot be undone. The change itself is made either way.
namespace core::state::history {

/// The translation key of the notice posted for a change without undo step.
inline constexpr const char* kStepNotRecordedKey = "notification.history.step_not_recorded";

/// The translation key of the notice posted when an undo or redo step finds
/// its snapshot unusable and leaves the model as it was.
inline constexpr const char* kStepNotRestoredKey = "notification.history.step_not_restored";

/// Posts the failure notice "notification.history.step_not_recorded" (kind
/// Error), translated into the current locale. Any thread.
void report_unrecorded_step(application::notification::Notifications& notifications);

/// Posts "notification.history.step_not_restored" (kind Error), translated
/// into the current locale, on `notifications` when there is a list. Any
/// thread.
void report_unrestored_step(application::notification::Notifications* notifications);

/// Pushes the captured step onto `history`; when the capture failed, pushes
/// nothing, loses the history's saved point (the change is made all the
/// same, so the model differs from its file whatever undo does) and calls
/// `report_unrecorded_step`. Main thread.
template <typename Recorder>
void push_recorded_step(History& history, std::expected<std::unique_ptr<Recorder>, FileError> captured,
                        application::notification::Notifications& notifications) {
  if (captured) {
    history.push(std::move(*captured));
  } else {
    history.lose_saved_point();
    report_unrecorded_step(notifications);
  }
}

}  // namespace core::state::history
