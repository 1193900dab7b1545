#include "duviraza/image/load.hpp"

#include <exception>
#include <optional>
#include <string>

#include "duviraza/image/decoded_rgba.hpp"
#include "duviraza/image/image_kind.hpp"
#include "filesys/text.hpp"
#include "mathlib/color/color.hpp"
#include "support/saturating.hpp"

// The dispatcher: recognises a file's kind and takes the steps its row of
// the registry (`image_kind.hpp`) names; each step is the format's own.
namespace duviraza::image {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Some readers decode the picture, or set up buffers of its size, while
// they open the file (`reads_picture_at_open`); so for those kinds the size
// the header declares is checked, and the gate asked, before anything is
// opened, and a header that cannot be read is refused. Other readers are
// checked after opening, before their pixels are read.
bool declared_size_admitted(ImageKind kind, Bytes bytes, DecodeGate& gate) {
  if (!reads_picture_at_open(kind)) return true;
  const std::optional<DeclaredPicture> declared = declared_picture(kind, bytes);
  if (!declared) return false;
  DecodeFootprint footprint = whole_picture_footprint(declared->width, declared->height, declared->pixel_bytes);
  footprint.sample_bytes = support::saturating_add(footprint.sample_bytes, declared->reader_bytes);
  return admitted(footprint, gate);
}

// Reads `bytes` by the steps of their kind: a decoder of our own where the
// header picks one, else the checks made before any reader sees the file,
// the declared size, a file inside the file read in its place, and the
// kind's reader. An unknown kind, or one never decodable, has no reader.
std::optional<DecodedRgba> read_image(Bytes bytes, DecodeGate& gate, bool premultiply) {
  const ImageKind kind = recognise_image_kind(bytes);
  const FormatReader& format = format_reader(kind);
  if (format.own_decoder_for)
    if (const ImageReader own = format.own_decoder_for(bytes)) return own(bytes, gate, premultiply);
  if (!format.read || !has_sound_structure(kind, bytes) || !declared_size_admitted(kind, bytes, gate))
    return std::nullopt;
  if (format.inner_file)
    if (const std::optional<Bytes> inner = format.inner_file(bytes)) return read_image(*inner, gate, premultiply);
  return format.read(bytes, gate, premultiply);
}

// Gives the gate of a caller the footprint with the bytes of the file.
class CountingInput final : public DecodeGate {
 public:
  CountingInput(DecodeGate& gate, std::uint64_t input_bytes) : gate_(gate), input_bytes_(input_bytes) {}
  bool admit(const DecodeFootprint& footprint) override {
    DecodeFootprint with_input = footprint;
    with_input.input_bytes = input_bytes_;
    return gate_.admit(with_input);
  }

 private:
  DecodeGate& gate_;
  std::uint64_t input_bytes_;
};

// The gate of a decode whose caller shares nothing: only the limits hold it.
class OpenGate final : public DecodeGate {
 public:
  bool admit(const DecodeFootprint&) override { return true; }
};

}  // namespace

std::expected<IrTexture, ImageLoadError> decode_image_rgba32f(std::span<const std::uint8_t> bytes,
                                                               std::string_view name,
                                                               bool premultiply) {
  OpenGate gate;
  return decode_image_rgba32f(bytes, name, premultiply, gate);
}

std::expected<IrTexture, ImageLoadError> decode_image_rgba32f(std::span<const std::uint8_t> bytes,
                                                               std::string_view name,
                                                               bool premultiply, DecodeGate& caller_gate) {
  CountingInput gate(caller_gate, bytes.size());
  std::optional<DecodedRgba> decoded;
  // A decode whose memory cannot be had (an allocation that throws, here or
  // inside the codec library) is a file that cannot be decoded, like any
  // other failure; codecs that fail on their own report it as an error.
  try {
    decoded = read_image(bytes, gate, premultiply);
  } catch (const std::exception&) {
    decoded.reset();
  }
  if (!decoded) return std::unexpected(ImageLoadError::FormatCorrupt);

  if (premultiply && !decoded->multiplied) {
    // Colour under an alpha above 1 may multiply past a float's reach: held
    // to its largest, as an infinity a file stores is (`multiplied_by_alpha`).
    for (auto& px : decoded->pixels) {
      const mathlib::Vec3 rgb = mathlib::color::multiplied_by_alpha({px.x, px.y, px.z}, px.w);
      px = {rgb.x, rgb.y, rgb.z, px.w};
    }
  }
  IrTexture texture;
  texture.name = std::string(name);
  texture.width = decoded->width;
  texture.height = decoded->height;
  texture.pixels = std::move(decoded->pixels);
  return texture;
}

std::expected<IrTexture, ImageLoadError> load_image_file(const filesys::PersistentFile& file,
                                                         bool premultiply) {
  // A file that cannot be read fails like a damaged one: the notifications
  // that show this error name only these two kinds.
  auto bytes = file.read_bytes();
  if (!bytes) return std::unexpected(ImageLoadError::FormatCorrupt);
  return decode_image_rgba32f(*bytes, filesys::path_to_text(file.path().filename()), premultiply);
}

std::expected<IrTexture, ImageLoadError> load_texture_image(const filesys::PersistentFile& file) {
  return load_image_file(file, false);
}

}  // namespace duviraza::image
