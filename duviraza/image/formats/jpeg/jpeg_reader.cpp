#include "duviraza/image/formats/jpeg/jpeg_reader.hpp"

// jpeglib.h leaves the standard types it uses to be declared before it.
#include <cstddef>
#include <cstdio>
#include <csetjmp>

#include <jerror.h>
#include <jpeglib.h>
// The marker reader's count of the bytes it skipped (`cinfo->marker`).
#include <jpegint.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "support/saturating.hpp"

namespace duviraza::image {
namespace {

// The bytes in memory, handed to libjpeg a piece at a time as a reader of a
// file hands it what its buffer holds. libjpeg-turbo decodes a block of a
// Huffman-coded sequential scan on a fast path whenever its buffer holds at
// least 512 bytes for each block of the scan's MCU; that path does not
// check its codes, and makes a code that is no code a zero without a
// warning. Pieces shorter than 512 bytes keep it on the path that warns,
// for every scan; a decode given the bytes whole would mostly take the
// other. The fast path saves little beside the rest of a decode.
struct Source {
  static constexpr std::size_t kPiece = 511;

  jpeg_source_mgr pub{};
  const std::uint8_t* begin = nullptr;
  const std::uint8_t* next = nullptr;  // the first byte not yet handed on
  const std::uint8_t* end = nullptr;

  explicit Source(std::span<const std::uint8_t> bytes)
      : begin(bytes.data()), next(bytes.data()), end(bytes.data() + bytes.size()) {
    pub.init_source = [](j_decompress_ptr) {};
    pub.fill_input_buffer = fill;
    pub.skip_input_data = skip;
    pub.resync_to_restart = jpeg_resync_to_restart;
    pub.term_source = [](j_decompress_ptr) {};
  }

  static Source& of(j_decompress_ptr cinfo) { return *reinterpret_cast<Source*>(cinfo->src); }

  std::size_t size() const { return static_cast<std::size_t>(end - begin); }

  // At the end of the bytes: the warning of data that ends early (damage,
  // which stops the decode), and an end-of-image marker, as libjpeg's own
  // sources give.
  static boolean fill(j_decompress_ptr cinfo) {
    static constexpr JOCTET kEndOfImage[] = {0xff, JPEG_EOI};
    Source& s = of(cinfo);
    if (s.next == s.end) {
      WARNMS(cinfo, JWRN_JPEG_EOF);
      s.pub.next_input_byte = kEndOfImage;
      s.pub.bytes_in_buffer = sizeof kEndOfImage;
      return TRUE;
    }
    const auto count = std::min(kPiece, static_cast<std::size_t>(s.end - s.next));
    s.pub.next_input_byte = s.next;
    s.pub.bytes_in_buffer = count;
    s.next += count;
    return TRUE;
  }

  // Skips a segment's bytes (the length comes from the file): past the end
  // of the bytes, the next piece asked for is the end.
  static void skip(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    Source& s = of(cinfo);
    auto left = static_cast<std::size_t>(count);
    if (left <= s.pub.bytes_in_buffer) {
      s.pub.next_input_byte += left;
      s.pub.bytes_in_buffer -= left;
      return;
    }
    left -= s.pub.bytes_in_buffer;
    s.pub.bytes_in_buffer = 0;
    s.next += std::min(left, static_cast<std::size_t>(s.end - s.next));
  }

  // The first of the 0xFF bytes of the marker `marker` that libjpeg has
  // just found after bytes it skipped; null when it is not in the bytes.
  // libjpeg hands back its place after the last byte it skipped, and may
  // have read the marker's 0xFF bytes and its code beyond it (from the next
  // piece, whose start it then holds): the marker is the first code after
  // that place.
  const std::uint8_t* marker_found(int marker) const {
    const std::uint8_t* at = pub.next_input_byte;
    if (at < begin || at > end) return nullptr;  // the end made up after the bytes ran out
    while (at != end && *at == 0xff) ++at;
    if (at == end || at == begin || *at != marker || at[-1] != 0xff) return nullptr;
    const std::uint8_t* fill_start = at - 1;
    while (fill_start != begin && fill_start[-1] == 0xff) --fill_start;
    return fill_start;
  }

  // Whether the `count` bytes before the marker `marker` libjpeg has just
  // found, and any 0xFF fill bytes before it, are all zero.
  bool has_zeros_before_marker(std::size_t count, int marker) const {
    const std::uint8_t* fill_start = marker_found(marker);
    if (fill_start == nullptr || static_cast<std::size_t>(fill_start - begin) < count) return false;
    return std::all_of(fill_start - count, fill_start, [](std::uint8_t b) { return b == 0; });
  }

  // Where the segment of the marker `marker` that libjpeg is reading ends
  // (after its length, as libjpeg skips it: a length below 2 holds only
  // itself); null when it ends past the bytes. libjpeg has read the marker,
  // the length and at most 14 bytes of data after it, and hands back its
  // place after the marker, or the start of a piece it has read from since:
  // the segment's marker is the last one before that place.
  const std::uint8_t* segment_end(int marker) const {
    const std::uint8_t* at = pub.next_input_byte;
    if (at < begin || at > end || at - begin < 2) return nullptr;
    for (at -= 2; at[0] != 0xff || at[1] != marker; --at)
      if (at == begin) return nullptr;
    if (end - at < 4) return nullptr;
    const auto length = std::max<std::ptrdiff_t>(at[2] << 8 | at[3], 2);
    return end - at - 2 < length ? nullptr : at + 2 + length;
  }

  // Whether the bytes libjpeg has just skipped before the marker `marker`
  // start at `from`: no marker stands between `from` and that marker's
  // 0xFF bytes, so libjpeg read nothing else there. False for a null
  // `from`.
  bool skipped_bytes_start_at(const std::uint8_t* from, int marker) const {
    const std::uint8_t* fill_start = marker_found(marker);
    if (from == nullptr || fill_start == nullptr || from > fill_start) return false;
    for (const std::uint8_t* at = from; at + 1 < fill_start; ++at)
      if (at[0] == 0xff && at[1] != 0 && at[1] != 0xff) return false;
    return true;
  }
};

// libjpeg's error manager, where a decode goes back to when it stops (on an
// error, and on the first warning that is damage), and what its messages
// so far tell of where the decode is. libjpeg reports through the manager
// it is given, which must come first.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf stop;
  // From a scan's header on, while its data and its restart markers are
  // read, to the next marker that heads a segment or ends the image (a
  // marker without parameters after the data cut the data short).
  bool in_scan_data = false;
  // The components some scan has held, a bit each.
  std::uint32_t scanned_components = 0;
  // Where the last segment libjpeg read ends, while it is an APPn or COM
  // segment before the first scan; null otherwise.
  const std::uint8_t* metadata_end = nullptr;
  // Whether bytes left after such a segment were kept.
  bool kept_bytes_after_metadata = false;
  // The Huffman tables, and the arithmetic conditioning, some segment
  // defined: a bit each, DC tables' from bit 0 on, AC tables' from bit 16.
  std::uint32_t defined_huffman_tables = 0;
  std::uint32_t defined_arithmetic_tables = 0;
  // The blocks the scans read so far visit, together (`blocks_in_scan`).
  std::uint64_t block_visits = 0;
};
static_assert(MAX_COMPONENTS <= 32);

// A scan's data may code a picture's blocks in almost no bytes: one
// Huffman code of a few bits stands for a run of up to 32,767 blocks whose
// coefficients the scan leaves zero, and arithmetic coding codes a block
// its neighbours foretell in a fraction of a bit. Yet libjpeg goes over
// every block of the scan's components for each scan, however few
// coefficients the scan codes; nor does a progression bound the scans, for
// a scan may code anew coefficients earlier scans coded whole. So a file
// of a few thousand bytes giving each coefficient scans of its own (some
// hundreds) keeps libjpeg at a picture of 8192 x 8192 for half a minute.
// The scans of a file may together visit its picture's blocks 16 times
// over whatever its size (libjpeg's own progression visits them 6 times at
// most, photo editors' and encoders' scripts about as often, and 16 visits
// cost about what handing on the picture's rows does), and 64 times more
// for each byte of the file (a photograph's scans hold a byte or more for
// every block they visit). A file whose scans visit more is refused at the
// header of the scan that goes past it, before that scan's data is read.
constexpr std::uint64_t kFreeBlockPasses = 16;
constexpr std::uint64_t kBlockVisitsPerByte = 64;

// The picture's blocks as the frame header declares them, laid out as
// libjpeg lays them out for its scans (it works out its own sizes only once
// the first scan's header is read). A sampling factor of 0, which libjpeg
// refuses then, counts as 1.
class BlockLayout {
 public:
  explicit BlockLayout(const jpeg_decompress_struct& cinfo)
      : width_(cinfo.image_width), height_(cinfo.image_height) {
    for (int c = 0; c < cinfo.num_components; ++c) {
      max_h_ = std::max(max_h_, factor(cinfo.comp_info[c].h_samp_factor));
      max_v_ = std::max(max_v_, factor(cinfo.comp_info[c].v_samp_factor));
    }
  }

  // Every block of `component`, which a scan of it alone visits.
  std::uint64_t of_component(const jpeg_component_info& component) const {
    return round_up_div(width_ * factor(component.h_samp_factor), max_h_ * DCTSIZE) *
           round_up_div(height_ * factor(component.v_samp_factor), max_v_ * DCTSIZE);
  }

  // Those of `component` in every MCU of the picture, which an interleaved
  // scan visits: its padding at the right and bottom edges included.
  std::uint64_t of_component_in_mcus(const jpeg_component_info& component) const {
    return round_up_div(width_, max_h_ * DCTSIZE) * round_up_div(height_, max_v_ * DCTSIZE) *
           factor(component.h_samp_factor) * factor(component.v_samp_factor);
  }

 private:
  static std::uint64_t factor(int f) { return static_cast<std::uint64_t>(std::max(f, 1)); }
  static std::uint64_t round_up_div(std::uint64_t n, std::uint64_t d) { return (n + d - 1) / d; }

  std::uint64_t width_;
  std::uint64_t height_;
  std::uint64_t max_h_ = 1;
  std::uint64_t max_v_ = 1;
};

// The blocks the scan whose header libjpeg has just read visits.
std::uint64_t blocks_in_scan(const jpeg_decompress_struct& cinfo) {
  const BlockLayout layout(cinfo);
  if (cinfo.comps_in_scan == 1) return layout.of_component(*cinfo.cur_comp_info[0]);
  std::uint64_t blocks = 0;
  for (int i = 0; i < cinfo.comps_in_scan; ++i) blocks += layout.of_component_in_mcus(*cinfo.cur_comp_info[i]);
  return blocks;
}

// The visits the scans of a file of `file_bytes` may make together: the
// blocks of its picture, every component's as an interleaved scan visits
// them, `kFreeBlockPasses` times, and `kBlockVisitsPerByte` for each byte.
std::uint64_t block_visits_allowed(const jpeg_decompress_struct& cinfo, std::uint64_t file_bytes) {
  const BlockLayout layout(cinfo);
  std::uint64_t picture = 0;
  for (int c = 0; c < cinfo.num_components; ++c) picture += layout.of_component_in_mcus(cinfo.comp_info[c]);
  return support::saturating_add(support::saturating_mul(picture, kFreeBlockPasses),
                                 support::saturating_mul(file_bytes, kBlockVisitsPerByte));
}

// The bit of the table of class `table_class` (0 DC, 1 AC) and number
// `number` among the tables defined; 0 for a class or number no table has.
std::uint32_t table_bit(int table_class, int number) {
  const bool valid = (table_class == 0 || table_class == 1) && number >= 0 && number < 16;
  return valid ? std::uint32_t{1} << (table_class * 16 + number) : 0;
}

[[noreturn]] void stop_decode(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->stop, 1);
}

// Whether bytes left after the data of the scan being read, or of the scan
// whose data was read last, are kept: that scan is Huffman coded and
// refines coefficients earlier scans coded (see `leaves_picture_whole`).
// The parameters are the last scan header's until the next one is read,
// after the bytes before it are judged. A sequential scan's Ah means
// nothing (libjpeg warns of one that is not 0, and decodes the scan whole).
bool keeps_bytes_left(const jpeg_decompress_struct& cinfo) {
  return cinfo.progressive_mode && cinfo.Ah != 0 && !cinfo.arith_code;
}

// The warnings of a picture that decodes whole: a colour transform code in
// the APP14 marker that libjpeg does not know (it goes by the components
// instead), and scan parameters a sequential file should not have (read as
// the scan says). Every other warning says the data is corrupt or ended
// early and libjpeg made up what was missing: a bad Huffman or arithmetic
// code, a marker in the middle of a scan, a missing restart marker, the end
// of the data before the end of the image, a progressive scan out of order.
//
// Bytes between two segments, where only 0xFF fill bytes should stand
// (which libjpeg skips without a word), are kept after an APPn or COM
// segment before the first scan, and are damage anywhere else. Photo
// editors and camera tools leave some after their metadata, in files
// libjpeg's own tool decodes whole: an APP14 whose length is one short of
// its data, or whose own marker was lost (its length and data stand alone
// after the segment before), an APP13 or an XMP APP1 whose length falls
// short of its data, zeros after an APP0, text after a comment. libjpeg
// skips them as it skips the segment's data, and nothing of the picture
// is there. After a table, a frame or a scan header they are what a
// changed segment leaves: a byte put into a table or taken from it leaves
// the table's last bytes, or the next segment's, before the marker after
// it, and the picture is decoded with another table; a byte taken from a
// scan's header has libjpeg skip the header and the scan's data whole,
// its restart markers read as markers between segments, and the picture
// lacks that scan. The segment before the bytes is the one libjpeg traced
// last (`follow_trace`), checked against the bytes: they start where it
// ends, no marker between (a table segment holding no table, of length 2,
// is read without a trace).
//
// Kept bytes may be a segment whose marker was lost, its length and data
// left, and the picture lacks it. libjpeg fails without a quantization
// table or a frame header; a first scan lost leaves a file of several
// scans without a component or a progression without its DC scan, which
// are refused, and one of one scan none. But libjpeg makes up a Huffman
// table a sequential scan needs and no segment defined (the standard
// ones), and arithmetic conditioning (the default), and decodes with
// them; a scan then decodes to another picture where the table lost was
// another, often with no warning in a small picture. So once bytes after
// metadata are kept, a scan that needs a table no segment defined is
// refused: a file of the standard tables that leaves them out, as motion
// JPEG frames do, reads only without such bytes. After the first scan,
// such bytes may be a later scan whose header's marker was lost: a
// progressive file then reads without a refinement scan, at another
// precision, so they are damage there (and an APPn or COM marker right
// after a scan's data may be one damage wrote into the data, the bytes
// after its segment the rest of the scan's data).
//
// Bytes between a scan's data and the marker after it, a restart marker or
// any other, are damage too: the decoder had every block of the scan (or
// of the restart interval) before the data ran out, so the data was not
// what it read (one changed byte makes it lose its place and decode
// another picture). Zero bytes before the end-of-image marker are kept as
// padding, which encoders that fill their output to a size write; any
// other byte there is the rest of data the decoder lost its place in. So
// are zero bytes before any marker after arithmetic-coded data: its
// decoder makes up zeros past the end of the data, so an encoder may leave
// the zero bytes that end it in or out, and the decode is the same.
//
// But for bytes left after a Huffman-coded scan that refines coefficients
// (a progressive scan whose Ah is not 0), which are kept: some photo
// editors leave thousands of bytes there in files that libjpeg's own tool
// decodes, and nothing libjpeg reports tells those bytes from damage. So
// damage in an earlier scan can pass. A refinement scan reads a bit for
// each coefficient earlier scans made nonzero and codes the others anew,
// so how it reads its data depends on what those scans gave: a changed
// bit in an earlier scan, which often still reads as valid codes, then
// shows only as bytes left after a later refinement scan, and the picture
// kept is another, not the one a file cut before that scan would give.
// After an arithmetic-coded refinement scan, bytes left are damage as
// after any other scan: an arithmetic decoder reads any bits as some
// picture, so bytes left before a marker are nearly all it shows of
// damage, and libjpeg's own arithmetic encoder leaves none there.
bool leaves_picture_whole(j_decompress_ptr cinfo, ErrorManager& errors) {
  const jpeg_error_mgr& err = errors.pub;
  switch (err.msg_code) {
    case JWRN_ADOBE_XFORM:
    case JWRN_NOT_SEQUENTIAL:
      return true;
    case JWRN_EXTRANEOUS_DATA: {
      const int marker = err.msg_parm.i[1];
      if (!errors.in_scan_data) {
        if (!Source::of(cinfo).skipped_bytes_start_at(errors.metadata_end, marker)) return false;
        errors.kept_bytes_after_metadata = true;
        return true;
      }
      if (keeps_bytes_left(*cinfo)) return true;
      const auto count = static_cast<std::size_t>(err.msg_parm.i[0]);
      return (marker == JPEG_EOI || cinfo->arith_code) && Source::of(cinfo).has_zeros_before_marker(count, marker);
    }
    default:
      return false;
  }
}

// Whether the Huffman tables, or the arithmetic conditioning, the scan
// whose header libjpeg has just read decodes with were each defined by some
// segment. libjpeg makes up those no segment defined: the standard Huffman
// tables for a sequential scan (a progressive one fails), the default
// conditioning. A sequential scan decodes with a DC and an AC table for
// each component; a progressive one with the DC table in a first DC scan,
// the AC table in an AC scan (an arithmetic-coded AC refinement scan uses
// no conditioning).
bool has_its_tables_defined(const jpeg_decompress_struct& cinfo, const ErrorManager& errors) {
  const std::uint32_t defined = cinfo.arith_code ? errors.defined_arithmetic_tables : errors.defined_huffman_tables;
  const bool dc = !cinfo.progressive_mode || (cinfo.Ss == 0 && cinfo.Ah == 0);
  const bool ac = !cinfo.progressive_mode || (cinfo.Se > 0 && (cinfo.Ah == 0 || !cinfo.arith_code));
  for (int i = 0; i < cinfo.comps_in_scan; ++i) {
    const jpeg_component_info& component = *cinfo.cur_comp_info[i];
    if (dc && (defined & table_bit(0, component.dc_tbl_no)) == 0) return false;
    if (ac && (defined & table_bit(1, component.ac_tbl_no)) == 0) return false;
  }
  return true;
}

// The marker of the APPn or COM segment whose reading the trace `err`
// holds starts; 0 for any other trace.
int metadata_marker_traced(const jpeg_error_mgr& err) {
  switch (err.msg_code) {
    case JTRC_MISC_MARKER: {  // any APPn but APP0 and APP14, COM, and DNL
      const int marker = err.msg_parm.i[0];
      return (marker >= JPEG_APP0 && marker <= JPEG_APP0 + 15) || marker == JPEG_COM ? marker : 0;
    }
    case JTRC_APP0:
    case JTRC_JFIF:
    case JTRC_JFIF_EXTENSION:
    case JTRC_THUMB_JPEG:
    case JTRC_THUMB_PALETTE:
    case JTRC_THUMB_RGB:
      return JPEG_APP0;
    case JTRC_APP14:
    case JTRC_ADOBE:
      return JPEG_APP0 + 14;
    default:
      return 0;
  }
}

// libjpeg traces each marker it reads (and, once, the component identifiers
// it does not know) whatever the trace level asked for; the traces tell
// where in the stream a warning comes. The bytes libjpeg's bit buffer holds
// past the last code of a restart interval are counted when the interval
// ends, as the bytes it skips before the marker are (the count the marker
// reader keeps open to applications), but a warning of them waits for the
// next marker libjpeg has to look for: none when the buffer reached this
// restart marker already. So they are judged here, as the warning would
// be.
//
// A marker without parameters (TEM, or a restart marker where none was
// awaited) that ends a scan's data cut it short: it heads no segment, and
// the entropy decoders stop at any marker (the arithmetic one quietly,
// making up zeros for the blocks left). The bytes after it are the rest of
// the scan's data, skipped as the bytes after a whole scan are, and judged
// as those. Between two segments it is kept alone, and bytes after it are
// bytes between segments. A marker that heads a segment (a table, an APPn)
// met in a scan's data cannot be told from one after it: the rest of the
// scan's data, skipped after its segment, is refused as bytes between
// segments (those after an APPn or COM segment are kept only before the
// first scan).
//
// Each segment libjpeg reads draws a trace, but a table segment holding no
// table. An APPn or COM segment draws one that names it (APP0 and APP14,
// which libjpeg reads itself, by what they hold; the rest of a JFIF APP0's
// trace follows), and where it ends is noted when it comes before the
// first scan; a table segment draws one for each table it defines, which
// is noted as defined. A scan's header adds the blocks the scan visits to
// those its file's scans visit, which may not pass what its bytes allow.
void follow_trace(j_decompress_ptr cinfo, ErrorManager& errors) {
  switch (errors.pub.msg_code) {
    case JTRC_SOS_PARAMS:  // the last of a scan's header
      if (errors.kept_bytes_after_metadata && !has_its_tables_defined(*cinfo, errors))
        stop_decode(reinterpret_cast<j_common_ptr>(cinfo));
      errors.block_visits = support::saturating_add(errors.block_visits, blocks_in_scan(*cinfo));
      if (errors.block_visits > block_visits_allowed(*cinfo, Source::of(cinfo).size()))
        stop_decode(reinterpret_cast<j_common_ptr>(cinfo));
      errors.in_scan_data = true;
      for (int i = 0; i < cinfo->comps_in_scan; ++i)
        errors.scanned_components |= std::uint32_t{1} << cinfo->cur_comp_info[i]->component_index;
      break;
    case JTRC_RST:
      if (cinfo->marker->discarded_bytes == 0) break;
      if (!keeps_bytes_left(*cinfo)) stop_decode(reinterpret_cast<j_common_ptr>(cinfo));
      // Kept, and so forgotten: libjpeg would warn of them only at the next
      // marker it has to look for, which may be in a scan whose bytes left
      // are not kept.
      cinfo->marker->discarded_bytes = 0;
      break;
    case JTRC_PARMLESS_MARKER:
      errors.metadata_end = nullptr;
      break;
    case JTRC_UNKNOWN_IDS:
    case JTRC_JFIF_THUMBNAIL:
    case JTRC_JFIF_BADTHUMBNAILSIZE:
      break;
    default: {
      const jpeg_error_mgr& err = errors.pub;
      if (err.msg_code == JTRC_DHT)  // a class and number of 0x00 to 0x03 or 0x10 to 0x13
        errors.defined_huffman_tables |= table_bit(err.msg_parm.i[0] >> 4, err.msg_parm.i[0] & 0x0f);
      if (err.msg_code == JTRC_DAC)  // DC tables 0 to 15, AC tables 16 to 31
        errors.defined_arithmetic_tables |= table_bit(err.msg_parm.i[0] / 16, err.msg_parm.i[0] % 16);
      const int marker = metadata_marker_traced(err);
      errors.metadata_end =
          marker != 0 && errors.scanned_components == 0 ? Source::of(cinfo).segment_end(marker) : nullptr;
      errors.in_scan_data = false;
    }
  }
}

// Level -1 is a warning, judged; higher levels are traces, never damage on
// their own.
void judge_message(j_common_ptr common, int level) {
  auto& errors = *reinterpret_cast<ErrorManager*>(common->err);
  auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
  if (level >= 0) {
    follow_trace(cinfo, errors);
  } else if (!leaves_picture_whole(cinfo, errors)) {
    stop_decode(common);
  }
}

// Nothing is printed: the outcome is the decode's.
void print_nothing(j_common_ptr) {}

// Whether every component of a file of several scans had every coefficient
// coded by some scan, once all its scans are read. A progressive file cut
// between two scans (its end-of-image marker put back) decodes without a
// warning from libjpeg, the coefficients no scan coded left zero, as a
// sequential file of a scan a component cut before a component's scan
// does: both ended early. libjpeg keeps, for each coefficient of each
// component of a progressive file, the bit its last scan ended at, -1 for
// none; one that ends before the last bits is whole: a file may leave the
// last refinement scans out.
bool has_every_coefficient_coded(const jpeg_decompress_struct& cinfo, std::uint32_t scanned_components) {
  for (int c = 0; c < cinfo.num_components; ++c) {
    if (cinfo.progressive_mode) {
      if (cinfo.coef_bits == nullptr) return false;
      const int* bits = cinfo.coef_bits[c];
      if (std::any_of(bits, bits + DCTSIZE2, [](int b) { return b < 0; })) return false;
    } else if ((scanned_components >> c & 1) == 0) {
      return false;
    }
  }
  return true;
}

// The rows of output a decode asks libjpeg for at once, and those of each
// component libjpeg holds besides the coefficients, at most: its rows of
// blocks with the context rows of smooth upsampling, and the upsampled
// rows, counted in rows of MCUs at the picture's width.
constexpr JDIMENSION kRowsAtOnce = 16;
constexpr std::uint64_t kLibjpegMcuRows = 4;

// A decompressor reading `bytes`, destroyed with the object. A stop (an
// error, or a warning of damage) jumps back to the setjmp of the function
// that owns the decompressor: that function makes every object with a
// destructor it holds before its setjmp, and the code that may stop makes
// none, so that a stop skips no destructor. libjpeg's object is created
// after that setjmp too (creating it may fail for want of memory), and
// destroying one never created does nothing.
class Decompressor {
 public:
  explicit Decompressor(std::span<const std::uint8_t> bytes) : source_(bytes) {
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = stop_decode;
    errors.pub.emit_message = judge_message;
    errors.pub.output_message = print_nothing;
  }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  ~Decompressor() { jpeg_destroy_decompress(&cinfo); }

  // Creates libjpeg's object, reads the markers up to the first scan and
  // chooses the colours of the output: CMYK (and YCCK, converted to it) are
  // made RGB afterwards. Stops the decode on damage.
  JpegFrame open() {
    jpeg_create_decompress(&cinfo);
    cinfo.src = &source_.pub;
    // Anything but a header followed by a scan is an error (the bytes in
    // memory never run out to be continued).
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) stop_decode(reinterpret_cast<j_common_ptr>(&cinfo));
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    if (cmyk) cinfo.out_color_space = JCS_CMYK;
    jpeg_calc_output_dimensions(&cinfo);
    return {cinfo.output_width, cinfo.output_height, cmyk ? 3 : cinfo.output_components, held_bytes()};
  }

  jpeg_decompress_struct cinfo{};
  ErrorManager errors{};

 private:
  // A file of several scans is decoded into a buffer of every component's
  // coefficients (blocks of 64, two bytes each), its rows and columns of
  // blocks made whole multiples of the component's sampling factors; known
  // once the header up to the first scan is read. Every file besides: a few
  // rows of MCUs of every component, and the band of output rows.
  std::uint64_t held_bytes() {
    const auto round_up = [](std::uint64_t n, std::uint64_t m) { return m == 0 ? n : (n + m - 1) / m * m; };
    std::uint64_t total = 0;
    if (jpeg_has_multiple_scans(&cinfo)) {
      for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        total += round_up(comp.width_in_blocks, static_cast<std::uint64_t>(comp.h_samp_factor)) *
                 round_up(comp.height_in_blocks, static_cast<std::uint64_t>(comp.v_samp_factor)) * DCTSIZE2 *
                 sizeof(JCOEF);
      }
    }
    const std::uint64_t width = cinfo.output_width;
    const std::uint64_t mcu_rows = static_cast<std::uint64_t>(cinfo.max_v_samp_factor) * DCTSIZE * kLibjpegMcuRows;
    total += mcu_rows * width * static_cast<std::uint64_t>(cinfo.num_components);
    total += std::uint64_t{kRowsAtOnce} * width * static_cast<std::uint64_t>(cinfo.output_components);
    return total;
  }

  Source source_;
};

// CMYK in a JPEG is stored inverted (255 is no ink), the convention of the
// APP14 colour-transform marker such files carry: a colour is its inverted
// ink scaled by the inverted black, in 8 bits rounded to nearest. Converts
// `count` pixels in place; each RGB pixel lies no later than its CMYK one.
void cmyk_to_rgb_in_place(std::uint8_t* samples, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* cmyk = samples + i * 4;
    const int black = cmyk[3];
    const int r = cmyk[0], g = cmyk[1], b = cmyk[2];
    std::uint8_t* rgb = samples + i * 3;
    rgb[0] = static_cast<std::uint8_t>((r * black + 127) / 255);
    rgb[1] = static_cast<std::uint8_t>((g * black + 127) / 255);
    rgb[2] = static_cast<std::uint8_t>((b * black + 127) / 255);
  }
}

// Decodes the rows a band at a time into `band`, hands each band to `rows`
// (CMYK made RGB first), and reads on to the end-of-image marker: the
// warnings of the data after the last row (the rest of a scan, what lies
// before the end) are judged too. Whether every row came, and of a file of
// several scans whether its scans coded every coefficient. May stop the
// decode, and so makes no object with a destructor.
bool read_rows(Decompressor& d, JpegRows& rows, std::vector<std::uint8_t>& band) {
  jpeg_decompress_struct& cinfo = d.cinfo;
  const std::size_t width = cinfo.output_width;
  const std::size_t row_bytes = width * static_cast<std::size_t>(cinfo.output_components);
  const bool cmyk = cinfo.out_color_space == JCS_CMYK;
  band.resize(row_bytes * kRowsAtOnce);
  jpeg_start_decompress(&cinfo);
  // A file of several scans is read to its end before the first row.
  if (jpeg_has_multiple_scans(&cinfo) && !has_every_coefficient_coded(cinfo, d.errors.scanned_components))
    return false;
  JSAMPROW pointers[kRowsAtOnce];
  for (JDIMENSION i = 0; i < kRowsAtOnce; ++i) pointers[i] = band.data() + i * row_bytes;
  while (cinfo.output_scanline < cinfo.output_height) {
    const JDIMENSION left = cinfo.output_height - cinfo.output_scanline;
    const JDIMENSION read = jpeg_read_scanlines(&cinfo, pointers, std::min(kRowsAtOnce, left));
    if (read == 0) return false;
    if (cmyk) cmyk_to_rgb_in_place(band.data(), width * read);
    rows.take(read, band.data());
  }
  return jpeg_finish_decompress(&cinfo) == TRUE;
}

}  // namespace

std::optional<JpegFrame> read_jpeg_frame(std::span<const std::uint8_t> bytes) {
  Decompressor d(bytes);
  if (setjmp(d.errors.stop)) return std::nullopt;
  return d.open();
}

bool decode_jpeg(std::span<const std::uint8_t> bytes, JpegRows& rows) {
  Decompressor d(bytes);
  std::vector<std::uint8_t> band;
  if (setjmp(d.errors.stop)) return false;
  rows.start(d.open());
  return read_rows(d, rows, band);
}

}  // namespace duviraza::image
