#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "support/borrow_cell.hpp"

namespace toolkit::draw_gpu {
struct TextureResource;
}

// The brush preview of a paint-brush tool preset: a grey-scale picture of a
// short stroke, rendered on the CPU by the state refresh pass and shown in
// the tool settings. The preset holds it behind its own reader-writer lock;
// the frame's GPU preparation puts the picture on the GPU when it changed.
namespace core::state::tool {

struct BrushPreview {
  /// Guards every field but `gpu`. The preview renderer and option changes
  /// write under it; the GPU preparation takes it for writing too, as it
  /// clears `changed`.
  mutable std::shared_mutex lock;
  /// width x height coverage bytes, row-major; empty when there is no
  /// preview.
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  /// Set when new pixels are stored; cleared by the upload.
  bool changed = false;
  /// The picture on the GPU (an R8 texture resource), made and refreshed by
  /// the GPU preparation, dropped when the GPU resources are released. Main
  /// thread.
  support::BorrowCell<std::shared_ptr<const toolkit::draw_gpu::TextureResource>> gpu;
};

}  // namespace core::state::tool
