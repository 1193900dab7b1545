#pragma once

// Which sanitizer this translation unit is built with, as macros (g++ names
// them by predefined macros, clang by __has_feature):
// - QUODA_UNDER_ASAN: AddressSanitizer;
// - QUODA_UNDER_SANITIZER: a sanitizer that maps shadow memory as large as
//   the address space and replaces the allocator (AddressSanitizer,
//   ThreadSanitizer, MemorySanitizer). Under one, an address-space limit
//   cannot be set and allocation figures are the sanitizer's, not the
//   program's.

#if defined(__SANITIZE_ADDRESS__)
#define QUODA_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUODA_UNDER_ASAN 1
#endif
#endif

#if defined(QUODA_UNDER_ASAN) || defined(__SANITIZE_THREAD__)
#define QUODA_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QUODA_UNDER_SANITIZER 1
#endif
#endif
