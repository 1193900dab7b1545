/*
 * Lets libtiff read a TIFF from a span of bytes by giving it callbacks in place of a file. The
 * reading and seeking callbacks find the TiffMemorySource through the handle and share its
 * position, so each open TIFF needs a source of its own that stays at one address. Writing and
 * mapping are refused, and closing frees nothing, as the bytes are borrowed.
 */
#include "duviraza/image/formats/tiff/tiff_memory.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace duviraza::image {
namespace {

TiffMemorySource& source_of(thandle_t handle) { return *static_cast<TiffMemorySource*>(handle); }

tmsize_t read_bytes(thandle_t handle, void* out, tmsize_t size) {
  TiffMemorySource& s = source_of(handle);
  // A position past the end must stop here, or the subtraction below would wrap round. At 90 of
  // 100 bytes, a request for 64 gives 10.
  if (size <= 0 || s.at >= s.bytes.size()) return 0;
  const auto n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), s.bytes.size() - s.at);
  std::memcpy(out, s.bytes.data() + s.at, static_cast<std::size_t>(n));
  s.at += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t write_nothing(thandle_t, void*, tmsize_t) { return -1; }

// Past the end, reads give nothing.
toff_t seek_to(thandle_t handle, toff_t offset, int whence) {
  TiffMemorySource& s = source_of(handle);
  const std::uint64_t base = whence == SEEK_CUR ? s.at : whence == SEEK_END ? s.bytes.size() : 0;
  // A step backwards arrives as a huge unsigned offset, and the sum wraps to the right place: -4
  // from 10 gives 6.
  s.at = base + offset;
  return s.at;
}

int close_nothing(thandle_t) { return 0; }
toff_t size_of(thandle_t handle) { return source_of(handle).bytes.size(); }
// 0 means no mapping, so libtiff goes through read_bytes.
int map_nothing(thandle_t, void**, toff_t*) { return 0; }
void unmap_nothing(thandle_t, void*, toff_t) {}

// Keeps a message about the file from libtiff's process-wide handlers.
int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

TIFF* open_tiff_in_memory(TiffMemorySource& source, TIFFOpenOptions* options) {
  return TIFFClientOpenExt("memory.tif", "rm", &source, read_bytes, write_nothing, seek_to, close_nothing,
                           size_of, map_nothing, unmap_nothing, options);
}

TiffPtr open_quiet_tiff_in_memory(TiffMemorySource& source) {
  const std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                             TIFFOpenOptionsFree);
  if (!options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quiet, nullptr);
  return TiffPtr(open_tiff_in_memory(source, options.get()));
}

}  // namespace duviraza::image
