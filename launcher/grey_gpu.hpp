#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/backend/sdl3/app.hpp"

struct SDL_Window;

namespace launcher {

/// The grey clear colour of the window until the interface renderer draws it
/// (linear RGBA).
inline constexpr double kGrey = 0.5;

/// The window's GPU objects while the program has no interface renderer yet: a
/// Vulkan surface cleared to grey and presented once per render. Main thread.
class GreyGpu final : public toolkit::backend::sdl3::WindowGpu {
 public:
  /// Creates instance, surface, adapter, device and queue for `window` (made with the
  /// Vulkan flag; must outlive the objects) and configures the surface for the
  /// window's pixel size. `validation` turns the Vulkan validation layers on and
  /// collects their messages. Errors: the first failure's text.
  static std::expected<std::unique_ptr<GreyGpu>, std::string> create(SDL_Window* window, bool validation);
  ~GreyGpu() override;

  /// Reconfigures the surface for the new pixel size (at least 1 x 1).
  void resize(std::uint32_t width, std::uint32_t height) override;
  /// Clears the next surface image to grey and presents it; an outdated surface is
  /// reconfigured and the frame skipped. Errors: the failure's text.
  std::expected<void, std::string> draw_frame();

  std::uint32_t frames_presented() const { return frames_presented_; }
  const std::string& adapter_name() const { return adapter_name_; }
  /// Validation messages collected so far (with `validation` on).
  const std::vector<std::string>& validation_messages() const { return *messages_; }

 private:
  struct Objects;
  GreyGpu();
  std::unique_ptr<Objects> gpu_;
  std::shared_ptr<std::vector<std::string>> messages_;
  std::string adapter_name_;
  std::uint32_t frames_presented_ = 0;
};

}  // namespace launcher
