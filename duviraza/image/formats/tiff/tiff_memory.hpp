#pragma once

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <span>

// libtiff reading a TIFF's bytes from memory, for the readers here that ask
// libtiff itself what the codec library's reader does not say.
namespace duviraza::image {

/// The bytes libtiff reads, and where it reads next. Borrowed: the bytes
/// outlive the source, and the source the TIFF opened on it.
struct TiffMemorySource {
  std::span<const std::uint8_t> bytes;
  std::uint64_t at = 0;
};

/// Opens `source` with libtiff as the codec library's reader opens a file
/// ("rm": read, no mapping), so that libtiff reads the directory the same
/// way, with `options` (its handlers of messages). Null where libtiff cannot
/// open it. The caller closes it (`TIFFClose`). Any thread.
TIFF* open_tiff_in_memory(TiffMemorySource& source, TIFFOpenOptions* options);

/// Closes a TIFF that libtiff opened.
struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

/// `open_tiff_in_memory` with libtiff's messages about the file going
/// nowhere: for a look at a file that another reader judges. Null where
/// libtiff cannot open it. Any thread.
TiffPtr open_quiet_tiff_in_memory(TiffMemorySource& source);

}  // namespace duviraza::image
