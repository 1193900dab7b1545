/*
 * Copies the top left part of an SDL window back from the X server as 8-bit texels, row by row,
 * with alpha set to 255.
 */
#include "x11_reader.hpp"

#include <SDL3/SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace toolkit::widget::test {

namespace {

std::uint8_t channel(unsigned long pixel, unsigned long mask) {
  // An empty mask would also keep the loop below from ending.
  if (mask == 0) return 0;
  int shift = 0;
  while ((mask & 1) == 0) mask >>= 1, ++shift;
  // With mask 0xF800 the shift is 11 and the mask becomes 31, so a field of 16 gives 16 * 255 / 31
  // = 131.
  return static_cast<std::uint8_t>(((pixel >> shift) & mask) * 255 / mask);
}

}  // namespace

std::optional<std::vector<testing::Texel>> read_window_pixels(SDL_Window* window, int width, int height) {
  const SDL_PropertiesID props = SDL_GetWindowProperties(window);
  auto* display = static_cast<Display*>(SDL_GetPointerProperty(props, SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr));
  const auto id = static_cast<::Window>(SDL_GetNumberProperty(props, SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0));
  // Both properties are missing when SDL runs on another video driver.
  if (display == nullptr || id == 0) return std::nullopt;
  // Waits until the server has handled the requests already sent on this connection.
  XSync(display, False);
  XImage* image = XGetImage(display, id, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                            ZPixmap);
  if (image == nullptr) return std::nullopt;
  std::vector<testing::Texel> out;
  out.reserve(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      out.push_back({channel(p, image->red_mask), channel(p, image->green_mask), channel(p, image->blue_mask), 255});
    }
  }
  XDestroyImage(image);
  return out;
}

}  // namespace toolkit::widget::test
