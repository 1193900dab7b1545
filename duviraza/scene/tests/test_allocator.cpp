#include "test_allocator.hpp"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace test_allocator {
namespace {

constinit std::mutex lock;
constinit std::atomic<std::size_t> ceiling{SIZE_MAX};
// Guarded by `lock`.
constinit std::size_t held = 0;
constinit std::size_t highest = 0;

}  // namespace

std::mutex& allocator_lock() { return lock; }

AllocationCeiling::AllocationCeiling(std::size_t bytes) { ceiling = bytes; }
AllocationCeiling::~AllocationCeiling() { ceiling = SIZE_MAX; }

AllocationPeak::AllocationPeak() {
  const std::lock_guard guard(lock);
  start_ = held;
  highest = held;
}

std::size_t AllocationPeak::bytes() const {
  const std::lock_guard guard(lock);
  return highest - start_;
}

}  // namespace test_allocator

void* operator new(std::size_t n) {
  using namespace test_allocator;
  if (n > ceiling.load(std::memory_order_relaxed)) throw std::bad_alloc();
  const std::lock_guard guard(lock);
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  held += malloc_usable_size(p);
  highest = std::max(highest, held);
  return p;
}
void operator delete(void* p) noexcept {
  using namespace test_allocator;
  const std::lock_guard guard(lock);
  held -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
