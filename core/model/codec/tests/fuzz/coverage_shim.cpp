// Edge coverage for libFuzzer from g++'s -fsanitize-coverage=trace-pc: each
// instrumented block reports its address, and the pair (previous block,
// this block) is counted in 64 Ki 8-bit counters that libFuzzer watches.
// Needed because the fuzzer is built with g++ (the codec needs a C++23
// library that the installed clang cannot compile against).

#include <cstddef>
#include <cstdint>

extern "C" void __sanitizer_cov_8bit_counters_init(std::uint8_t* begin, std::uint8_t* end);

namespace {

alignas(64) std::uint8_t g_counters[1 << 16];
thread_local std::uintptr_t g_previous = 0;

struct Registration {
  Registration() { __sanitizer_cov_8bit_counters_init(g_counters, g_counters + sizeof g_counters); }
} g_registration;

}  // namespace

extern "C" __attribute__((no_sanitize_address, no_sanitize("undefined"))) void __sanitizer_cov_trace_pc() {
  auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  std::uintptr_t current = ((pc ^ (pc >> 16)) * 0x9E3779B97F4A7C15ull) >> 48;
  g_counters[(current ^ g_previous) & 0xffff]++;
  g_previous = current >> 1;
}

// g++ also reports floating-point comparisons, which libFuzzer does not use.
extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}
