#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>

#include "core/model/domain.hpp"
#include "core/model/layer/layer.hpp"
#include "core/state/editor/editor_context.hpp"
#include "duviraza/image/load_error.hpp"
#include "filesys/persistent_file.hpp"
#include "scene-ir/scene/scene.hpp"

// The body that puts a picture file into a domain slot of a layer, shared
// by every way a file becomes layer pixels (an image imported into a
// layer, into the active layer, an asset used as a new layer), so that one
// file gives one canvas whichever way it comes in. Internal to the editor;
// main thread, inside the dispatcher.
namespace core::state::editor::detail {

/// Why a file gives no picture for a layer.
struct LayerPictureError {
  /// The reader's error; none for a picture without pixels.
  std::optional<duviraza::image::ImageLoadError> load;
};

/// The picture in `file` decoded whole by the image reader, within its
/// limits, as a canvas of `domain`'s format is best read
/// (`picture_color_to_read`: colour multiplied by alpha for a colour
/// domain, apart from it for a channel domain). Errors: a file that cannot
/// be read or decoded (the reader's error), a picture without pixels.
std::expected<scene_ir::scene::IrTexture, LayerPictureError> load_layer_picture(const filesys::PersistentFile& file,
                                                                                const core::model::Domain& domain);

/// Tells the user that the picture named `name` (a file name) could not be
/// put into a layer: "notification.import.image_failed" with the reader's
/// error, or "notification.import.image_zero_size" (kind Error).
void notify_layer_picture_error(EditorContext& ctx, std::string_view name, const LayerPictureError& error);

/// Writes `picture` (read by `load_layer_picture` for `domain`) into slot
/// `slot` of `layer`: the slot becomes (or stays) a canvas of the domain's
/// format, every pixel of the layer's area sampled from the picture by
/// nearest neighbour, upside down, each by `picture_pixel_for_canvas`.
/// Errors: a canvas that cannot be made (the layer is then unchanged).
/// `slot` must name a storage of the layer.
std::expected<void, core::model::layer::CanvasError> write_layer_picture(core::model::layer::CanvasLayer& layer,
                                                                          std::size_t slot,
                                                                          const core::model::Domain& domain,
                                                                          const scene_ir::scene::IrTexture& picture);

}  // namespace core::state::editor::detail
