/*
 * Backs the program's operator new and delete with malloc, counting the bytes held so that tests
 * can limit or measure them. The new forms end in allocate(), which checks the ceiling, then under
 * the lock the budget, and then adds the block to the counters; the delete forms end in release(),
 * which takes it off again. The guard classes only set and read these shared variables, so their
 * effect reaches every thread.
 */
#include "test_allocator.hpp"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace test_allocator {
namespace {

// constinit makes these ready before any dynamic initialiser runs, and such initialisers may
// already allocate.
constinit std::mutex lock;
// Atomic because allocate() reads it before taking the lock.
constinit std::atomic<std::size_t> ceiling{SIZE_MAX};
// Guarded by `lock`.
constinit std::size_t held = 0;
constinit std::size_t highest = 0;
// SIZE_MAX stands for no budget.
constinit std::size_t budget = SIZE_MAX;
constinit std::size_t budget_start = 0;
constinit bool budget_exceeded = false;

// Every operator new comes here: `alignment` 0 for the plain forms.
void* allocate(std::size_t n, std::size_t alignment) {
  if (n > ceiling.load(std::memory_order_relaxed)) throw std::bad_alloc();
  const std::lock_guard guard(lock);
  if (budget != SIZE_MAX) {
    // Freeing blocks older than the budget can bring held below its start; the unsigned difference
    // would then wrap, so it counts as 0.
    const std::size_t used = held > budget_start ? held - budget_start : 0;
    // Testing n first keeps budget - n from wrapping, and no sum can overflow. With a budget of
    // 1000 and 700 used, 300 passes and 301 fails, since 700 > 699.
    if (n > budget || used > budget - n) {
      budget_exceeded = true;
      throw std::bad_alloc();
    }
  }
  // A request for 0 bytes asks for 1, as new must not return null and malloc(0) may.
  // posix_memalign refuses alignments below a pointer's size, hence the max.
  void* p = nullptr;
  if (alignment == 0) p = std::malloc(n ? n : 1);
  else if (::posix_memalign(&p, std::max(alignment, sizeof(void*)), n ? n : 1) != 0) p = nullptr;
  if (!p) throw std::bad_alloc();
  // Counts the block's usable size, which may exceed n; release() can ask for the same figure, so
  // no size has to be stored.
  held += malloc_usable_size(p);
  highest = std::max(highest, held);
  return p;
}

void* allocate_or_null(std::size_t n, std::size_t alignment) noexcept {
  try {
    return allocate(n, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Every operator delete comes here.
void release(void* p) noexcept {
  const std::lock_guard guard(lock);
  // The size must be read before the block is freed. A null pointer counts as 0 bytes and free
  // ignores it.
  held -= malloc_usable_size(p);
  std::free(p);
}

std::size_t alignment_of(std::align_val_t a) { return static_cast<std::size_t>(a); }

}  // namespace

std::mutex& allocator_lock() { return lock; }

// The flag is captured by reference, which holds because this function returns only after the
// thread's last use of it; time is copied, as it may be read later. Starting a thread can itself
// allocate, so the caller must not hold the lock.
std::thread hold_allocator_lock(std::chrono::milliseconds time) {
  std::atomic<bool> held = false;
  std::thread holder([&held, time] {
    const std::lock_guard guard(lock);
    held = true;
    std::this_thread::sleep_for(time);
  });
  while (!held) std::this_thread::yield();
  return holder;
}

AllocationCeiling::AllocationCeiling(std::size_t bytes) { ceiling = bytes; }
// Restores no limit, not an earlier ceiling, which is why these cannot nest.
AllocationCeiling::~AllocationCeiling() { ceiling = SIZE_MAX; }

AllocationBudget::AllocationBudget(std::size_t bytes) {
  const std::lock_guard guard(lock);
  budget = bytes;
  budget_start = held;
  budget_exceeded = false;
}

AllocationBudget::~AllocationBudget() {
  const std::lock_guard guard(lock);
  budget = SIZE_MAX;
}

bool AllocationBudget::is_exceeded() const {
  const std::lock_guard guard(lock);
  return budget_exceeded;
}

// Both figures are taken under one lock, so the peak starts at exactly 0 bytes.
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

using test_allocator::alignment_of;
using test_allocator::allocate;
using test_allocator::allocate_or_null;
using test_allocator::release;

void* operator new(std::size_t n) { return allocate(n, 0); }
void* operator new[](std::size_t n) { return allocate(n, 0); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate_or_null(n, 0); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate_or_null(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) { return allocate(n, alignment_of(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocate(n, alignment_of(a)); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate_or_null(n, alignment_of(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate_or_null(n, alignment_of(a));
}

// The size and alignment arguments can be ignored: free() accepts blocks from both malloc and
// posix_memalign.
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
