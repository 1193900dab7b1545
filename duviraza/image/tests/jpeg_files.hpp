#pragma once

// JPEG files for the image tests, written with libjpeg's compressor (the
// reader under test uses only its decompressor): colour spaces and scan
// layouts the codec library's writer does not make, and the streams cut
// about to show damage; and what libjpeg's decompressor says of a stream
// when used plainly, to show what damage it leaves unsaid.

#include <cstddef>
#include <cstdio>  // jpeglib.h uses FILE and size_t without declaring them
#include <csetjmp>

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

namespace duviraza::image::test_files {

/// How `make_jpeg` writes a picture.
struct JpegLayout {
  int width = 0;
  int height = 0;
  int components = 3;  // given: 1 grey, 3 RGB, 4 CMYK
  // Stored: JCS_GRAYSCALE, JCS_YCbCr, JCS_RGB, JCS_CMYK or JCS_YCCK.
  J_COLOR_SPACE stored = JCS_YCbCr;
  bool progressive = false;
  bool scan_per_component = false;  // sequential, one scan for each component (not interleaved)
  int restart_rows = 0;             // a restart marker every so many rows of blocks; 0: none
  bool arithmetic = false;          // arithmetic coding instead of Huffman codes
  bool full_chroma = false;         // every component at full size (4:4:4), not colour halved both ways
  std::span<const jpeg_scan_info> scans{};  // a scan script of one's own: progressive if it says so
  int quality = 90;                          // libjpeg's quality, 1 to 100
  bool optimized = false;  // Huffman tables made for the picture (a progressive file's always are)
  int arithmetic_ac_k = 5;  // the conditioning of arithmetic-coded AC coefficients, 1 to 63 (5 unless said)
};

/// A JPEG of `samples` (`components` bytes a pixel, rows top first).
inline std::vector<std::uint8_t> make_jpeg(const JpegLayout& layout, const std::vector<std::uint8_t>& samples) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);  // a layout it cannot write ends the test program
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(layout.width);
  cinfo.image_height = static_cast<JDIMENSION>(layout.height);
  cinfo.input_components = layout.components;
  cinfo.in_color_space = layout.components == 1 ? JCS_GRAYSCALE : layout.components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, layout.stored);
  if (layout.full_chroma)
    for (int c = 0; c < cinfo.num_components; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  jpeg_set_quality(&cinfo, layout.quality, TRUE);
  cinfo.restart_in_rows = layout.restart_rows;
  cinfo.arith_code = layout.arithmetic ? TRUE : FALSE;
  cinfo.optimize_coding = layout.optimized ? TRUE : FALSE;
  for (UINT8& k : cinfo.arith_ac_K) k = static_cast<UINT8>(layout.arithmetic_ac_k);
  if (layout.progressive) jpeg_simple_progression(&cinfo);
  std::vector<jpeg_scan_info> scans;
  if (layout.scan_per_component) {
    for (int c = 0; c < cinfo.num_components; ++c) scans.push_back({1, {c, 0, 0, 0}, 0, 63, 0, 0});
    cinfo.scan_info = scans.data();
    cinfo.num_scans = static_cast<int>(scans.size());
  }
  if (!layout.scans.empty()) {
    cinfo.scan_info = layout.scans.data();
    cinfo.num_scans = static_cast<int>(layout.scans.size());
  }
  jpeg_start_compress(&cinfo, TRUE);
  const std::size_t row = static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.components);
  while (cinfo.next_scanline < cinfo.image_height) {
    auto* line = const_cast<JSAMPLE*>(samples.data() + cinfo.next_scanline * row);
    jpeg_write_scanlines(&cinfo, &line, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> file(buffer, buffer + size);
  std::free(buffer);
  return file;
}

/// Where the `nth` (from 1) marker `marker` of `jpeg` starts; the size of
/// `jpeg` when there is none. Markers are found as 0xFF and the code, which
/// entropy-coded data never holds (it stuffs a 0 after each 0xFF).
inline std::size_t jpeg_marker_at(const std::vector<std::uint8_t>& jpeg, std::uint8_t marker, int nth = 1) {
  for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xff && jpeg[i + 1] == marker && --nth == 0) return i;
  return jpeg.size();
}

/// `jpeg` with `count` zero bytes (stray bytes, which libjpeg skips with a
/// warning) before its `nth` marker `marker`.
inline std::vector<std::uint8_t> with_stray_bytes_before(std::vector<std::uint8_t> jpeg, std::uint8_t marker, int nth = 1,
                                                         std::size_t count = 4) {
  const std::size_t at = jpeg_marker_at(jpeg, marker, nth);
  jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), count, 0);
  return jpeg;
}

/// Where the entropy-coded data of the last scan of `jpeg` starts, after the
/// scan's header.
inline std::size_t last_scan_data_at(const std::vector<std::uint8_t>& jpeg) {
  std::size_t last = jpeg.size();
  for (int n = 1; jpeg_marker_at(jpeg, 0xda, n) < jpeg.size(); ++n) last = jpeg_marker_at(jpeg, 0xda, n);
  if (last + 4 > jpeg.size()) throw std::runtime_error("no scan");
  return last + 2 + (std::size_t{jpeg[last + 2]} << 8 | jpeg[last + 3]);
}

/// `jpeg` without its bytes from `from` up to its end-of-image marker, which
/// is kept: the scan there ends early.
inline std::vector<std::uint8_t> with_data_cut_from(std::vector<std::uint8_t> jpeg, std::size_t from) {
  const std::size_t end = jpeg_marker_at(jpeg, 0xd9);
  if (end <= from || end == jpeg.size()) throw std::runtime_error("nothing to cut");
  jpeg.erase(jpeg.begin() + static_cast<std::ptrdiff_t>(from), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
  return jpeg;
}

/// `jpeg` with its frame header declaring `width` x `height`: the scans
/// still hold the picture they were written for.
inline std::vector<std::uint8_t> with_frame_size(std::vector<std::uint8_t> jpeg, std::uint16_t width,
                                                 std::uint16_t height) {
  std::size_t at = jpeg_marker_at(jpeg, 0xc0);
  if (at == jpeg.size()) at = jpeg_marker_at(jpeg, 0xc2);
  if (at + 9 > jpeg.size()) throw std::runtime_error("no frame header");
  // After the marker, the segment's length and the sample precision.
  jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
  jpeg[at + 6] = static_cast<std::uint8_t>(height);
  jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
  jpeg[at + 8] = static_cast<std::uint8_t>(width);
  return jpeg;
}

/// Where the entropy-coded data of the `nth` (from 1) scan of `jpeg` starts,
/// after the scan's header, and where it ends: at the first marker that is
/// not a restart marker.
inline std::pair<std::size_t, std::size_t> scan_data_of(const std::vector<std::uint8_t>& jpeg, int nth) {
  const std::size_t scan = jpeg_marker_at(jpeg, 0xda, nth);
  if (scan + 4 > jpeg.size()) throw std::runtime_error("no such scan");
  const std::size_t data = scan + 2 + (std::size_t{jpeg[scan + 2]} << 8 | jpeg[scan + 3]);
  std::size_t end = data;
  while (end + 1 < jpeg.size() && !(jpeg[end] == 0xff && jpeg[end + 1] != 0 && (jpeg[end + 1] & 0xf8) != 0xd0)) ++end;
  return {data, end};
}

/// `jpeg` up to the end of the data of its `nth` scan, then its end-of-image
/// marker: the scans after it are left out.
inline std::vector<std::uint8_t> with_scans_after_cut(std::vector<std::uint8_t> jpeg, int nth) {
  jpeg.resize(scan_data_of(jpeg, nth).second);
  jpeg.insert(jpeg.end(), {0xff, 0xd9});
  return jpeg;
}

/// `jpeg` with 48 bits of ones written over the data of its `nth` scan,
/// `from` bytes after the scan's header (as six 0xFF bytes, each followed
/// by the 0 that marks it as data). No Huffman code is all ones, and none
/// is longer than 16 bits, so a code that starts among them is no code: a
/// code and its extra bits before them take at most 26 bits.
inline std::vector<std::uint8_t> with_bad_huffman_code(std::vector<std::uint8_t> jpeg, int nth, std::size_t from) {
  const auto [data, end] = scan_data_of(jpeg, nth);
  const std::size_t at = data + from;
  if (at + 12 > end) throw std::runtime_error("the scan is shorter");
  for (std::size_t i = 0; i < 12; i += 2) jpeg[at + i] = 0xff, jpeg[at + i + 1] = 0;
  return jpeg;
}

/// `jpeg` with `segment` (its marker, length and body) right after its
/// APP0 (or its start).
inline std::vector<std::uint8_t> with_segment_after_app0(std::vector<std::uint8_t> jpeg,
                                                         const std::vector<std::uint8_t>& segment) {
  std::size_t at = 2;
  if (jpeg.size() > 6 && jpeg[2] == 0xff && jpeg[3] == 0xe0) at = 4 + (std::size_t{jpeg[4]} << 8 | jpeg[5]);
  jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), segment.begin(), segment.end());
  return jpeg;
}

/// `jpeg` with an APP1 segment of EXIF data after its APP0 (or its start):
/// a big-endian TIFF header and one directory of one entry, the orientation
/// (tag 0x112, one 16-bit value) `orientation`.
inline std::vector<std::uint8_t> with_exif_orientation(std::vector<std::uint8_t> jpeg, std::uint8_t orientation) {
  return with_segment_after_app0(std::move(jpeg), {0xff, 0xe1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0,
                                                   0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, orientation, 0, 0, 0,
                                                   0, 0, 0});
}

/// `jpeg` with the marker `marker` (0xFF and its code) written over two
/// bytes of the data of its `nth` scan, from about the middle of the data
/// on: the bytes before it stay data.
inline std::vector<std::uint8_t> with_marker_in_scan_data(std::vector<std::uint8_t> jpeg, int nth,
                                                          std::uint8_t marker) {
  const auto [data, end] = scan_data_of(jpeg, nth);
  std::size_t at = data + (end - data) / 2;
  while (at + 2 < end && jpeg[at - 1] == 0xff) ++at;  // not the zero that marks 0xFF as data
  if (at + 2 >= end) throw std::runtime_error("the scan's data is too short");
  jpeg[at] = 0xff;
  jpeg[at + 1] = marker;
  return jpeg;
}

/// What libjpeg's decompressor makes of a stream, used as an application
/// that prints its warnings would use it.
struct LibjpegDecode {
  bool decoded = false;       // no error
  std::vector<int> warnings;  // their codes, in order
  // The marker each warning of bytes skipped before a marker names.
  std::vector<int> markers_after_skipped_bytes;
  // For each of those warnings, whether the last scan header read before it
  // was of a progressive scan that refines coefficients (its Ah not 0).
  std::vector<bool> skipped_bytes_after_refinement;
  std::vector<std::uint8_t> samples;  // rows top first, as the colour space stored decodes
  int channels = 0;                   // samples a pixel
};

namespace libjpeg_plainly {

struct Errors {
  jpeg_error_mgr pub;
  std::jmp_buf stop;
  LibjpegDecode* result;
};

// The bytes 256 at a time, so that libjpeg checks every Huffman code (it
// does not on its fast path, taken with more bytes at hand).
struct Source {
  jpeg_source_mgr pub;
  const std::uint8_t* next;
  const std::uint8_t* end;

  static boolean fill(j_decompress_ptr c) {
    static constexpr JOCTET kEnd[] = {0xff, JPEG_EOI};
    auto& s = *reinterpret_cast<Source*>(c->src);
    if (s.next == s.end) {
      WARNMS(c, JWRN_JPEG_EOF);
      s.pub.next_input_byte = kEnd;
      s.pub.bytes_in_buffer = 2;
      return TRUE;
    }
    s.pub.next_input_byte = s.next;
    s.pub.bytes_in_buffer = std::min<std::size_t>(256, static_cast<std::size_t>(s.end - s.next));
    s.next += s.pub.bytes_in_buffer;
    return TRUE;
  }
  static void skip(j_decompress_ptr c, long count) {
    for (; count > 0; --count) {
      if (c->src->bytes_in_buffer == 0) fill(c);
      ++c->src->next_input_byte;
      --c->src->bytes_in_buffer;
    }
  }
};

// Creates the decompressor reading `source` and decodes into `result`;
// false on an error. Every object lives in the caller, made before the
// setjmp here.
inline bool decode(jpeg_decompress_struct& cinfo, Errors& errors, Source& source, LibjpegDecode& result) {
  if (setjmp(errors.stop)) return false;
  jpeg_create_decompress(&cinfo);
  cinfo.src = &source.pub;
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  const std::size_t row = std::size_t{cinfo.output_width} * static_cast<std::size_t>(cinfo.output_components);
  result.samples.resize(row * cinfo.output_height);
  result.channels = cinfo.output_components;
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW line = result.samples.data() + row * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &line, 1);
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

}  // namespace libjpeg_plainly

/// `jpeg` decoded by libjpeg, every warning noted and none stopping it.
inline LibjpegDecode decode_with_libjpeg(const std::vector<std::uint8_t>& jpeg) {
  using namespace libjpeg_plainly;
  LibjpegDecode result;
  jpeg_decompress_struct cinfo{};
  Errors errors{};
  errors.result = &result;
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<Errors*>(c->err)->stop, 1); };
  errors.pub.emit_message = [](j_common_ptr c, int level) {
    if (level >= 0) return;
    LibjpegDecode& r = *reinterpret_cast<Errors*>(c->err)->result;
    r.warnings.push_back(c->err->msg_code);
    if (c->err->msg_code == JWRN_EXTRANEOUS_DATA) {
      const auto* d = reinterpret_cast<j_decompress_ptr>(c);
      r.markers_after_skipped_bytes.push_back(c->err->msg_parm.i[1]);
      r.skipped_bytes_after_refinement.push_back(d->progressive_mode && d->Ah != 0);
    }
  };
  Source source{{}, jpeg.data(), jpeg.data() + jpeg.size()};
  source.pub.init_source = source.pub.term_source = [](j_decompress_ptr) {};
  source.pub.resync_to_restart = jpeg_resync_to_restart;
  source.pub.fill_input_buffer = Source::fill;
  source.pub.skip_input_data = Source::skip;
  result.decoded = decode(cinfo, errors, source, result);
  jpeg_destroy_decompress(&cinfo);
  return result;
}

}  // namespace duviraza::image::test_files
