#pragma once

#include <span>
#include <string>
#include <string_view>

#include "duviraza/image/float_copy.hpp"

// Which channels of an OpenEXR picture are its colour and its alpha. An
// OpenEXR file names each channel, and its channels are whatever its writer
// stored: besides colour and alpha, depth (Z), normals, other layers of a
// render ("diffuse.R"). Taken by their place, a fourth channel would be
// alpha whatever it holds: depth taken for coverage scales the colour by
// it. So they are taken by their names.
namespace duviraza::image {

/// The channels of an OpenEXR picture, named `names` in the order the
/// codec hands them back, that make its colour and alpha. Names are matched
/// as the codec matches them, in either case, after the layer (the name up
/// to its last dot). The picture is the channels of no layer where there
/// are any, else the first layer holding colour, else the first layer.
/// Its alpha is its A (or Alpha), else it is opaque. Its colour is its R, G
/// and B (Red, Green, Blue) where it has two or more of them, one missing
/// being 0; grey where it has one of them, or Y with nothing but chroma
/// (RY, BY) beside it (chroma at every pixel: chroma subsampled is read as
/// colour, `exr_luminance_chroma.hpp`); else its channels other than alpha
/// by their place: grey of the first of one or two, RGB of the first three
/// of more, and none (colour 0) of a picture of alpha alone. Pure.
ChannelsTaken exr_channels_taken(std::span<const std::string> names);

/// The layer `exr_channels_taken` takes the picture of channels named
/// `names` from, with its dot ("diffuse."): empty for the channels of no
/// layer. It views one of `names`. Pure.
std::string_view exr_picture_layer(std::span<const std::string> names);

}  // namespace duviraza::image
