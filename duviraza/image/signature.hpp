#pragma once

#include <cstdint>
#include <span>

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

/// The kind whose signature the bytes start with; the first match in a fixed
/// order wins (PNG, JPEG, GIF, WebP, TIFF, DDS, BMP, ICO, HDR, AVIF, EXR, QOI,
/// PNM, farbfeld). TIFF is classic TIFF ("II*\0", "MM\0*") or BigTIFF
/// ("II+\0", "MM\0+"). Radiance HDR files begin "#?RADIANCE" or, from some
/// writers, "#?RGBE". Too short or unmatched input is `Unknown`.
ImageKind recognise_image_kind(std::span<const std::uint8_t> bytes);

}  // namespace duviraza::image
