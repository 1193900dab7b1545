#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "core/state/state.hpp"
#include "toolkit/core/event_response.hpp"
#include "toolkit/core/node.hpp"

// The document panel, the content of the inspector's document tab: the
// summary of the document being edited, the document commands, the settings
// and about buttons, the export section and the undo history. A pure
// function of the core state, rebuilt every frame; every click becomes a
// `DocumentCommand`, a `HistoryCommand`, a file dialog or a modal. Main
// thread.
namespace ui::panels::document {

/// What the saved-ago text reads the time from.
using SummaryClock = std::function<std::chrono::steady_clock::time_point()>;

/// The panel over the steady clock.
toolkit::core::Node build_document_panel(const core::state::State& state);
/// The panel over `clock` (tests hand their own). The saved-ago text reads
/// it every frame, so its count advances while the panel is shown, without
/// the panel being built again.
toolkit::core::Node build_document_panel(const core::state::State& state, SummaryClock clock);

/// "Saved <n> seconds ago" below a minute, "... minutes ago" below an hour,
/// "... hours ago" from then on (whole units, no days); a negative time
/// (a save in the future) counts as 0 seconds.
std::string saved_ago_text(std::int64_t seconds);

/// The size of an undo step on disk: "<b> B" below 1024 bytes, else "<x.y>
/// KB" below 1024 KiB, else "<x.y> MB" (one decimal, to the nearest tenth).
std::string step_size_text(std::uint64_t bytes);

/// The number of newest undo steps the history list shows.
inline constexpr std::size_t kHistoryRows = 20;

/// The Open button's dialog: an open-file dialog (no filters, no start
/// folder, one file) whose first chosen file becomes `DocumentCommand` Open;
/// a cancelled dialog posts nothing.
toolkit::core::EventResponse open_document_dialog();

}  // namespace ui::panels::document
