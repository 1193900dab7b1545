#pragma once

#include <cstdint>

#include "core/model/domain.hpp"
#include "mathlib/color/color.hpp"
#include "mathlib/vec.hpp"

// How a pixel of a decoded picture enters a canvas: the one rule that an
// image imported into a layer and a scene's texture filling a layer's
// channel both follow, so that a picture gives the same canvas whichever
// way it comes in. Pure; any thread.
namespace core::model::layer {

/// How a decoded picture holds its colour: apart from alpha, as the image
/// reader hands it by default and as every scene importer's texture holds
/// it; or multiplied by alpha, as the reader hands it when asked to (the
/// samples of a file that stores colour so, OpenEXR's among them, kept as
/// the file holds them).
enum class PictureColor : std::uint8_t { ApartFromAlpha, MultipliedByAlpha };

/// How a picture for a canvas of `format` is best read from its file:
/// multiplied by alpha for a colour canvas, which then keeps a file's own
/// multiplied colour bit for bit (dividing it to multiply it again would
/// lose its last bits); apart from alpha for a channel canvas, whose values
/// are not colour.
PictureColor picture_color_to_read(CanvasFormat format);

/// The colour a canvas of `format` is given (through `set_pixel`) for the
/// picture pixel `pixel`, whose colour is held as `held`. A colour canvas
/// (`ByteColor`, `FloatColor`) holds colour multiplied by alpha: colour
/// apart from alpha is multiplied by it, colour multiplied already is kept
/// bit for bit, and where alpha is 0 the canvas takes transparent black,
/// whatever colour the picture holds there (colour a file stores under an
/// alpha of 0 would otherwise be added onto the layers below, as light
/// without coverage). A channel canvas takes the pixel as it is (its red
/// channel is the value): pictures for channel canvases are read apart
/// from alpha, and their values are not colour.
mathlib::color::Color picture_pixel_for_canvas(mathlib::Vec4 pixel, CanvasFormat format, PictureColor held);

}  // namespace core::model::layer
