#include "core/model/export_images.hpp"

namespace core::model {

std::string export_file_name(std::string_view name, duviraza::image::ImageFormat format) {
  std::string file(name);
  for (char& c : file)
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  file += '.';
  file += duviraza::image::image_format_extension(format);
  return file;
}

bool export_images_to_directory(std::span<const ExportImage> images, filesys::SharedPath directory) {
  for (const ExportImage& image : images) {
    auto file = filesys::PersistentFile::file_system(*directory / export_file_name(image.name, image.format));
    // The reason of a failure is dropped: the export operation shows its own
    // notification.
    if (!duviraza::image::export_image(image, file, image.format, image.high_precision)) return false;
  }
  return true;
}

}  // namespace core::model
