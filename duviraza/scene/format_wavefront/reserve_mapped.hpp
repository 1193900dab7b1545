#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <sys/mman.h>

namespace duviraza::scene::wavefront {

/// Reserves room for `n` elements of `v` and asks the kernel to map the
/// reserved pages in one call. A large model's lists run to tens of
/// megabytes; taking their pages one fault at a time costs more than parsing
/// the text. Only a hint: when the kernel refuses it, pages are mapped on
/// first use as usual. Calling thread; `v` must not be shared.
template <class T>
void reserve_mapped(std::vector<T>& v, std::size_t n) {
  v.reserve(n);
  constexpr std::uintptr_t kPage = 4096;
  const auto begin = (reinterpret_cast<std::uintptr_t>(v.data()) + kPage - 1) & ~(kPage - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(v.data() + v.capacity()) & ~(kPage - 1);
#ifdef MADV_POPULATE_WRITE
  if (end > begin + 16 * kPage) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
}

}  // namespace duviraza::scene::wavefront
