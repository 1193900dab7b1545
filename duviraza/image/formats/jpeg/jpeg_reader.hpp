#pragma once

#include <cstdint>
#include <optional>
#include <span>

// JPEG read through libjpeg's own interface, with an error manager that
// judges every warning of a decode. libjpeg's standard one passes on only
// the first warning, so a harmless one (zero bytes padding the file before
// its end, bytes a photo editor left after its metadata, an APP14 marker's
// unknown colour transform code) would hide any that came after it: a scan
// that ends early or holds a bad code, which libjpeg makes up with zeros.
namespace duviraza::image {

/// The picture a JPEG's frame header declares, and the channels its decode
/// gives: 1 for grey, 3 for colour (CMYK and YCCK become RGB), else the
/// components as stored.
struct JpegFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int channels = 0;
  /// What a decode holds besides the rows it hands on, at its highest: for
  /// a file of several scans (progressive, or a scan a component) libjpeg's
  /// DCT coefficients of every component of the whole picture; for every
  /// file a few rows of blocks of every component and the band of rows
  /// handed on at once (a file of one scan is decoded a row of blocks at a
  /// time).
  std::uint64_t held_bytes = 0;
};

/// The frame of `bytes` as libjpeg reads it, from the markers up to the
/// first scan; no room is made for the picture. Nothing when libjpeg cannot
/// read that far, or warns of damage on the way. Any thread.
std::optional<JpegFrame> read_jpeg_frame(std::span<const std::uint8_t> bytes);

/// Takes a JPEG's rows as its decode gives them.
class JpegRows {
 public:
  /// Once, before the first row. May throw (std::bad_alloc), which ends the
  /// decode.
  virtual void start(const JpegFrame& frame) = 0;
  /// The next `count` rows, top row first: `frame.channels` 8-bit samples
  /// a pixel, packed. May throw.
  virtual void take(std::uint32_t count, const std::uint8_t* samples) = 0;

 protected:
  JpegRows() = default;
  JpegRows(const JpegRows&) = default;
  JpegRows& operator=(const JpegRows&) = default;
  ~JpegRows() = default;
};

/// Decodes `bytes` whole, up to the end-of-image marker, handing its rows to
/// `rows` as they come, as stored (the orientation an EXIF block names is not
/// applied). The caller judges the picture's size first (`read_jpeg_frame`).
/// False when libjpeg fails (12-bit samples among it) or warns of anything but
/// what leaves the picture whole (zero bytes of padding before the end-of-image
/// marker or ending arithmetic-coded data, an unknown colour transform code in
/// the APP14 marker, sequential scan parameters outside the baseline range):
/// data that is corrupt or ends early is refused wherever it comes in the
/// stream, a bad Huffman code among it, and so are bytes between two segments
/// (only 0xFF fill bytes should stand there; a byte put into a table or taken
/// from a scan's header leaves some), and bytes left between a scan's data and
/// the marker after it (the decoder had lost its place in the data), or after a
/// marker without parameters (TEM) that cut the data short; the rows handed on
/// are then of no use. Bytes left after an APPn or COM segment before the first
/// scan are kept (photo editors and camera tools leave them after their
/// metadata), but a scan that then needs a Huffman table or arithmetic
/// conditioning no segment defined, which libjpeg would make up, is refused:
/// the bytes may be that table, its marker lost. Bytes left after a
/// Huffman-coded progressive scan that refines coefficients are kept (some
/// photo editors leave them), and so damage in an earlier scan that shows only
/// there passes, with another picture. False too for a file of several scans
/// that ends between two of them, its end-of-image marker put back, of which
/// libjpeg says nothing: some coefficient of some component no scan coded.
/// False too, at the header of the scan that goes past it, for a file whose
/// scans together visit the picture's blocks more often than 16 times over,
/// and 64 times more for each byte of the file: libjpeg goes over every block
/// of a scan's components for each scan, however few bytes the scan's data
/// takes, and a file of some hundreds of scans of a large picture of few
/// bytes, which it reads whole, keeps it at work for minutes. Not every damage
/// can be seen, though: an arithmetic-coded scan may end at a
/// marker before its last block (an encoder leaves out the zero bytes that
/// would end it, and the decoder puts them back), so one cut short with a
/// marker after the cut decodes as libjpeg fills it in; a progressive file may
/// leave out the scans that refine its coefficients' last bits, so one cut
/// before those decodes at the precision its scans give; a byte put into a
/// quantization table whose last value is 255 leaves 0xFF, a fill byte; a table
/// defined twice, the second one's marker lost after a metadata segment, leaves
/// the first one in use; and a changed byte that libjpeg still reads as a
/// table, or as codes for every block to within the bytes it reads ahead, gives
/// another picture. Any thread; throws what `rows` throws.
bool decode_jpeg(std::span<const std::uint8_t> bytes, JpegRows& rows);

}  // namespace duviraza::image
