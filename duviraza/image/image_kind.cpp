/*
 * Ties each image kind to the functions that recognise, check and read it, through one constant
 * table searched from its first row. A caller first gets a kind from the bytes by signature, then
 * passes that kind, with the same bytes where they are needed, to the other functions, which find
 * its row through `format_reader`. A row sets only what its format offers, so an optional member
 * is tested before it is called. Nothing here changes after start, so calls share no mutable
 * state.
 */
#include "duviraza/image/image_kind.hpp"

#include <algorithm>
#include <iterator>

#include "duviraza/image/formats/avif.hpp"
#include "duviraza/image/formats/bmp/bmp.hpp"
#include "duviraza/image/formats/dds.hpp"
#include "duviraza/image/formats/farbfeld.hpp"
#include "duviraza/image/formats/gif.hpp"
#include "duviraza/image/formats/ico.hpp"
#include "duviraza/image/formats/jpeg/jpeg.hpp"
#include "duviraza/image/formats/openexr/openexr.hpp"
#include "duviraza/image/formats/png.hpp"
#include "duviraza/image/formats/pnm/pam.hpp"
#include "duviraza/image/formats/pnm/pnm.hpp"
#include "duviraza/image/formats/qoi.hpp"
#include "duviraza/image/formats/radiance_hdr.hpp"
#include "duviraza/image/formats/tiff/tiff.hpp"
#include "duviraza/image/formats/tiff/tiff_data_size.hpp"
#include "duviraza/image/formats/webp/webp.hpp"

namespace duviraza::image {
namespace {

using Bytes = std::span<const std::uint8_t>;

// In the order signatures are tried: the first that matches names the kind.
constexpr FormatReader kFormats[] = {
    {.kind = ImageKind::Png,
     .has_signature = has_png_signature,
     .has_sound_structure = has_png_data_for_its_picture,
     .read = read_png},
    {.kind = ImageKind::Jpeg,
     .has_signature = has_jpeg_signature,
     .declared_picture = declared_jpeg_picture,
     .read = read_jpeg},
    {.kind = ImageKind::Gif,
     .has_signature = has_gif_signature,
     .has_sound_structure = has_gif_data_for_its_screen,
     .declared_picture = declared_gif_picture,
     .read = read_gif},
    {.kind = ImageKind::WebP,
     .has_signature = has_webp_signature,
     .has_sound_structure = has_webp_data_for_its_picture,
     .declared_picture = declared_webp_picture,
     .read = read_webp},
    {.kind = ImageKind::Tiff,
     .has_signature = has_tiff_signature,
     .has_sound_structure = has_tiff_data_for_its_picture,
     .read = read_tiff},
    {.kind = ImageKind::Dds, .has_signature = has_dds_signature, .has_sound_structure = is_sound_dds, .read = read_dds},
    {.kind = ImageKind::Bmp,
     .has_signature = has_bmp_signature,
     .own_decoder_for = bmp_decoder_of_our_own,
     .has_sound_structure = is_sound_bmp,
     .declared_picture = declared_bmp_picture,
     .read = read_bmp},
    {.kind = ImageKind::Ico,
     .has_signature = has_ico_signature,
     .has_sound_structure = is_sound_icon,
     .inner_file = first_icon_png,
     .read = read_ico},
    {.kind = ImageKind::RadianceHdr, .has_signature = has_radiance_hdr_signature, .read = read_radiance_hdr},
    {.kind = ImageKind::Avif, .has_signature = has_avif_signature},
    {.kind = ImageKind::OpenExr, .has_signature = has_openexr_signature, .read = read_openexr},
    {.kind = ImageKind::Qoi,
     .has_signature = has_qoi_signature,
     .read = [](Bytes bytes, DecodeGate& gate, bool) { return decode_qoi(bytes, gate); }},
    {.kind = ImageKind::Pnm, .has_signature = has_pnm_signature, .has_sound_structure = is_sound_pnm, .read = read_pnm},
    {.kind = ImageKind::Pam,
     .has_signature = has_pam_signature,
     .read = [](Bytes bytes, DecodeGate& gate, bool) { return decode_pam(bytes, gate); }},
    {.kind = ImageKind::Farbfeld,
     .has_signature = has_farbfeld_signature,
     .read = [](Bytes bytes, DecodeGate& gate, bool) { return decode_farbfeld(bytes, gate); }},
};

// Stands in for a kind that has no row, so `format_reader` can return a reference in every case
// and the tests for an unset member cover unknown kinds too.
constexpr FormatReader kUnknown{};

}  // namespace

ImageKind recognise_image_kind(std::span<const std::uint8_t> bytes) {
  // `has_signature` is called with no test for null, so every row of the table must set it.
  const auto format = std::find_if(std::begin(kFormats), std::end(kFormats),
                                   [&](const FormatReader& f) { return f.has_signature(bytes); });
  return format == std::end(kFormats) ? ImageKind::Unknown : format->kind;
}

// The reference is to a constant of static storage and may be kept. A row can lack `read`, as
// AVIF's does, so test a member before calling it.
const FormatReader& format_reader(ImageKind kind) {
  const auto format =
      std::find_if(std::begin(kFormats), std::end(kFormats), [&](const FormatReader& f) { return f.kind == kind; });
  // Both arms are const lvalues of one type, so the reference binds to the table's row or to
  // `kUnknown` itself, not to a temporary copy.
  return format == std::end(kFormats) ? kUnknown : *format;
}

// True means only that no check objected: JPEG has no check here and passes whatever its bytes, as
// does `ImageKind::Unknown`, while PNG's answer comes from `has_png_data_for_its_picture`.
bool has_sound_structure(ImageKind kind, std::span<const std::uint8_t> bytes) {
  const FormatReader& format = format_reader(kind);
  return !format.has_sound_structure || format.has_sound_structure(bytes);
}

// Answers for the kind alone, without looking at a file: true for JPEG, GIF, WebP and BMP, false
// for the rest.
bool reads_picture_at_open(ImageKind kind) { return format_reader(kind).declared_picture != nullptr; }

std::optional<DeclaredPicture> declared_picture(ImageKind kind, std::span<const std::uint8_t> bytes) {
  const FormatReader& format = format_reader(kind);
  // A kind without this function gives nothing, whatever the bytes; `reads_picture_at_open` tells
  // that case apart.
  return format.declared_picture ? format.declared_picture(bytes) : std::nullopt;
}

}  // namespace duviraza::image
