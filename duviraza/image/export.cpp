/*
 * Encodes a picture of RGBA floats as PNG, JPEG, TIFF or OpenEXR bytes in memory and then hands
 * them to a file. `export_image` runs `encode_image` first and writes only if it succeeded. There
 * the dimensions are checked before any sample is read; OpenEXR goes to its own writer, and the
 * other formats are quantised, or passed on as floats, and go through OpenImageIO. JPEG bytes get
 * one more pass over their header segments. Errors travel back as values, and the calls share no
 * mutable state here.
 */
#include "duviraza/image/export.hpp"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>


#include <cmath>
#include <cstring>

#include "duviraza/image/formats/openexr/writer.hpp"

namespace duviraza::image {
namespace {

using Error = ImageExportError;

std::unexpected<Error> fail(Error::Kind kind, std::string message) {
  return std::unexpected(Error{kind, std::move(message)});
}

// Encodes interleaved samples through the codec library into memory.
std::expected<std::vector<std::uint8_t>, Error> encode_with_codec(const char* format, const OIIO::ImageSpec& spec,
                                                                  const void* samples) {
  const std::string name = std::string("export.") + format;
  // The made-up file name only selects the writer by its extension; the bytes go to `memory`.
  auto out = OIIO::ImageOutput::create(name);
  if (!out) return fail(Error::Kind::Other, OIIO::geterror());
  OIIO::Filesystem::IOVecOutput memory;
  if (!out->supports("ioproxy")) return fail(Error::Kind::Other, std::string(format) + " writer cannot write to memory");
  // The proxy has to be set before `open`, which would otherwise create a file of that name.
  out->set_ioproxy(&memory);
  // The chain stops at the first failing step, so `geterror` reports that one. `close` comes
  // before the buffer is read because a writer may finish the file only then.
  if (!out->open(name, spec) || !out->write_image(spec.format, samples) || !out->close())
    return fail(Error::Kind::Other, out->geterror());
  return std::vector<std::uint8_t>(memory.buffer().begin(), memory.buffer().end());
}

// `T` must hold `max`, and `channels` is at most 4. With 3, alpha is left out and the colour is
// not blended with it.
template <typename T>
std::vector<T> quantize_all(const IrTexture& image, int channels, std::uint32_t max) {
  std::vector<T> out;
  out.reserve(image.pixels.size() * static_cast<std::size_t>(channels));
  for (const auto& px : image.pixels)
    for (int c = 0; c < channels; ++c) out.push_back(static_cast<T>(quantize_channel(px[c], max)));
  return out;
}

// The codec writes a JFIF 1.01 header and an empty Exif block after it;
// an exported JPEG is a plain JFIF 1.02 file with nothing but the image, so
// the version is raised and Exif blocks are dropped. Only the application
// segments between the start marker and the first table are looked at.
void make_plain_jfif(std::vector<std::uint8_t>& b) {
  std::size_t i = 2;  // after the start-of-image marker
  while (i + 4 <= b.size() && b[i] == 0xff && b[i + 1] >= 0xe0 && b[i + 1] <= 0xef) {
    // The big-endian length counts its own two bytes but not the marker: at i = 2, a length of 16
    // gives end = 20. Even a length of 0 moves on by 2, so the loop ends.
    const std::size_t end = i + 2 + (std::size_t{b[i + 2]} << 8 | b[i + 3]);
    if (end > b.size()) return;
    const bool jfif = b[i + 1] == 0xe0 && end - i >= 16 && std::memcmp(&b[i + 4], "JFIF", 5) == 0;
    // Six bytes are compared: the four letters, the written zero and the literal's own terminator.
    const bool exif = b[i + 1] == 0xe1 && end - i >= 10 && std::memcmp(&b[i + 4], "Exif\0", 6) == 0;
    if (jfif) {
      // The version follows marker (2), length (2) and "JFIF" with its zero (5), hence offset 9.
      b[i + 9] = 1;  // version 1.02
      b[i + 10] = 2;
    }
    if (exif) {
      b.erase(b.begin() + static_cast<std::ptrdiff_t>(i), b.begin() + static_cast<std::ptrdiff_t>(end));
      // After the erase the next segment starts at `i`, so `i` must stay.
      continue;
    }
    i = end;
  }
}

// The sides are cast to int, so callers must have checked that they fit.
OIIO::ImageSpec make_spec(const IrTexture& image, int channels, OIIO::TypeDesc type) {
  OIIO::ImageSpec spec(static_cast<int>(image.width), static_cast<int>(image.height), channels, type);
  // Samples are written as given: no association or disassociation of alpha.
  spec.attribute("oiio:UnassociatedAlpha", 1);
  return spec;
}

}  // namespace

const char* image_format_extension(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png: return "png";
    case ImageFormat::Jpg: return "jpg";
    case ImageFormat::Tiff: return "tiff";
    case ImageFormat::Exr: return "exr";
  }
  // Reached only by a number outside the enum.
  return "png";
}

std::uint16_t quantize_channel(float value, std::uint32_t max) {
  if (!(value > 0.0f)) return 0;  // negative, zero and NaN
  if (value >= 1.0f) return static_cast<std::uint16_t>(max);
  // With max 255, 0.5 gives 127.5 and so 128.
  return static_cast<std::uint16_t>(std::round(value * static_cast<float>(max)));
}

std::expected<std::vector<std::uint8_t>, ImageExportError> encode_image(const IrTexture& image,
                                                                        ImageFormat format,
                                                                        bool high_precision) {
  // The product is taken in 64 bits: in 32, 65536 x 65536 would wrap to 0 and match an empty
  // picture.
  const bool dims_match = image.width > 0 && image.height > 0 &&
                          image.pixels.size() == std::uint64_t{image.width} * image.height;
  switch (format) {
    case ImageFormat::Exr: {
      if (!dims_match) return fail(Error::Kind::InvalidInput, "EXR image dimensions do not match its pixels");
      auto bytes = openexr::encode_exr(image.pixels, image.width, image.height);
      if (!bytes) return fail(Error::Kind::Other, bytes.error());
      return std::move(*bytes);
    }
    case ImageFormat::Png:
    case ImageFormat::Tiff:
    case ImageFormat::Jpg:
      break;
  }
  if (!dims_match) return fail(Error::Kind::InvalidInput, "Image dimensions do not match its pixels");
  if (image.width > 0x7fffffff || image.height > 0x7fffffff)
    return fail(Error::Kind::InvalidInput, "Image is too large to encode");

  if (format == ImageFormat::Png) {
    if (high_precision) {
      auto samples = quantize_all<std::uint16_t>(image, 4, 65535);
      OIIO::ImageSpec spec = make_spec(image, 4, OIIO::TypeDesc::UINT16);
      spec.attribute("png:compressionLevel", 1);
      return encode_with_codec("png", spec, samples.data());
    }
    auto samples = quantize_all<std::uint8_t>(image, 4, 255);
    OIIO::ImageSpec spec = make_spec(image, 4, OIIO::TypeDesc::UINT8);
    spec.attribute("png:compressionLevel", 1);
    return encode_with_codec("png", spec, samples.data());
  }
  if (format == ImageFormat::Tiff) {
    if (high_precision) {
      OIIO::ImageSpec spec = make_spec(image, 4, OIIO::TypeDesc::FLOAT);
      spec.attribute("compression", "none");
      // The floats go out unquantised, so values outside 0 to 1 are not clamped; this relies on
      // each pixel being four packed floats.
      return encode_with_codec("tif", spec, image.pixels.data());
    }
    auto samples = quantize_all<std::uint8_t>(image, 4, 255);
    OIIO::ImageSpec spec = make_spec(image, 4, OIIO::TypeDesc::UINT8);
    spec.attribute("compression", "none");
    return encode_with_codec("tif", spec, samples.data());
  }
  // JPEG stores each side in 16 bits, hence a tighter limit than the one above.
  if (image.width > 65535 || image.height > 65535)
    return fail(Error::Kind::InvalidInput, "JPEG image sides must lie in 1 to 65535");
  auto samples = quantize_all<std::uint8_t>(image, 3, 255);
  OIIO::ImageSpec spec = make_spec(image, 3, OIIO::TypeDesc::UINT8);
  spec.attribute("Compression", "jpeg:90");
  spec.attribute("jpeg:subsampling", "4:4:4");
  auto bytes = encode_with_codec("jpg", spec, samples.data());
  if (bytes) make_plain_jfif(*bytes);
  return bytes;
}

std::expected<void, ImageExportError> export_image(const IrTexture& image, const filesys::PersistentFile& file,
                                                   ImageFormat format, bool high_precision) {
  auto bytes = encode_image(image, format, high_precision);
  if (!bytes) return std::unexpected(bytes.error());
  // The kind depends on where the file lives, not on what went wrong.
  if (auto written = file.write(*bytes); !written)
    return fail(file.is_file_system() ? Error::Kind::Io : Error::Kind::Other, written.error().message);
  return {};
}

}  // namespace duviraza::image
