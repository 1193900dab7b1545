#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "duviraza/image/decode_limits.hpp"
#include "duviraza/image/decoded_rgba.hpp"

// The kinds of image file the reader knows, each recognised by its first
// bytes, and how each is read: the registry the dispatcher (`load.cpp`)
// asks, one row a kind, each step of a row the kind's own code under
// `formats/`. A new format is a folder (or a pair of files) there and a row
// here.
namespace duviraza::image {

/// Image kinds recognised by the first bytes of a file.
enum class ImageKind : std::uint8_t {
  Unknown,
  Png,
  Jpeg,
  Gif,
  WebP,
  Tiff,
  Dds,
  Bmp,
  Ico,
  RadianceHdr,
  Avif,  // recognised, never decodable
  OpenExr,
  Qoi,
  Pnm,  // P1..P6 (P7 is PAM, below)
  Pam,
  Farbfeld,
};

/// How one kind of file is read: the steps the dispatcher takes, in this
/// order. Every step but the signature may be missing.
struct FormatReader {
  ImageKind kind = ImageKind::Unknown;
  /// Whether the bytes start with the kind's signature.
  bool (*has_signature)(std::span<const std::uint8_t> bytes) = nullptr;
  /// The decoder of our own for the files of the kind its header picks (a
  /// BMP's pixels the codec library's reader shows wrong), which judges the
  /// file and asks the gate itself: it reads the file instead of the steps
  /// below. Nothing: the steps below.
  ImageReader (*own_decoder_for)(std::span<const std::uint8_t> bytes) = nullptr;
  /// The checks made before any reader sees the file. Some of the codec
  /// library's readers trust what a header says (a damaged one makes them
  /// divide by zero, loop for minutes or write out of bounds), and the
  /// readers make room for the whole picture before they read its data, so
  /// a file whose header declares far more than its bytes hold would cost
  /// that memory and the time to fill it: a file whose structure would lead
  /// its reader there, or that lacks the data its header declares, is
  /// refused first. Missing: none.
  bool (*has_sound_structure)(std::span<const std::uint8_t> bytes) = nullptr;
  /// The picture the header declares, for the kinds whose reader makes
  /// room for the picture (or buffers of its size) while it opens the
  /// file: judged against the limits, and the gate asked, before the file
  /// is opened; nothing refuses the file. Missing: the reader judges the
  /// size itself once the file is open.
  std::optional<DeclaredPicture> (*declared_picture)(std::span<const std::uint8_t> bytes) = nullptr;
  /// A file inside the file that is read in its place, as a file of its own
  /// kind (an icon's first image that is a PNG); nothing: the file itself.
  std::optional<std::span<const std::uint8_t>> (*inner_file)(std::span<const std::uint8_t> bytes) = nullptr;
  /// The reader, once the steps above have passed. Missing for a kind
  /// recognised but never decodable.
  ImageReader read = nullptr;
};

/// The kind whose signature the bytes start with; the first match in a fixed
/// order wins (PNG, JPEG, GIF, WebP, TIFF, DDS, BMP, ICO, HDR, AVIF, EXR, QOI,
/// PNM, PAM, farbfeld). TIFF is classic TIFF ("II*\0", "MM\0*") or BigTIFF
/// ("II+\0", "MM\0+"). Radiance HDR files begin "#?RADIANCE" or, from some
/// writers, "#?RGBE". Too short or unmatched input is `Unknown`. Any thread.
ImageKind recognise_image_kind(std::span<const std::uint8_t> bytes);

/// How files of `kind` are read; for `Unknown`, no step at all. Any thread.
const FormatReader& format_reader(ImageKind kind);

/// Whether `bytes`, recognised as `kind`, pass the kind's checks made
/// before any reader sees it (`FormatReader::has_sound_structure`); a kind
/// without checks passes. Any thread.
bool has_sound_structure(ImageKind kind, std::span<const std::uint8_t> bytes);

/// Whether the reader of `kind` may allocate memory in proportion to the
/// declared picture while it opens the file: GIF, BMP, JPEG and WebP. The
/// size of such a file is checked before it is opened. Any thread.
bool reads_picture_at_open(ImageKind kind);

/// The picture the header at the start of `bytes` declares, with the
/// smallest pixel the header allows in the type its reader gives, for the
/// kinds `reads_picture_at_open` names (`FormatReader::declared_picture`).
/// Nothing for other kinds and for a header cut short or not of its kind.
/// Any thread.
std::optional<DeclaredPicture> declared_picture(ImageKind kind, std::span<const std::uint8_t> bytes);

}  // namespace duviraza::image
