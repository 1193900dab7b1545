#include "decode_memory.hpp"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>

#include "support/sanitizer.hpp"

// The counting allocator and the measuring of a decode (`decode_memory.hpp`).
namespace {

std::atomic<std::int64_t> g_allocated{0};
std::atomic<std::int64_t> g_allocated_peak{0};

// While set, every allocation fails, as when no memory is left at all.
std::atomic<bool> g_refuse_allocations{false};

}  // namespace

// Under a sanitizer its own allocator takes the place of these: nothing is
// counted or refused, and the tests that would measure skip
// (`kMemoryMeasurable`).
#ifndef QUODA_UNDER_SANITIZER
namespace {

void* counted(void* p) {
  if (p) {
    const auto n = static_cast<std::int64_t>(malloc_usable_size(p));
    const std::int64_t now = g_allocated.fetch_add(n, std::memory_order_relaxed) + n;
    for (auto peak = g_allocated_peak.load(std::memory_order_relaxed);
         now > peak && !g_allocated_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed);) {
    }
  }
  return p;
}

bool refused() {
  if (!g_refuse_allocations.load(std::memory_order_relaxed)) return false;
  errno = ENOMEM;
  return true;
}

void uncounted(void* p) {
  if (p) g_allocated.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
}

}  // namespace

// The C library's own allocator, which these forward to.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size) noexcept { return refused() ? nullptr : counted(__libc_malloc(size)); }
void* calloc(std::size_t count, std::size_t size) noexcept {
  return refused() ? nullptr : counted(__libc_calloc(count, size));
}
void* realloc(void* p, std::size_t size) noexcept {
  if (refused()) return nullptr;
  const std::int64_t old = p ? static_cast<std::int64_t>(malloc_usable_size(p)) : 0;
  void* moved = __libc_realloc(p, size);
  if (!moved && size != 0) return nullptr;  // `p` is left as it was
  g_allocated.fetch_sub(old, std::memory_order_relaxed);
  return counted(moved);
}
void* reallocarray(void* p, std::size_t count, std::size_t size) noexcept {
  std::size_t total = 0;
  if (__builtin_mul_overflow(count, size, &total)) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(p, total);
}
void free(void* p) noexcept {
  uncounted(p);
  __libc_free(p);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
  return refused() ? nullptr : counted(__libc_memalign(alignment, size));
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  return refused() ? nullptr : counted(__libc_memalign(alignment, size));
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = __libc_memalign(alignment, size);
  if (!p) return ENOMEM;
  *out = counted(p);
  return 0;
}
void* valloc(std::size_t size) noexcept {
  return counted(__libc_memalign(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)), size));
}
void* pvalloc(std::size_t size) noexcept {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return counted(__libc_memalign(page, (size + page - 1) / page * page));
}
}
#endif

namespace duviraza::image::decode_memory {
namespace {

// A field of /proc/self/status in bytes ("VmHWM", "VmRSS"); -1 when missing.
std::int64_t status_bytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1)) * 1024;
  }
  return -1;
}

// The address space mapped now, in bytes.
std::int64_t mapped_bytes() {
  std::int64_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  return pages * ::sysconf(_SC_PAGESIZE);
}

double cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

std::optional<Measured> measure_decode(const Bytes& file, std::optional<std::int64_t> extra_address_space) {
  // Large blocks are mapped on their own and given back as they are freed,
  // as the allocator does before it adapts its threshold to what it has
  // seen: the resident set then follows the blocks that are live.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  const bool first_decoded = decode_image_rgba32f(file, "x", false).has_value();
  ::malloc_trim(0);
  // The limit is given back however the decode ends, a throw included.
  struct Limit {
    rlimit old{};
    bool lowered = false;
    ~Limit() {
      if (lowered) ::setrlimit(RLIMIT_AS, &old);
    }
  };
  Limit limit;
  if (extra_address_space) {
    if (::getrlimit(RLIMIT_AS, &limit.old) != 0) return std::nullopt;
    const rlimit lower{static_cast<rlim_t>(mapped_bytes() + *extra_address_space), limit.old.rlim_max};
    if (lower.rlim_cur > lower.rlim_max || ::setrlimit(RLIMIT_AS, &lower) != 0) return std::nullopt;
    limit.lowered = true;
  }
  // "5": the high-water mark starts again from the resident set of now.
  if (!(std::ofstream("/proc/self/clear_refs") << "5" << std::flush)) return std::nullopt;
  const std::int64_t resident_before = status_bytes("VmHWM");
  if (resident_before < 0) return std::nullopt;
  const std::int64_t allocated_before = g_allocated.load();
  g_allocated_peak = allocated_before;
  const double start = cpu_seconds();
  auto image = decode_image_rgba32f(file, "x", false);
  Measured m;
  m.first_decoded = first_decoded;
  m.input = static_cast<std::int64_t>(file.size());
  m.seconds = cpu_seconds() - start;
  m.allocated = g_allocated_peak.load() - allocated_before;
  m.resident = status_bytes("VmHWM") - resident_before;
  if (image) m.pixels = image->pixels.size();
  else m.error = image.error();
  return m;
}

std::string describe(const Measured& m) {
  char text[200];
  std::snprintf(text, sizeof text,
                "%s, %llu pixels; at the highest %.2f MiB allocated, resident set %.2f MiB larger; %.3f s of processor",
                m.error ? std::string(image_load_error_name(*m.error)).c_str() : "decoded",
                static_cast<unsigned long long>(m.pixels), static_cast<double>(m.allocated) / kMiB,
                static_cast<double>(m.resident) / kMiB, m.seconds);
  return text;
}

void refuse_allocations(bool refuse) { g_refuse_allocations = refuse; }

}  // namespace duviraza::image::decode_memory
