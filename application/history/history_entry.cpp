/*
 * Builds the in-memory record of an undoable step and gives it a folder name no other entry of the
 * process shares. The running number makes the name unique, so two entries made in the same
 * millisecond still get different folders.
 */
#include "application/history/history_entry.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>

namespace application::history {
namespace {

// Never reset and never stored: names made in the same millisecond differ
// by their number.
std::atomic<std::uint64_t> g_history_counter{0};

}  // namespace

std::uint64_t next_history_number() {
  // Relaxed order is enough: callers need distinct numbers, and no other data is published through
  // the counter.
  return g_history_counter.fetch_add(1, std::memory_order_relaxed);
}

std::string history_folder_name(std::chrono::system_clock::time_point now, std::uint64_t n) {
  const auto since_epoch = now.time_since_epoch();
  // Tested on the clock's own ticks, before the cast: a time 1 microsecond before the epoch would
  // truncate to 0 milliseconds and pass.
  if (since_epoch.count() < 0) {
    std::fprintf(stderr, "Time went backwards\n");
    std::fflush(stderr);
    std::abort();
  }
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return fmt::format("{}_{}", millis, n);
}

HistoryEntry HistoryEntry::make(std::string_view label) {
  const std::uint64_t n = next_history_number();
  HistoryEntry entry;
  entry.label = std::string(label);
  entry.folder = history_folder_name(std::chrono::system_clock::now(), n);
  entry.flag = 1;
  entry.size_on_disk = 0;
  return entry;
}

}  // namespace application::history
