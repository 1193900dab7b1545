#include "core/state/asset/thumbnail.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/state/asset/image_loading.hpp"

namespace core::state::asset {
namespace {

// One source pixel's share of a target pixel along one axis.
struct Tap {
  std::uint32_t index;
  float weight;
};

// For each of `dst` target pixels, the source pixels of `src` it covers and
// the fraction of its width each covers (the fractions add up to 1). The
// spans of neighbouring targets meet exactly, so every source pixel counts
// as much as every other.
std::vector<std::vector<Tap>> box_taps(std::uint32_t src, std::uint32_t dst) {
  std::vector<std::vector<Tap>> taps(dst);
  const double scale = static_cast<double>(src) / dst;
  for (std::uint32_t d = 0; d < dst; ++d) {
    const double begin = d * scale;
    const double end = std::min(static_cast<double>(src), (d + 1) * scale);
    auto first = static_cast<std::uint32_t>(begin);
    for (std::uint32_t i = first; i < src && i < end; ++i) {
      const double covered = std::min(end, i + 1.0) - std::max(begin, static_cast<double>(i));
      if (covered > 0.0) taps[d].push_back({i, static_cast<float>(covered / scale)});
    }
  }
  return taps;
}

}  // namespace

ThumbnailFit fit_thumbnail(std::uint32_t width, std::uint32_t height) {
  const double ratio = std::min(static_cast<double>(kThumbnailSize) / width,
                                static_cast<double>(kThumbnailSize) / height);
  // std::round rounds halves away from zero; the clamp keeps a product that
  // comes out a hair above 64 inside the picture.
  const auto fitted = [&](std::uint32_t side) {
    const double scaled = std::round(side * ratio);
    return static_cast<std::uint32_t>(std::clamp(scaled, 1.0, static_cast<double>(kThumbnailSize)));
  };
  ThumbnailFit fit;
  fit.width = fitted(width);
  fit.height = fitted(height);
  fit.left = (kThumbnailSize - fit.width) / 2;
  fit.top = (kThumbnailSize - fit.height) / 2;
  return fit;
}

std::vector<std::uint8_t> make_thumbnail(const scene_ir::scene::IrTexture& image) {
  const ThumbnailFit fit = fit_thumbnail(image.width, image.height);
  const auto columns = box_taps(image.width, fit.width);
  const auto rows = box_taps(image.height, fit.height);
  std::vector<std::uint8_t> out(kThumbnailBytes, 0);
  for (std::uint32_t ty = 0; ty < fit.height; ++ty) {
    for (std::uint32_t tx = 0; tx < fit.width; ++tx) {
      float sum[4] = {0, 0, 0, 0};
      for (const Tap& row : rows[ty]) {
        const mathlib::Vec4* line = image.pixels.data() + static_cast<std::size_t>(row.index) * image.width;
        for (const Tap& column : columns[tx]) {
          const float w = row.weight * column.weight;
          const mathlib::Vec4& p = line[column.index];
          sum[0] += w * p.x;
          sum[1] += w * p.y;
          sum[2] += w * p.z;
          sum[3] += w * p.w;
        }
      }
      std::uint8_t* px = out.data() + (static_cast<std::size_t>(fit.top + ty) * kThumbnailSize + fit.left + tx) * 4;
      for (int c = 0; c < 4; ++c) px[c] = channel_to_u8(sum[c]);
    }
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> make_file_thumbnail(const filesys::SharedPath& path) {
  DecodeShare share(asset_decode_budget(), 0);
  auto image = load_rgba32f(path, &share, false);
  if (!image) return std::nullopt;
  try {
    return make_thumbnail(*image);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

void run_thumbnail_service(support::Receiver<ThumbnailRequest> requests,
                           support::Sender<ThumbnailResult> results) {
  while (auto request = requests.recv()) {
    auto pixels = make_file_thumbnail(request->path);
    if (!pixels) continue;  // no answer: the id stays pending on the main thread
    results.send(ThumbnailResult{std::move(*pixels), request->id});
  }
}

}  // namespace core::state::asset
