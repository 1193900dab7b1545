#pragma once

#include <expected>

#include "core/state/history/history_recorder.hpp"

// The life of the snapshot folders beyond single steps: a run starts by
// removing what crashed earlier runs left behind, and ends by removing its
// own "history" folder.
namespace core::state::history {

/// Start-up: makes this run's private temporary folder, which removes the
/// private folders that earlier runs of this user left behind when they
/// ended without cleaning up (a crash). Only folders of ours whose run has
/// ended are touched, never those of an instance still running. Errors:
/// `FileSystemPermissionDenied` when the private folder cannot be made (the
/// first snapshot will try again). Main thread.
std::expected<void, FileError> sweep_stale_history_folders();

/// Quit: deletes this run's "history" folder with every snapshot left in it
/// (steps still listed, and entries of an interrupted stroke). Failures are
/// ignored. Main thread, after the history itself is gone.
void remove_history_folders();

}  // namespace core::state::history
