#pragma once

// Plain loops built for the widest vectors of the processor, chosen at run
// time the way the compositing and the dab loops choose their lanes
// (AVX-512 with its DQ instructions, else AVX2, else the baseline x86-64),
// and vectorised by the compiler: a benchmark's plain-loop floor is then as
// fast as a plain loop can be on the machine, where a loop built for the
// baseline alone would leave our side the wider vectors and flatter the
// ratio. A source using this is compiled with -O3 (the full vectoriser).

#include "core/model/layer/lanes.hpp"

namespace quoda_bench {

/// Marks the body of a plain loop: inlined into each form below, so that
/// its loops are vectorised for that form's instruction set.
#define QUODA_BENCH_FLOOR_BODY [[gnu::always_inline]] inline

template <auto Body, typename... Args>
void run_baseline(Args... args) {
  Body(args...);
}
#if defined(__x86_64__)
template <auto Body, typename... Args>
[[gnu::target("avx2")]] void run_avx2(Args... args) {
  Body(args...);
}
template <auto Body, typename... Args>
[[gnu::target("avx512f,avx512dq")]] void run_avx512(Args... args) {
  Body(args...);
}
#endif

/// `Body` built for the widest instruction set the processor has. Any
/// thread.
template <auto Body, typename... Args>
auto widest() -> void (*)(Args...) {
#if defined(__x86_64__)
  if (core::model::layer::lanes::has_avx512()) return &run_avx512<Body, Args...>;
  if (core::model::layer::lanes::has_avx2()) return &run_avx2<Body, Args...>;
#endif
  return &run_baseline<Body, Args...>;
}

}  // namespace quoda_bench
