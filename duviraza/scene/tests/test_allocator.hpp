#pragma once

#include <cstddef>
#include <mutex>

// This test program's own operator new and delete (test_allocator.cpp):
// every allocation of the program goes through them, the parser's and the
// scene decoder's included. They offer three things to tests:
// - they take `allocator_lock()`, as a counting or pooling allocator takes a
//   mutex of its own: a test holding it stalls every allocation;
// - while an `AllocationCeiling` lives, an allocation larger than its
//   ceiling fails as one does when memory runs out (std::bad_alloc);
// - an `AllocationPeak` tells the most bytes held at once since it began.
// The replacement is global: every test of this program allocates through
// it, which costs them nothing noticeable.
namespace test_allocator {

std::mutex& allocator_lock();

/// While alive, allocations of more than `bytes` fail. Not nested; one
/// thread's test at a time.
class AllocationCeiling {
 public:
  explicit AllocationCeiling(std::size_t bytes);
  AllocationCeiling(const AllocationCeiling&) = delete;
  AllocationCeiling& operator=(const AllocationCeiling&) = delete;
  ~AllocationCeiling();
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
