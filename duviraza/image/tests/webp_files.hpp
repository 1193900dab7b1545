#pragma once

// WebP fixtures encoded by libwebp's own encoder, for the image tests.

#include <webp/encode.h>

#include <cstdint>
#include <vector>

#include "image_files.hpp"

namespace duviraza::image::test_files {

struct WebpEncoding {
  bool lossless = false;
  int quality = 95;  // of a lossy picture; of the effort of a lossless one
  int method = 4;    // 0 (fastest) to 6
};

/// `rgba` (`w` x `h`, 4 channels) encoded by libwebp: lossless keeping
/// every sample as it is (colours under a transparent alpha too), or lossy
/// (colours near the picture's) with an alpha that is not all opaque
/// compressed losslessly in the extended format's ALPH chunk. Empty when
/// the encoder fails.
inline Bytes libwebp_encode(int w, int h, const std::vector<std::uint8_t>& rgba, WebpEncoding how = {}) {
  WebPConfig config;
  WebPPicture picture;
  WebPMemoryWriter writer;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) return {};
  WebPMemoryWriterInit(&writer);
  config.lossless = how.lossless ? 1 : 0;
  config.quality = static_cast<float>(how.quality);
  config.method = how.method;
  config.exact = 1;
  picture.use_argb = how.lossless ? 1 : 0;
  picture.width = w;
  picture.height = h;
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  Bytes file;
  if (WebPPictureImportRGBA(&picture, rgba.data(), w * 4) && WebPEncode(&config, &picture))
    file.assign(writer.mem, writer.mem + writer.size);
  WebPMemoryWriterClear(&writer);
  WebPPictureFree(&picture);
  return file;
}

}  // namespace duviraza::image::test_files
