#pragma once

// Working memory of the hierarchy build (internal to the build's .cpp files).
//
// A build of a large mesh touches tens of megabytes of fresh memory; faulting
// it in 4 KiB pages costs about as much as the binning itself. Large working
// arrays are therefore mapped with transparent huge pages requested, and
// plain-value aggregates are left unwritten on allocation since the build
// writes every element before reading it.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace mathlib::data::bvh::build_memory {

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;
inline constexpr std::size_t kHugeThreshold = std::size_t{1} << 16;

/// Asks for huge pages over the 2 MiB-aligned interior of [p, p + bytes).
inline void advise_huge_pages(void* p, std::size_t bytes) {
  const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

template <class T>
struct Allocator {
  using value_type = T;
  Allocator() = default;
  template <class U>
  Allocator(const Allocator<U>&) {}

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kHugeThreshold) return std::allocator<T>{}.allocate(n);
    // Map one huge page more than needed and trim both ends to alignment.
    const std::size_t len = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    void* raw = mmap(nullptr, len + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto base = reinterpret_cast<std::uintptr_t>(raw);
    const auto aligned = (base + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > base) munmap(raw, aligned - base);
    const std::size_t tail = base + len + kHugePage - (aligned + len);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + len), tail);
    madvise(reinterpret_cast<void*>(aligned), len, MADV_HUGEPAGE);
    return reinterpret_cast<T*>(aligned);
  }
  void deallocate(T* p, std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kHugeThreshold) return std::allocator<T>{}.deallocate(p, n);
    munmap(p, (bytes + kHugePage - 1) & ~(kHugePage - 1));
  }
  // Aggregates of plain values (implicit-lifetime types) are left unwritten
  // until the build fills them.
  template <class U>
  void construct(U* p) noexcept {
    if constexpr (!(std::is_aggregate_v<U> && std::is_trivially_copyable_v<U>)) ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const Allocator<U>&) const {
    return true;
  }
};

template <class T>
using Vector = std::vector<T, Allocator<T>>;

}  // namespace mathlib::data::bvh::build_memory
