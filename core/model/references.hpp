#pragma once

#include <cstdint>
#include <vector>

#include "core/model/object_serial.hpp"
#include "core/model/runtime_cell.hpp"
#include "core/model/shared_text.hpp"
#include "mathlib/vec.hpp"

namespace core::model {

/// An 8-bit RGBA colour.
struct U8Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(U8Color, U8Color) = default;
};

/// The GPU texture, views, buffers and bind group of a reference image
/// (defined by core/render).
struct ReferenceImageGpu;

/// A picture on the reference board. Stored fields in stored order.
struct ImageReference {
  SharedText name;
  /// Width x height colours, rows from the top.
  std::vector<U8Color> pixels;
  /// Width (x) and height (y) in pixels.
  mathlib::UVec2 resolution;
  bool visible = true;
  /// Board units.
  mathlib::Vec2 position;
  float scale = 1.0f;

  /// The image's identity in memory (never stored): what a question about
  /// this image (deleting it) holds on to while the list may change.
  ObjectSerial serial;

  /// Absent until core/render creates the image's texture.
  RuntimeCell<ReferenceImageGpu> gpu;

  friend bool operator==(const ImageReference&, const ImageReference&) = default;
};

/// The reference images in drawing order (the last on top).
struct ReferencesContainer {
  std::vector<ImageReference> images;

  /// Appends `image`, then lays every reference out again (`distribute`).
  /// Main thread.
  void add_image(ImageReference image);

  /// Lays every reference out on a grid of ceil(sqrt(n)) columns: reference
  /// k at column k mod c, row k div c, at (col x (scale x width + 100),
  /// row x (scale x height + 100)) by its own size; then empties every
  /// reference's GPU slot so the next frame makes them for the new layout.
  /// Nothing for an empty list. Main thread.
  void distribute();

  friend bool operator==(const ReferencesContainer&, const ReferencesContainer&) = default;
};

}  // namespace core::model
