#pragma once

#include "toolkit/core/event_response.hpp"

// Reference images from files chosen in the system's open-file dialog: the
// response of the controls that offer the import, and the dialog's callback.
// Main thread.
namespace ui::partials {

/// One `ImportReferenceImage` per chosen file, in the dialog's order (none
/// when the dialog was cancelled). The editor imports each on its own.
toolkit::core::MessageList import_reference_files(const toolkit::core::DialogResult& files);

/// The controls' response: the open-file dialog offering every file, in the
/// system's folder, one file at a time, answered by `import_reference_files`.
toolkit::core::EventResponse import_reference_response();

}  // namespace ui::partials
