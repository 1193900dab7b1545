#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <sys/mman.h>

namespace support {

/// Reserves room for `n` elements of `v` and asks the kernel to map the
/// reserved pages at once, as huge pages where whole ones fit. Large lists
/// (a file read whole, a model's per-corner lists) run to tens of megabytes;
/// taking their pages one small fault at a time, and giving them back one at
/// a time, costs as much as filling them. Only a hint: when the kernel
/// refuses it, pages are mapped on first use as usual. Calling thread; `v`
/// must not be shared.
template <class T>
void reserve_mapped(std::vector<T>& v, std::size_t n) {
  v.reserve(n);
  constexpr std::uintptr_t kPage = 4096;
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto first = reinterpret_cast<std::uintptr_t>(v.data());
  const auto last = reinterpret_cast<std::uintptr_t>(v.data() + v.capacity());
  // Whole huge pages inside the list are asked for as such: one fault (and,
  // when the list is freed, one release) instead of 512.
  const auto huge_begin = (first + kHugePage - 1) & ~(kHugePage - 1);
  const auto huge_end = last & ~(kHugePage - 1);
  if (huge_end > huge_begin) ::madvise(reinterpret_cast<void*>(huge_begin), huge_end - huge_begin, MADV_HUGEPAGE);
  const auto begin = (first + kPage - 1) & ~(kPage - 1);
  const auto end = last & ~(kPage - 1);
#ifdef MADV_POPULATE_WRITE
  if (end > begin + 16 * kPage) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
}

}  // namespace support
