/*
 * Encodes interleaved RGBA floats into a complete OpenEXR file held in memory. The header fixes
 * channels and tiling, a frame buffer describes the caller's pixels in place, and the tiled writer
 * pulls from it and pushes encoded bytes into a seekable stream. The finished buffer is then moved
 * out, or an exception becomes the error string.
 */
#include "duviraza/image/formats/openexr/writer.hpp"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfTiledOutputFile.h>

#include <cstring>
#include <exception>

#include "duviraza/image/formats/openexr/threads.hpp"

namespace duviraza::image::openexr {
namespace {

// An OpenEXR output stream that collects the file in memory, so nothing
// reaches the disk before encoding has succeeded.
class MemoryStream final : public Imf::OStream {
 public:
  MemoryStream() : Imf::OStream("memory") {}
  void write(const char c[], int n) override {
    // The buffer grows only when a write passes its end, so one after a seek back overwrites in
    // place: 8 bytes at position 16 of 100 leave the size at 100.
    const std::size_t end = position_ + static_cast<std::size_t>(n);
    if (end > bytes_.size()) bytes_.resize(end);
    std::memcpy(bytes_.data() + position_, c, static_cast<std::size_t>(n));
    position_ = end;
  }
  std::uint64_t tellp() override { return position_; }
  void seekp(std::uint64_t pos) override { position_ = pos; }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_exr(
    const std::vector<mathlib::Vec4>& pixels, std::uint32_t width, std::uint32_t height) {
  try {
    // Must precede the output file, which sizes its tile buffers by the pool's thread count when
    // constructed.
    use_fixed_threads();
    Imf::Header header(static_cast<int>(width), static_cast<int>(height));
    header.compression() = Imf::RLE_COMPRESSION;
    header.lineOrder() = Imf::RANDOM_Y;
    header.setTileDescription(Imf::TileDescription(64, 64, Imf::ONE_LEVEL));
    for (const char* name : {"R", "G", "B"}) header.channels().insert(name, Imf::Channel(Imf::FLOAT, 1, 1, false));
    header.channels().insert("A", Imf::Channel(Imf::FLOAT, 1, 1, true));

    Imf::FrameBuffer frame;
    // Slice takes a mutable pointer, but writing a file only reads through it.
    char* base = const_cast<char*>(reinterpret_cast<const char*>(pixels.data()));
    const std::size_t x_stride = sizeof(mathlib::Vec4);
    const std::size_t y_stride = x_stride * width;
    const char* names[] = {"R", "G", "B", "A"};
    for (int c = 0; c < 4; ++c)
      frame.insert(names[c], Imf::Slice(Imf::FLOAT, base + c * sizeof(float), x_stride, y_stride));

    MemoryStream stream;
    {
      Imf::TiledOutputFile file(stream, header);
      file.setFrameBuffer(frame);
      // Tile ranges are inclusive: a width of 130 gives three tiles across, 0 to 2.
      file.writeTiles(0, file.numXTiles() - 1, 0, file.numYTiles() - 1);
    }
    // Taken only after the file's destructor has run, since that seeks back to fill in the tile
    // offset table.
    return stream.take();
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace duviraza::image::openexr
