/*
 * Keeps one process-wide record of GPU limits and features that is stored once and then read from
 * any thread. Writers take the mutex and publish a heap copy through an atomic pointer, and a read
 * that finds the pointer set skips the mutex. Reading the empty cell fills it with the default
 * record, so the application has to store its own before the first read.
 */
#include "gpu/main_gpu_features.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <mutex>

namespace gpu {
namespace {

// The write-once cell. The record is allocated once and never freed, so a
// reference handed out stays valid for the rest of the process.
std::mutex g_store_mutex;
std::atomic<const MainGpuFeatures*> g_record{nullptr};

}  // namespace

std::expected<void, MainGpuFeatures> MainGpuFeatures::set(MainGpuFeatures record) {
  std::lock_guard lock(g_store_mutex);
  if (g_record.load(std::memory_order_acquire) != nullptr) return std::unexpected(record);
  g_record.store(new MainGpuFeatures(record), std::memory_order_release);
  return {};
}

void MainGpuFeatures::init(MainGpuFeatures record) {
  if (!set(record)) {
    std::fprintf(stderr, "GPU Features already initialized\n");
    std::fflush(stderr);
    std::abort();
  }
}

const MainGpuFeatures& MainGpuFeatures::get() {
  if (const MainGpuFeatures* r = g_record.load(std::memory_order_acquire)) return *r;
  std::lock_guard lock(g_store_mutex);
  // Loaded again under the mutex, because another thread may have stored since the first load.
  // Without this its record would be replaced, and references already handed out would differ from
  // later ones.
  const MainGpuFeatures* r = g_record.load(std::memory_order_acquire);
  if (r == nullptr) {
    r = new MainGpuFeatures(default_record());
    g_record.store(r, std::memory_order_release);
  }
  return *r;
}

MainGpuFeatures MainGpuFeatures::default_record() {
  MainGpuFeatures record;
  record.requested_limits = gfx::Limits{};  // WebGPU's defaults
  record.requested_limits.max_non_sampler_bindings = 1000000;
  record.requested_limits.max_push_constant_size = 0;
  return record;
}

MainGpuFeatures MainGpuFeatures::quoda_requests() {
  MainGpuFeatures record = default_record();
  record.requested_features = gfx::Feature::Float32Filterable;
  return record;
}

std::string MainGpuFeatures::debug_string() const {
  std::string limits;
  for (const auto& field : gfx::limit_fields()) {
    if (!limits.empty()) limits += ", ";
    limits += fmt::format("{}: {}", field.name, field.get(requested_limits));
  }
  // Doubled braces are fmt's escape for a literal brace, so the limits list lands inside a printed
  // pair.
  return fmt::format(
      "MainGpuFeatures {{ requested_limits: Limits {{ {} }}, required_features: {}, "
      "requested_features: {} }}",
      limits, gfx::features_to_string(required_features),
      gfx::features_to_string(requested_features));
}

}  // namespace gpu
