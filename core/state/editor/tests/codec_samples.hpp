#pragma once

#include <filesystem>

#include "scene-ir/scene/scene.hpp"

namespace editor_test {

/// The image file at `path` as the codec library itself decodes it, samples
/// as the file stores them: neither associated nor disassociated with alpha,
/// whatever the file says its alpha is. Top row first; a file without alpha
/// reads alpha 1. An undecodable file fails the test and gives no pixels.
/// Kept apart from the program's own reader so that exported files are
/// judged by a decoder that shares none of the program's code.
scene_ir::scene::IrTexture read_stored_samples(const std::filesystem::path& path);

/// Writes `picture` to `path` through the codec library, 32-bit float RGBA
/// samples as given, in the format the extension names (".exr", ".tif"),
/// its alpha marked as associated with colour (the colour is taken to be
/// multiplied by it). Fails the test when the file cannot be written.
void write_associated_samples(const std::filesystem::path& path, const scene_ir::scene::IrTexture& picture);

/// As `write_associated_samples`, for a TIFF whose alpha is marked as
/// unassociated (colour kept apart from it).
void write_unassociated_samples(const std::filesystem::path& path, const scene_ir::scene::IrTexture& picture);

}  // namespace editor_test
