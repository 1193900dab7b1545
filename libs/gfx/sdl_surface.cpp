/*
 * Wraps the Vulkan surface SDL creates for a window in a shared object that also stores the
 * instance's object.
 */
#include "gfx/sdl_surface.hpp"

#include <SDL3/SDL.h>
#include <SDL3/SDL_vulkan.h>

#include "gfx/detail/objects.hpp"

namespace gfx {

std::expected<Surface, Error> create_surface_from_sdl_window(const Instance& instance, SDL_Window* window) {
  auto object = std::make_shared<detail::SurfaceObject>();
  object->instance = instance.object();
  if (!SDL_Vulkan_CreateSurface(window, instance.object()->instance, nullptr, &object->surface)) {
    // Clears the handle so the object dropped on return holds null.
    object->surface = VK_NULL_HANDLE;
    return std::unexpected(Error{ErrorKind::Unsupported, SDL_GetError()});
  }
  return Surface(std::move(object));
}

}  // namespace gfx
