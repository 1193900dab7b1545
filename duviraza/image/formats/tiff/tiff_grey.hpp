#pragma once

#include <OpenImageIO/typedesc.h>

#include <cstdint>

#include "duviraza/image/float_copy.hpp"

// Grey TIFFs (PhotometricInterpretation 1, black at 0, or 0, white at 0):
// the first sample of a pixel is its grey, the first extra sample its
// alpha where it is one (`tiff_samples.hpp`), and any others are left
// out. The grey of a file whose white is 0 is turned round at every depth
// and its alpha never, as libtiff's RGBA interface reads the integer ones;
// but the codec library's reader turns round every sample of a byte or
// less, the alpha too, and none of wider samples or floats, so what is
// turned round here depends on who read them.
namespace duviraza::image {

/// The channels of a grey picture taken for colour and alpha: the first for
/// all three colours, the second (the first extra sample) for alpha where
/// it is one (`has_alpha`). Pure.
ChannelsTaken grey_channels_taken(bool has_alpha);

/// Who hands back the samples of a grey picture whose white is 0.
enum class GreyReader {
  kCodec,          ///< the codec library's reader, from libtiff's decoded samples
  kRgbaInterface,  ///< the codec library's reader, through libtiff's RGBA interface
  /// as stored: read here through libtiff's decoder (`tiff_stored_reader.hpp`),
  /// or by the codec library's reader taking the file for black at 0 (a
  /// file whose directory names no colour model, which libtiff takes for
  /// white at 0 of the CCITT codes)
  kAsStored,
};

/// Which samples of each pixel are turned round.
struct SamplesTurned {
  bool grey = false;    ///< the first
  bool others = false;  ///< all after the first
};

/// The samples of each pixel of a grey picture whose white is 0, of type
/// `stored` as `reader` hands them back, that are turned round so that its
/// grey is turned round and nothing else: the others of a byte or less
/// (which the codec's reader turned round with the grey, and this turns back),
/// else the grey, which is as stored; nothing through libtiff's RGBA
/// interface, which turns the grey round itself. Pure.
SamplesTurned samples_to_turn_round(GreyReader reader, OIIO::TypeDesc stored);

/// Turns round in place the samples `turned` of `count` pixels of
/// `channels` samples of type `stored`: an integer's bits are turned round
/// (the maximum less the value, for an unsigned one, as libtiff does), a
/// float becomes 1 less the value. Any thread.
void turn_samples_round(unsigned char* samples, OIIO::TypeDesc stored, int channels, std::uint64_t count,
                        SamplesTurned turned);

}  // namespace duviraza::image
