#include "duviraza/image/jpeg_reader.hpp"

// jpeglib.h leaves the standard types it uses to be declared before it.
#include <cstddef>
#include <cstdio>
#include <csetjmp>

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>

namespace duviraza::image {
namespace {

// The warnings of a picture that decodes whole: bytes between two segments
// that are not a marker (skipped), an Adobe colour transform code libjpeg
// does not know (it goes by the components instead), and scan parameters a
// sequential file should not have (read as the scan says). Every other
// warning says the data is corrupt or ended early and libjpeg made up what
// was missing: a bad Huffman or arithmetic code, a marker in the middle of
// a scan, a missing restart marker, the end of the data before the end of
// the image, a progressive scan out of order.
bool leaves_picture_whole(int warning) {
  return warning == JWRN_EXTRANEOUS_DATA || warning == JWRN_ADOBE_XFORM || warning == JWRN_NOT_SEQUENTIAL;
}

// libjpeg's error manager, and where a decode goes back to when it stops:
// on an error, and on the first warning that is damage. libjpeg reports
// through the manager it is given, which must come first.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf stop;
};

[[noreturn]] void stop_decode(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->stop, 1);
}

// Level -1 is a warning; higher levels are traces, never damage.
void judge_message(j_common_ptr cinfo, int level) {
  if (level < 0 && !leaves_picture_whole(cinfo->err->msg_code)) stop_decode(cinfo);
}

// Nothing is printed: the outcome is the decode's.
void print_nothing(j_common_ptr) {}

// A decompressor reading `bytes`, destroyed with the object. A stop (an
// error, or a warning of damage) jumps back to the setjmp of the function
// that owns the decompressor: that function makes every object with a
// destructor it holds before its setjmp, and the code that may stop makes
// none, so that a stop skips no destructor.
class Decompressor {
 public:
  explicit Decompressor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = stop_decode;
    errors.pub.emit_message = judge_message;
    errors.pub.output_message = print_nothing;
    jpeg_create_decompress(&cinfo);
  }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  ~Decompressor() { jpeg_destroy_decompress(&cinfo); }

  // Reads the markers up to the first scan and chooses the colours of the
  // output: CMYK (and YCCK, converted to it) are made RGB afterwards.
  // Stops the decode on damage.
  JpegFrame read_header() {
    jpeg_mem_src(&cinfo, bytes_.data(), static_cast<unsigned long>(bytes_.size()));
    // Anything but a header followed by a scan is an error (the bytes in
    // memory never run out to be continued).
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) stop_decode(reinterpret_cast<j_common_ptr>(&cinfo));
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    if (cmyk) cinfo.out_color_space = JCS_CMYK;
    jpeg_calc_output_dimensions(&cinfo);
    return {cinfo.output_width, cinfo.output_height, cmyk ? 3 : cinfo.output_components, coefficient_bytes()};
  }

  // A file of several scans is decoded into a buffer of every component's
  // coefficients (blocks of 64, two bytes each), its rows and columns of
  // blocks made whole multiples of the component's sampling factors; known
  // once the header up to the first scan is read.
  std::uint64_t coefficient_bytes() const {
    if (!jpeg_has_multiple_scans(const_cast<jpeg_decompress_struct*>(&cinfo))) return 0;
    const auto round_up = [](std::uint64_t n, std::uint64_t m) { return m == 0 ? n : (n + m - 1) / m * m; };
    std::uint64_t total = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
      const jpeg_component_info& comp = cinfo.comp_info[c];
      total += round_up(comp.width_in_blocks, static_cast<std::uint64_t>(comp.h_samp_factor)) *
               round_up(comp.height_in_blocks, static_cast<std::uint64_t>(comp.v_samp_factor)) * DCTSIZE2 *
               sizeof(JCOEF);
    }
    return total;
  }

  jpeg_decompress_struct cinfo{};
  ErrorManager errors{};

 private:
  std::span<const std::uint8_t> bytes_;
};

// JPEG stores CMYK inverted (as Adobe's writers do): the colour of an ink
// scaled by its black, in 8 bits rounded to nearest.
void cmyk_to_rgb(const std::uint8_t* cmyk, std::size_t count, std::uint8_t* rgb) {
  for (std::size_t i = 0; i < count; ++i, cmyk += 4, rgb += 3)
    for (int c = 0; c < 3; ++c) rgb[c] = static_cast<std::uint8_t>((cmyk[c] * cmyk[3] + 127) / 255);
}

// Decodes every row into `out.samples`, through `cmyk_row` for CMYK, and
// reads on to the end-of-image marker: the warnings of the data after the
// last row (the rest of a scan, what lies before the end) are judged too.
// Whether every row came. May stop the decode, and so makes no object with
// a destructor.
bool read_rows(Decompressor& d, JpegSamples& out, std::vector<std::uint8_t>& cmyk_row) {
  jpeg_decompress_struct& cinfo = d.cinfo;
  const std::size_t width = out.frame.width;
  const std::size_t row_bytes = width * static_cast<std::size_t>(out.frame.channels);
  const bool cmyk = cinfo.out_color_space == JCS_CMYK;
  if (cmyk) cmyk_row.resize(width * 4);
  out.samples.resize(row_bytes * out.frame.height);
  jpeg_start_decompress(&cinfo);
  constexpr JDIMENSION kRowsAtOnce = 16;
  JSAMPROW rows[kRowsAtOnce];
  while (cinfo.output_scanline < cinfo.output_height) {
    const JDIMENSION first = cinfo.output_scanline;
    const JDIMENSION count = cmyk ? 1 : std::min(kRowsAtOnce, cinfo.output_height - first);
    for (JDIMENSION i = 0; i < count; ++i)
      rows[i] = cmyk ? cmyk_row.data() : out.samples.data() + (first + i) * row_bytes;
    const JDIMENSION read = jpeg_read_scanlines(&cinfo, rows, count);
    if (read == 0) return false;
    if (cmyk) cmyk_to_rgb(cmyk_row.data(), width, out.samples.data() + first * row_bytes);
  }
  return jpeg_finish_decompress(&cinfo) == TRUE;
}

}  // namespace

std::optional<JpegFrame> read_jpeg_frame(std::span<const std::uint8_t> bytes) {
  Decompressor d(bytes);
  if (setjmp(d.errors.stop)) return std::nullopt;
  return d.read_header();
}

std::optional<JpegSamples> decode_jpeg(std::span<const std::uint8_t> bytes) {
  Decompressor d(bytes);
  JpegSamples out;
  std::vector<std::uint8_t> cmyk_row;
  if (setjmp(d.errors.stop)) return std::nullopt;
  out.frame = d.read_header();
  if (!read_rows(d, out, cmyk_row)) return std::nullopt;
  return out;
}

}  // namespace duviraza::image
