#pragma once

#include <span>
#include <string>
#include <string_view>

#include "duviraza/image/export.hpp"
#include "filesys/persistent_file.hpp"
#include "scene-ir/scene/scene.hpp"

namespace core::model {

/// One composed image ready to be written: `name` (the file name without
/// extension), `pixels` (width x height RGBA f32, rows from the top),
/// `width` and `height`, then how to write it.
struct ExportImage : scene_ir::scene::IrTexture {
  /// Handed to the image writer: 16-bit PNG, float TIFF.
  bool high_precision = false;
  duviraza::image::ImageFormat format = duviraza::image::ImageFormat::Png;
};

/// The file name of an exported image: `name`, ".", the format's extension
/// ("png", "jpg", "tiff", "exr"). Path separators and NUL in `name` become
/// "_", so the name stays one file inside the export folder whatever the
/// document's export profile says. Pure; any thread.
std::string export_file_name(std::string_view name, duviraza::image::ImageFormat format);

/// Writes each image, in list order, as `export_file_name` in `directory`
/// (each file replaced atomically). Stops at the first image that cannot be
/// written and returns false; the files written before it stay. True when
/// every image was written, and for an empty list. Holds its share of the
/// directory path until it returns. Main thread (the writers may use their
/// own worker threads).
bool export_images_to_directory(std::span<const ExportImage> images, filesys::SharedPath directory);

}  // namespace core::model
