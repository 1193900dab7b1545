#pragma once

#include <cstdint>

// The two limits every decode keeps, what a decode holds as it judges it
// before it makes room for the picture, and the gate a caller shares its
// decodes' memory through. Every format's reader judges its decode here;
// `load.hpp` passes the limits and the gate on to its callers.
namespace duviraza::image {

/// A decode may hold at most this many bytes of the picture's samples at
/// once: those of every channel the file stores, as many of them as the
/// reader holds at once (the band of rows it is given and the codec
/// library's own buffers).
inline constexpr std::uint64_t kMaxDecodedImageBytes = 512ull * 1024 * 1024;

/// The RGBA float copy a decode hands back may take at most this many bytes
/// (16 a pixel: an 8192 x 8192 picture takes 1 GiB). Bounded apart from the
/// samples, so that a small file declaring a huge grey picture, whose float
/// copy would be sixteen times its samples, is refused all the same.
inline constexpr std::uint64_t kMaxFloatCopyBytes = 2048ull * 1024 * 1024;

/// What a decode will hold at its highest, as it judges it from the sizes
/// the file declares before it makes room for the picture.
struct DecodeFootprint {
  std::uint64_t pixels = 0;        ///< of the picture; its float copy takes 16 bytes each
  std::uint64_t sample_bytes = 0;  ///< the samples and the reader's buffers held at once
  std::uint64_t input_bytes = 0;   ///< the file's bytes, held by the caller throughout
  /// Everything together (saturating).
  std::uint64_t bytes() const;
  bool operator==(const DecodeFootprint&) const = default;
};

/// Asked by a decode whether it may go on, once it knows its footprint and
/// before it makes room for the picture (for the readers that build the
/// picture while they open a file, before the file is opened). A decode
/// whose footprint passes the limits above is refused without asking. A
/// decode may ask again, with a larger footprint, when the opened file holds
/// more than its header said. Callers whose decodes run side by side share
/// their memory through it; the gate may wait.
class DecodeGate {
 public:
  /// False refuses the decode (as `FormatCorrupt`).
  virtual bool admit(const DecodeFootprint& footprint) = 0;

 protected:
  DecodeGate() = default;
  DecodeGate(const DecodeGate&) = default;
  DecodeGate& operator=(const DecodeGate&) = default;
  ~DecodeGate() = default;
};

/// Whether a decode of `footprint` stays within both limits: at most
/// `kMaxDecodedImageBytes` of samples held at once and a float copy of at
/// most `kMaxFloatCopyBytes`. A picture without pixels does not fit. The
/// file's own bytes are the caller's and count towards neither. Any thread.
bool fits_decode_limits(const DecodeFootprint& footprint);

/// The footprint of a decode that holds the whole picture of `width` x
/// `height` in its samples (`stored_pixel_bytes` a pixel as the reader gives
/// them, 0 for a decoder that writes the floats directly) beside its float
/// copy; saturating.
DecodeFootprint whole_picture_footprint(std::uint64_t width, std::uint64_t height,
                                        std::uint64_t stored_pixel_bytes);

/// Whether a decode that holds the whole picture in its samples fits the
/// limits (`fits_decode_limits` of `whole_picture_footprint`); an empty
/// picture does not. Any thread.
bool fits_decode_limit(std::uint64_t width, std::uint64_t height, std::uint64_t stored_pixel_bytes);

/// Whether a decode of `footprint` may go on: it fits the limits and `gate`
/// admits it (asked only then). Any thread.
bool admitted(const DecodeFootprint& footprint, DecodeGate& gate);

/// A picture as its header declares it, read before any reader sees the
/// file: for the formats whose readers make room for the picture, or set up
/// buffers of its size, while they open the file.
struct DeclaredPicture {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t pixel_bytes = 0;  // the fewest bytes a pixel the reader gives
  std::uint64_t reader_bytes = 0;  // what the reader holds besides (a JPEG's coefficients and rows)
  bool operator==(const DeclaredPicture&) const = default;
};

}  // namespace duviraza::image
