#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <thread>

// This test program's own operator new and delete (test_allocator.cpp), in
// every form the language has (arrays, alignment, no-throw), so that every
// allocation of the program goes through them, the parser's and the scene
// decoder's included, even under a sanitizer that brings forms of its own.
// They offer four things to tests:
// - they take `allocator_lock()`, as a counting or pooling allocator takes a
//   mutex of its own: a test holding it stalls every allocation;
// - while an `AllocationCeiling` lives, an allocation larger than its
//   ceiling fails as one does when memory runs out (std::bad_alloc);
// - while an `AllocationBudget` lives, an allocation that would hold more
//   than its budget, counted from its start, fails the same way;
// - an `AllocationPeak` tells the most bytes held at once since it began.
// The replacement is global: every test of this program allocates through
// it, which costs them nothing noticeable.
namespace test_allocator {

std::mutex& allocator_lock();

/// Takes `allocator_lock()` on a thread of its own and lets it go after
/// `time`, as a busy thread would; returns once the lock is taken, with the
/// thread (joining waits for the lock's release).
std::thread hold_allocator_lock(std::chrono::milliseconds time);

/// While alive, allocations of more than `bytes` fail. Not nested; one
/// thread's test at a time.
class AllocationCeiling {
 public:
  explicit AllocationCeiling(std::size_t bytes);
  AllocationCeiling(const AllocationCeiling&) = delete;
  AllocationCeiling& operator=(const AllocationCeiling&) = delete;
  ~AllocationCeiling();
};

/// While alive, an allocation fails when the bytes held would pass those
/// held at its start by more than `bytes`, as under an address-space limit
/// of that size. Not nested; one thread's test at a time (a process forked
/// while it lives keeps it).
class AllocationBudget {
 public:
  explicit AllocationBudget(std::size_t bytes);
  AllocationBudget(const AllocationBudget&) = delete;
  AllocationBudget& operator=(const AllocationBudget&) = delete;
  ~AllocationBudget();
  /// True when an allocation failed for the budget since it began.
  bool is_exceeded() const;
};

/// The highest figure of the bytes allocated through operator new since
/// construction, above those allocated then. One thread's test at a time.
class AllocationPeak {
 public:
  AllocationPeak();
  std::size_t bytes() const;

 private:
  std::size_t start_;
};

}  // namespace test_allocator
