#include "duviraza/image/formats/tiff/tiff_damage_watch.hpp"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <string_view>
#include <vector>

namespace duviraza::image {
namespace {

// The warnings libtiff gives while it decodes that leave every pixel as
// the file means it; each is found in the message's text. Every other
// warning of a decode says the data is damaged or short, and the rows it
// touched are zeros or made up: a PackBits run past its row ("Discarding
// ... bytes to avoid buffer overrun"), a PackBits strip that ends in a run
// ("lack of data"), a CCITT row too short or too long or cut off ("Premature
// EOL", "Line length mismatch", "Premature EOF"), a JBIG or PixarLog strip
// of fewer samples than its rows, and each warning libjpeg gives about a
// JPEG strip that is corrupt or ends early (a marker in the middle of its
// data, bytes left before its end marker where the decoder lost its place,
// its end before its rows: a strip holds one scan of its own, and nothing
// between its segments). Errors are damage whatever they say.
constexpr std::string_view kKept[] = {
    // LZW data of libtiff's old encoder, which it reads with the decoder
    // of old codes; one of its strips that stops without its end code
    // (rows left out are an error of their own).
    "Old-style LZW codes",
    "not terminated with EOI code",
    // A palette whose entries are of 8 bits, taken as such.
    "Assuming 8-bit colormap",
    // A last JPEG strip coded at the height of the others: the rows past
    // the picture are dropped.
    "JPEG strip size exceeds expected dimensions",
    // Progressive JPEG in a strip, decoded whole.
    "The JPEG strip/tile is encoded with progressive mode",
    // Old-style JPEG, and its subsampling, which is taken from the JPEG
    // data when the tags disagree with it.
    "Deprecated and troublesome old-style JPEG compression mode",
    "Subsampling",
    // libjpeg's warnings of a picture that decodes whole, as the JPEG
    // reader judges them: an Adobe colour transform code it does not know
    // (it goes by the components), scan parameters a sequential JPEG
    // should not have (read as the scan says), a JFIF version it does not
    // know.
    "Unknown Adobe color transform code",
    "Invalid SOS parameters for sequential JPEG",
    "unknown JFIF revision number",
};

bool leaves_pixels_whole(std::string_view warning) {
  return std::any_of(std::begin(kKept), std::end(kKept), [&](std::string_view kept) {
    return warning.find(kept) != std::string_view::npos;
  });
}

// The tags that decide how the stored samples become pixels: how they are
// compressed and predicted, how many a pixel holds and of what type and
// size, how they lie and what they mean, and the palette they index.
// libtiff reads a directory on past some such tags whose count, type or
// value it cannot use (a Predictor of two values, a
// PhotometricInterpretation of a type it does not take, a ColorMap of the
// wrong count): it says the tag is ignored and takes its default, so the
// differences of the horizontal predictor are never added up again, grey
// stored with white at zero comes out inverted, or a palette's indices of
// 8 bits become grey. At the others it stops, and the opening
// fails, but they are judged alike. In every message about a value of a
// field that it could not use, libtiff puts the field's name in quotes
// (Incorrect count for "Predictor"; tag ignored. Bad value 9 for
// "PlanarConfiguration" tag), so a message naming one of them so is
// damage, whenever it comes. Where it names them otherwise, it says what it
// assumed in a directory it mends as such files are meant (an old-style
// JPEG's missing tags, samples past the colour's taken for extra samples):
// those stay as they are.
constexpr std::string_view kDecodingTags[] = {
    R"("Compression")",
    R"("Predictor")",
    R"("BitsPerSample")",
    R"("SampleFormat")",
    R"("SamplesPerPixel")",
    R"("PlanarConfiguration")",
    R"("PhotometricInterpretation")",
    R"("ExtraSamples")",
    R"("ColorMap")",
};

bool names_decoding_tag(std::string_view message) {
  return std::any_of(
      std::begin(kDecodingTags), std::end(kDecodingTags),
      [&](std::string_view quoted) { return message.find(quoted) != std::string_view::npos; });
}

// The live watches, and the extended handlers that were set before the
// watch's own (messages about other TIFFs go on to them).
struct Watches {
  std::mutex mutex;
  std::vector<TiffDamageWatch*> live;
  TIFFErrorHandlerExt earlier_error = nullptr;
  TIFFErrorHandlerExt earlier_warning = nullptr;
};

// Made on the first watch, with the handlers, and never destroyed: libtiff
// may report from threads that outlive any owner of it.
Watches& watches() {
  static Watches* const w = new Watches;
  return *w;
}

void route(bool error, thandle_t handle, const char* module, const char* format, va_list args) {
  Watches& w = watches();
  va_list kept;
  va_copy(kept, args);
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  TIFFErrorHandlerExt earlier = nullptr;
  {
    const std::lock_guard lock(w.mutex);
    const auto watch = std::find_if(w.live.begin(), w.live.end(), [&](const TiffDamageWatch* x) {
      return x->handle() == handle;
    });
    if (watch != w.live.end())
      (*watch)->take(error, text);
    else
      earlier = error ? w.earlier_error : w.earlier_warning;
  }
  if (earlier) earlier(handle, module, format, kept);
  va_end(kept);
}

void on_error(thandle_t handle, const char* module, const char* format, va_list args) {
  route(true, handle, module, format, args);
}
void on_warning(thandle_t handle, const char* module, const char* format, va_list args) {
  route(false, handle, module, format, args);
}

// Sets the handlers once, for the life of the process.
void install_handlers() {
  static const bool installed = [] {
    Watches& w = watches();
    const std::lock_guard lock(w.mutex);
    w.earlier_error = TIFFSetErrorHandlerExt(on_error);
    w.earlier_warning = TIFFSetWarningHandlerExt(on_warning);
    return true;
  }();
  (void)installed;
}

}  // namespace

TiffDamageWatch::TiffDamageWatch(const void* handle) : handle_(handle) {
  install_handlers();
  Watches& w = watches();
  const std::lock_guard lock(w.mutex);
  w.live.push_back(this);
}

TiffDamageWatch::~TiffDamageWatch() {
  Watches& w = watches();
  const std::lock_guard lock(w.mutex);
  w.live.erase(std::find(w.live.begin(), w.live.end(), this));
}

void TiffDamageWatch::take(bool error, const char* text) {
  if (names_decoding_tag(text) || (judging_.load() && (error || !leaves_pixels_whole(text))))
    damage_.store(true);
}

}  // namespace duviraza::image
