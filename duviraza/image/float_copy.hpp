#pragma once

#include <OpenImageIO/typedesc.h>

#include <cstdint>
#include <span>

#include "mathlib/vec.hpp"

// The RGBA float copy a decode hands back, made from the samples a reader
// gives in their stored type: the codec library's bands and whole
// pictures, and libjpeg's rows. Every sample of it is finite.
namespace duviraza::image {

/// The channels of a pixel, of those a reader hands back, that become the
/// red, green, blue and alpha of the float copy: grey is one channel taken
/// for all three colours. -1 takes none: colour 0, alpha 1.
struct ChannelsTaken {
  int red = -1;
  int green = -1;
  int blue = -1;
  int alpha = -1;
};

/// The channels taken by their place, as most kinds store them: one is
/// grey, two grey and alpha, three RGB, four or more RGBA and channels of
/// their own after. Pure.
ChannelsTaken channels_by_position(int channels);

/// Converts `count` pixels of `channels` samples of type `stored` into RGBA
/// floats, the channels `taken` (each below `channels`) in their places,
/// every sample finite (`finite_sample`, by the type the file stores each
/// channel in: `channel_types` where the channels' types differ and the
/// codec converted them all to `stored`, else `stored`). `out` holds
/// `count` pixels. Any thread.
void store_pixels(const unsigned char* samples, OIIO::TypeDesc stored, int channels, std::uint64_t count,
                  const ChannelsTaken& taken, mathlib::Vec4* out,
                  std::span<const OIIO::TypeDesc> channel_types = {});

/// `store_pixels` of the channels taken by their place
/// (`channels_by_position`).
void store_pixels(const unsigned char* samples, OIIO::TypeDesc stored, int channels, std::uint64_t count,
                  mathlib::Vec4* out);

/// The largest finite value a sample of type `stored` holds, as far as a
/// float reaches: 65504 for half, FLT_MAX for float and double (and for the
/// integer types, whose samples are finite anyway). Pure.
float largest_finite_sample(OIIO::TypeDesc stored);

/// A sample a reader gives, as a float, made finite: NaN becomes 0, an
/// infinity the largest finite value of its sign of the type it is stored
/// in (`largest`, from `largest_finite_sample`), and a finite sample stays
/// (a double past a float's reach, which became an infinity as a float, is
/// held to FLT_MAX alike). OpenEXR and float TIFF may store NaN and infinities; a
/// canvas, a composite, an export or the environment made from them would
/// spread them through every blur, filter and sum that reads them. The one
/// rule every float sample leaving a reader passes. Pure; any thread.
float finite_sample(float value, float largest);

/// The channel that `channels_by_position` takes for alpha: the second of
/// two, the fourth of four or more; none (-1) of one or three. Pure.
int alpha_taken(int channels);

/// Divides the colour of each pixel by its alpha, for colour handed back
/// multiplied by it: in floats, so that colour above its alpha (OpenEXR's
/// light brighter than its coverage) stays above 1. Where alpha is 0, or so
/// small that a quotient is not finite (1e-40 under 0.5), the pixel keeps
/// the colour the file stores (`mathlib::color::divided_by_alpha`, the rule
/// exports follow too): nothing of the colour apart from alpha is left to
/// recover, and finite samples never decode to infinite colour.
/// Apart from a DDS's division (`unpremultiply_dds`), which keeps a
/// transparent pixel's colour alike but whose results are its codec's 8-bit
/// steps, clamped: one body for both would change one or the other. Any
/// thread.
void divide_by_alpha(std::span<mathlib::Vec4> pixels);

}  // namespace duviraza::image
