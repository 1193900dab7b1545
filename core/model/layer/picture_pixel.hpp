#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/model/domain.hpp"
#include "core/model/layer/canvas.hpp"
#include "mathlib/color/color.hpp"
#include "mathlib/vec.hpp"

// How pixels from outside the program enter a canvas: the one rule that an
// image imported into a layer and a scene's texture filling a layer's
// channel both follow, so that a picture gives the same canvas whichever
// way it comes in, and the rule by which the pages of a document and the
// tiles of an undo snapshot are made sound as they are read. Pure; any
// thread.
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

/// A texel of a colour canvas (colour multiplied by alpha) with its alpha
/// held within [0, 1], the one rule for an alpha from outside that lies
/// past it: the colour apart from alpha is kept and multiplied by the held
/// alpha. So an alpha above 1 becomes 1 over the colour divided by it, and
/// one below 0 (or NaN) gives transparent black; a texel whose alpha lies
/// within [0, 1] stays bit for bit.
///
/// Why: a canvas's composite lays a texel over the layers below by its
/// alpha, and an alpha past 1 takes more of them away than there is (a brown
/// texel under an alpha of 2 turns green; the largest float cuts a
/// see-through hole into the model and an export of alpha 0). Coverage
/// cannot pass whole, so an artist expects the picture's colour, opaque:
/// the colour a viewer shows for it, the colour a file keeping colour apart
/// from alpha stores, and the colour an export of the canvas writes back
/// (exports take colour apart from alpha), so the picture read again gives
/// the same canvas. Keeping the multiplied colour instead would brighten the
/// texel by its alpha, and would make one picture give two canvases by how
/// its file keeps colour. Pure; any thread.
Color held_to_unit_alpha(Color texel);

/// The colour a canvas of `format` is given (through `set_pixel`) for the
/// picture pixel `pixel`, whose colour is held as `held`. A colour canvas
/// (`ByteColor`, `FloatColor`) holds colour multiplied by alpha, its alpha
/// within [0, 1] (`held_to_unit_alpha`): colour apart from alpha is
/// multiplied by the alpha so held, colour multiplied already is kept bit
/// for bit where the alpha lies within, and where alpha is 0 or below the
/// canvas takes transparent black, whatever colour the picture holds there
/// (colour a file stores under an alpha of 0 would otherwise be added onto
/// the layers below, as light without coverage). A channel canvas takes the
/// pixel as it is: its red channel is the value, stored alone, so the
/// picture's alpha never reaches it (pictures for channel canvases are read
/// apart from alpha, and their values are not colour).
Color picture_pixel_for_canvas(mathlib::Vec4 pixel, CanvasFormat format, PictureColor held);

/// A colour stored outside the program (a layer's constant colour in a
/// document) made sound: each channel finite by the image reader's rule
/// (`mathlib::held_finite`: NaN 0, an infinity the largest float of its
/// sign), then its alpha held within [0, 1] (`held_to_unit_alpha`). Pure.
Color held_stored_color(Color color);

/// Makes the stored pixels of a canvas of `kind` in `bytes` (whole pixels
/// in the canvas byte layout, as a document's page or an undo tile holds
/// them) sound in place: every float of `Rgba32F` and `R32F` pixels finite
/// and every `Rgba32F` alpha within [0, 1], each pixel by
/// `held_stored_color` (an `R32F` value by its finite rule alone); byte
/// kinds hold nothing else and are left as they are. Pixels already sound
/// stay bit for bit. Any thread; the caller owns `bytes`.
void hold_stored_pixels(PixelKind kind, std::span<std::byte> bytes);

}  // namespace core::model::layer
