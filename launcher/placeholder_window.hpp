#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace launcher {

struct PlaceholderWindowOptions {
  /// Stop after presenting this many frames (tests); unset: run until the
  /// window is closed.
  std::optional<std::uint32_t> frame_limit;
  /// Turn the Vulkan validation layers on and collect their messages.
  bool validation = false;
};

/// What a run of the placeholder window did.
struct PlaceholderWindowReport {
  std::uint32_t frames_presented = 0;
  std::string window_title;
  std::string adapter_name;
  std::vector<std::string> validation_messages;
};

/// The grey clear colour of the placeholder window (linear RGBA).
inline constexpr double kPlaceholderGrey = 0.5;

/// Opens the window "Quoda" (1280 x 720 logical pixels, resizable) with a
/// Vulkan surface, clears it to grey and presents once per frame, until the
/// window is closed or the frame limit is reached; the surface follows size
/// changes. Errors: the text of the first failure (SDL start-up, window,
/// GPU), e.g. "Failed to initialize SDL3: ...". Main thread only; SDL is
/// started and stopped inside.
std::expected<PlaceholderWindowReport, std::string> run_placeholder_window(const PlaceholderWindowOptions& options);

}  // namespace launcher
