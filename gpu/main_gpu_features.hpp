#pragma once

#include <expected>
#include <string>

#include "gfx/features.hpp"

namespace gpu {

/// What the application asks of the GPU device: the limits it wants, the
/// features it cannot run without and those it uses when offered. Stored
/// once by the program entry (right after the product descriptor) in a
/// process-wide write-once cell; read by the GPU start-up.
struct MainGpuFeatures {
  gfx::Limits requested_limits;
  gfx::Features required_features;
  gfx::Features requested_features;

  /// Stores `record` if the cell is empty; otherwise nothing changes and the
  /// record is handed back. A second concurrent call waits for the first.
  /// Any thread.
  static std::expected<void, MainGpuFeatures> set(MainGpuFeatures record);

  /// `set`, ending the program with "GPU Features already initialized" when
  /// the cell was already set (a programming error).
  static void init(MainGpuFeatures record);

  /// The stored record (lives for the rest of the process). When nothing was
  /// stored, stores `default_record()` first, so a later `set` fails. Any
  /// thread.
  static const MainGpuFeatures& get();

  /// No features; WebGPU's default limits, at most 1,000,000 non-sampler
  /// bindings and every other limit of the layer's own 0.
  static MainGpuFeatures default_record();

  /// What this application stores: the default record asking, in addition,
  /// for "float32-filterable" when the adapter offers it.
  static MainGpuFeatures quoda_requests();

  /// "MainGpuFeatures { requested_limits: Limits { name: value, ... },
  /// required_features: ..., requested_features: ... }".
  std::string debug_string() const;

  friend bool operator==(const MainGpuFeatures&, const MainGpuFeatures&) = default;
};

}  // namespace gpu
