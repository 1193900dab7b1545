#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace application::history {

/// One undoable operation: the label the history shows and the folder that
/// holds the snapshot files of the state parts it changed. Owned by the
/// recorder that made it; not shared between threads.
struct HistoryEntry {
  std::string label;            // already translated by the caller
  std::string folder;           // "<unix millis>_<running number>"
  std::uint8_t flag = 1;        // set at creation; read only by the history's consumers
  std::uint64_t size_on_disk = 0;  // rewritten by `HistoryFolder::disk_size`

  /// A new entry with a copy of `label` and a fresh folder name; creates
  /// nothing on disk. Ends the program with "Time went backwards" when the
  /// system clock is before 1970. Any thread.
  static HistoryEntry make(std::string_view label);
};

/// The folder name for clock reading `now` and running number `n`: whole
/// milliseconds since the Unix epoch (truncated), "_", `n`, in decimal
/// without leading zeros ("1767225600123_0"). Ends the program with "Time
/// went backwards" for a time before the epoch. Pure.
std::string history_folder_name(std::chrono::system_clock::time_point now, std::uint64_t n);

/// Draws the next running number of the process-wide history counter (0
/// first; one atomic fetch-add). Any thread.
std::uint64_t next_history_number();

}  // namespace application::history
