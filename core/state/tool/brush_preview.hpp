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

struct PaintBrushOptions;
class ToolPreset;

/// The preview picture's size.
inline constexpr std::uint32_t kBrushPreviewWidth = 256;
inline constexpr std::uint32_t kBrushPreviewHeight = 64;

/// The preview of a paint brush: a 256 x 64 coverage picture (row-major)
/// of a 64-sample wave stroke from x 18 to 238 around y 32 (amplitude 8)
/// whose pressure rises and falls as sin(pi t), spaced into dabs by the
/// options' stroke sampler, each dab 16 times the radius curve and the flow
/// curve at its pressure, laid with the options' falloff onto the picture
/// (v + w x flow x (1 - v) per pixel). Pure; any thread.
std::vector<std::uint8_t> render_brush_preview(const PaintBrushOptions& options);

/// The refresh pass's preview step for one preset: a paint brush or eraser
/// preset whose preview is empty gets one rendered and stored (its
/// `changed` set); others and those with a preview are left alone. Takes
/// the preset's read lock without waiting (a preset held for writing is
/// skipped until the next pass), then the preview's lock. True when it
/// rendered. Main thread.
bool refresh_brush_preview(const ToolPreset& preset);

}  // namespace core::state::tool
