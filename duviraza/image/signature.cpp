/*
 * Tells an image's kind by comparing its leading bytes with fixed signatures in turn, returning at
 * the first match. Each comparison checks the length first, so short or empty input falls through
 * to Unknown. A match says nothing about the rest of the file.
 */
#include "duviraza/image/signature.hpp"

#include <cstring>
#include <string_view>

namespace duviraza::image {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view sig, std::size_t at = 0) {
  return bytes.size() >= at + sig.size() && std::memcmp(bytes.data() + at, sig.data(), sig.size()) == 0;
}

}  // namespace

ImageKind recognise_image_kind(std::span<const std::uint8_t> b) {
  using namespace std::string_view_literals;
  if (starts_with(b, "\x89PNG\r\n\x1a\n"sv)) return ImageKind::Png;
  if (starts_with(b, "\xff\xd8\xff"sv)) return ImageKind::Jpeg;
  if (starts_with(b, "GIF89a"sv) || starts_with(b, "GIF87a"sv)) return ImageKind::Gif;
  // Bytes 4 to 7 hold the RIFF chunk's size, which varies, so they are not compared.
  if (starts_with(b, "RIFF"sv) && starts_with(b, "WEBP"sv, 8)) return ImageKind::WebP;
  // Classic TIFF, and BigTIFF (64-bit offsets), which libtiff reads alike.
  if (starts_with(b, "MM\x00\x2a"sv) || starts_with(b, "II\x2a\x00"sv) || starts_with(b, "MM\x00\x2b"sv) ||
      starts_with(b, "II\x2b\x00"sv))
    return ImageKind::Tiff;
  if (starts_with(b, "DDS "sv)) return ImageKind::Dds;
  if (starts_with(b, "BM"sv)) return ImageKind::Bmp;
  // The sv suffix keeps the zero bytes: taken as a C string, this signature would be empty and
  // match every input.
  if (starts_with(b, "\x00\x00\x01\x00"sv)) return ImageKind::Ico;
  if (starts_with(b, "#?RADIANCE"sv) || starts_with(b, "#?RGBE"sv)) return ImageKind::RadianceHdr;
  if (starts_with(b, "\x00\x00"sv) && starts_with(b, "ftypavif"sv, 4)) return ImageKind::Avif;
  if (starts_with(b, "\x76\x2f\x31\x01"sv)) return ImageKind::OpenExr;
  if (starts_with(b, "qoif"sv)) return ImageKind::Qoi;
  if (b.size() >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '7')
    return b[1] == '7' ? ImageKind::Pam : ImageKind::Pnm;
  if (starts_with(b, "farbfeld"sv)) return ImageKind::Farbfeld;
  return ImageKind::Unknown;
}

}  // namespace duviraza::image
