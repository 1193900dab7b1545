#pragma once

#include <string>

namespace gfx {

/// What kind of failure a GPU operation met.
enum class ErrorKind {
  OutOfMemory,    // host or device memory exhausted
  DeviceLost,     // the device stopped working; everything made from it is dead
  Unsupported,    // the adapter or driver lacks something that was asked for
  InvalidValue,   // a descriptor asked for something impossible (size over a limit, ...)
  SurfaceLost,    // the window surface is gone; create a new one
  SurfaceOutdated,  // the surface changed (resize); configure it again
  Timeout,        // waiting for a surface image timed out
  Other,          // any other driver failure
};

/// The error of every fallible operation of the GPU layer: a kind to branch on
/// and a text for people ("vkCreateBuffer: VK_ERROR_OUT_OF_DEVICE_MEMORY").
struct Error {
  ErrorKind kind = ErrorKind::Other;
  std::string message;
};

}  // namespace gfx
