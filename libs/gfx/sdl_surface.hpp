#pragma once

#include <expected>

#include "gfx/error.hpp"
#include "gfx/instance.hpp"
#include "gfx/surface.hpp"

struct SDL_Window;

namespace gfx {

/// Creates the Vulkan surface of an SDL window (made with the
/// `SDL_WINDOW_VULKAN` flag). The window must outlive the surface. Errors:
/// `Unsupported` with SDL's error text. Main thread.
std::expected<Surface, Error> create_surface_from_sdl_window(const Instance& instance, SDL_Window* window);

}  // namespace gfx
