#pragma once

#include <atomic>
#include <cstdint>

// The counter sits here, below the toolkit and the framework, because both
// draw from it: the framework's tracked values take their stamps from it and
// the toolkit's modal editors their property keys, and a key must never equal
// a live stamp (`application::tracked::ChangeStamp` is the framework's name
// for it).
namespace support {

/// The process-wide change counter. Every tracked value draws a stamp from it
/// when it is made or copied, so a holder that remembers a stamp can tell with
/// one comparison whether the value was replaced since. The counter starts at
/// 0, is never reset and is never written to any file.
class ChangeStamp {
 public:
  /// Returns the counter's current value and increments it in the same atomic
  /// read-modify-write: the first call of a process returns 0 and no value is
  /// ever returned twice, which also makes it a process-wide unique key.
  /// Any thread.
  static std::uint64_t next() noexcept {
    return counter_.fetch_add(1, std::memory_order_relaxed);
  }

 private:
  // Constant-initialised before any code runs, so the one-time start at 0 is
  // guaranteed without a run-time guard. Relaxed order is enough: stamps only
  // need to be distinct, never to order other memory.
  static inline std::atomic<std::uint64_t> counter_{0};
};

}  // namespace support
