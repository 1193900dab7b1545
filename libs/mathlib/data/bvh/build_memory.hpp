#pragma once

// Working memory of the hierarchy build (internal to the build's .cpp files).
//
// A build of a large mesh touches tens of megabytes of fresh memory; faulting
// it in 4 KiB pages costs about as much as the binning itself. Large working
// arrays are therefore mapped with transparent huge pages requested, and
// plain-value aggregates are left unwritten on allocation since the build
// writes every element before reading it. A build reserves all its working
// arrays up front from one Arena (one mapping, so a small build faults one
// huge page rather than one per array); an allocation the arena cannot serve
// gets a mapping of its own.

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

/// Maps `bytes` (rounded up to whole huge pages) at a huge-page boundary with
/// huge pages requested; nullptr when the mapping is refused.
inline void* map_huge(std::size_t bytes) {
  // Map one huge page more than needed and trim both ends to alignment.
  const std::size_t len = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  void* raw = mmap(nullptr, len + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto base = reinterpret_cast<std::uintptr_t>(raw);
  const auto aligned = (base + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > base) munmap(raw, aligned - base);
  const std::size_t tail = base + len + kHugePage - (aligned + len);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + len), tail);
  madvise(reinterpret_cast<void*>(aligned), len, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

inline void unmap_huge(void* p, std::size_t bytes) { munmap(p, (bytes + kHugePage - 1) & ~(kHugePage - 1)); }

/// One mapping handed out front to back to the arrays of one build; freed
/// whole when the arena goes. Used by the building thread only (the arrays
/// it hands out may then be written by any thread).
class Arena {
 public:
  explicit Arena(std::size_t bytes) : size_(bytes) {
    if (bytes > 0) base_ = static_cast<std::byte*>(map_huge(bytes));
    if (base_ == nullptr) size_ = 0;
  }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() {
    if (base_ != nullptr) unmap_huge(base_, size_);
  }

  /// `bytes` aligned to `align`, or nullptr when the arena is full.
  void* take(std::size_t bytes, std::size_t align) {
    const std::size_t at = (used_ + align - 1) & ~(align - 1);
    if (base_ == nullptr || at + bytes > size_) return nullptr;
    used_ = at + bytes;
    return base_ + at;
  }
  bool owns(const void* p) const {
    const auto* b = static_cast<const std::byte*>(p);
    return base_ != nullptr && b >= base_ && b < base_ + size_;
  }

  /// Room to ask for an array of `count` elements of T.
  template <class T>
  static constexpr std::size_t room_for(std::size_t count) {
    return count * sizeof(T) + alignof(T) + 64;
  }

 private:
  std::byte* base_ = nullptr;
  std::size_t size_ = 0;
  std::size_t used_ = 0;
};

template <class T>
struct Allocator {
  using value_type = T;
  Arena* arena = nullptr;

  Allocator() = default;
  explicit Allocator(Arena* a) : arena(a) {}
  template <class U>
  Allocator(const Allocator<U>& o) : arena(o.arena) {}

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (arena != nullptr)
      if (void* p = arena->take(bytes, alignof(T) < 64 ? 64 : alignof(T))) return static_cast<T*>(p);
    if (bytes < kHugeThreshold) return std::allocator<T>{}.allocate(n);
    void* p = map_huge(bytes);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) {
    if (arena != nullptr && arena->owns(p)) return;
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kHugeThreshold) return std::allocator<T>{}.deallocate(p, n);
    unmap_huge(p, bytes);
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
  bool operator==(const Allocator<U>& o) const {
    return arena == o.arena;
  }
};

template <class T>
using Vector = std::vector<T, Allocator<T>>;

}  // namespace mathlib::data::bvh::build_memory
