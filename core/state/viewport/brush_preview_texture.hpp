#pragma once

#include "core/state/tool/brush_preview.hpp"

namespace toolkit::draw_gpu {
struct GpuContext;
}

// Brush previews on the GPU: each preview picture becomes a texture resource
// the interface draws where it shows the preview. Main thread.
namespace core::state::viewport {

/// The glyph-texture upload of a brush preview, once per frame: nothing
/// while the preview has no pixels or a zero side (its changed flag then
/// waits); otherwise, when the changed flag was set (it is cleared), the
/// pixels are written into the resource in `preview.gpu` when that has the
/// same size, or a new R8 resource
/// ("toolkit::widget::element::glyph_texture_resource", with its sampler,
/// layout and bind group) replaces it. Takes the preview's lock for writing;
/// a `gpu` cell borrowed elsewhere is a broken invariant ("already
/// borrowed"). Device refusals are reported on standard error and the flag
/// stays set. True when a new resource was put in `preview.gpu` (the
/// interface, which took the old one or none, is to be built again); a
/// write into the one there is false. Main thread.
bool upload_preview_texture(tool::BrushPreview& preview, const toolkit::draw_gpu::GpuContext& ctx);

}  // namespace core::state::viewport
