/*
 * Builds, reads, writes, resizes and converts canvases whose pixels lie in pages, pixel (x, y)
 * being number x + y * width across all of them. page_layout checks a requested size and works out
 * the page sizes; Canvas::make, which allocates its pages, and Canvas::from_pages, which takes
 * over the caller's, both start from it. Resizing and conversion return a separate canvas and
 * leave the source as it was. Code that depends on the pixel type runs through visit, and colours
 * are written by one store_pixel overload per kind.
 */
#include "core/model/layer/canvas.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace core::model::layer {

// ---------------------------------------------------------------------------
// Page layout and errors

std::string_view CanvasError::message() const {
  // The texts are literals, so the returned view stays valid for the whole run. A number outside
  // the enum leaves the switch and gives an empty view.
  switch (kind) {
    case Kind::NegativeSize:
      return "canvas size is negative";
    case Kind::TooLarge:
      return "canvas resolution overflow";
    case Kind::OutOfMemory:
      return "not enough memory for the canvas";
    case Kind::PagesMismatch:
      return "canvas pages do not match its width and height";
  }
  return {};
}

std::expected<PageLayout, CanvasError> page_layout(PixelKind kind, std::int64_t width, std::int64_t height) {
  // A negative side would turn into a huge unsigned size; refuse it first.
  if (width < 0 || height < 0) return std::unexpected(CanvasError{CanvasError::Kind::NegativeSize});
  auto w = static_cast<std::uint64_t>(width);
  auto h = static_cast<std::uint64_t>(height);
  // w * h cannot overflow once each side is below 2^32 and the product is
  // checked against the bound by division.
  if (w != 0 && h > kMaxCanvasPixels / w) return std::unexpected(CanvasError{CanvasError::Kind::TooLarge});
  // An empty canvas passes the checks whatever its other side is, and gets no pages.
  PageLayout layout;
  layout.pixel_count = w * h;
  layout.pixels_per_page = std::uint64_t{1} << page_shift(kind);
  // Rounds up, so a partly filled page still counts. With 4 pixels per page, 10 pixels would give
  // (10 + 3) >> 2 = 3 pages, the last one holding 10 - 2 * 4 = 2.
  layout.page_count = (layout.pixel_count + layout.pixels_per_page - 1) >> page_shift(kind);
  // The empty case is split off because page_count - 1 would wrap around at zero.
  layout.last_page_pixels =
      layout.page_count == 0 ? 0 : layout.pixel_count - (layout.page_count - 1) * layout.pixels_per_page;
  return layout;
}

// ---------------------------------------------------------------------------
// Pixel rules

float dither_threshold(std::uint32_t column, std::uint32_t row, std::uint32_t seed) {
  // Wrapping u32 arithmetic throughout: a PCG-style output permutation of a
  // hash of the texel and the seed; the top 23 bits become a float in (0, 1).
  std::uint32_t h = seed + column * 0x9E3779B9u + row * 0x85EBCA6Bu;
  std::uint32_t state = h * 0x2C9277B5u + 0xAC564B05u;
  std::uint32_t word = ((state >> ((state >> 28) + 4)) ^ state) * 0x108EF2D9u;
  // The first shift leaves 23 bits, and the second can only flip the lowest of them, so v stays
  // below 2^23.
  std::uint32_t v = (word >> 9) ^ (word >> 31);
  // The half step keeps the result off both ends: v = 0 gives 2^-24 and v = 8388607 gives 1 -
  // 2^-24, which a float holds exactly. A channel with no fraction is therefore never rounded up.
  return (static_cast<float>(v) + 0.5f) * 0x1p-23f;
}

namespace {

// One 8-bit channel written with dithering (see set_pixel_dithered).
std::uint8_t dither_channel(float c, float threshold) {
  float clamped = c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f;  // NaN counts as 0
  float f = clamped * 255.0f;
  std::uint8_t nearest = quantize_unit_byte(clamped);
  // A colour that is already an exact byte value is kept, so writing back a pixel that was read
  // does not drift. Without this, n / 255 * 255 may land slightly beside n and the dither could
  // move it by one. The test uses c, not clamped, so values out of range go on to the code below.
  if (static_cast<float>(nearest) / 255.0f == c) return nearest;
  auto whole = static_cast<std::uint32_t>(f);
  // Rounds up with a chance equal to the fraction: 0.5 gives f = 127.5, which becomes 128 under a
  // threshold of 0.3 and stays 127 under 0.7. Averaged over many pixels, the level between the two
  // bytes survives.
  if (f - static_cast<float>(whole) > threshold) whole += 1;
  return static_cast<std::uint8_t>(std::min<std::uint32_t>(whole, 255));
}

// Stores a colour by the writing rules of each pixel kind.
void store_pixel(CanvasData<std::uint32_t>& d, std::uint64_t i, Color c) { d.at(i) = pack_color_rgba8(c); }
void store_pixel(CanvasData<Color>& d, std::uint64_t i, Color c) { d.at(i) = c; }
// The one-channel kinds keep red alone; green, blue and alpha are dropped.
void store_pixel(CanvasData<std::uint8_t>& d, std::uint64_t i, Color c) { d.at(i) = quantize_unit_byte(c.r); }
void store_pixel(CanvasData<float>& d, std::uint64_t i, Color c) { d.at(i) = c.r; }

}  // namespace

// ---------------------------------------------------------------------------
// CanvasStorage

std::size_t CanvasStorage::page_count() const {
  return visit([](const auto& d) { return d.pages().size(); });
}

// The page must be below page_count(), as the index goes straight into the page list. The last
// page may be shorter than the others.
std::span<const std::byte> CanvasStorage::page_bytes(std::size_t page) const {
  return visit([page](const auto& d) { return std::as_bytes(d.pages()[page].pixels()); });
}

std::span<std::byte> CanvasStorage::page_bytes_mut(std::size_t page) {
  return visit([page](auto& d) { return std::as_writable_bytes(d.pages()[page].pixels()); });
}

Color CanvasStorage::get_pixel(std::uint64_t x, std::uint64_t y) const {
  // A read outside the canvas gives a default Color, and a write outside does nothing, so brushes
  // may run over the edge.
  if (!contains(x, y)) return {};
  return read_index(x + y * width());
}

void CanvasStorage::set_pixel(std::uint64_t x, std::uint64_t y, Color c) {
  if (!contains(x, y)) return;
  std::uint64_t i = x + y * width();
  visit([&](auto& d) { store_pixel(d, i, c); });
}

void CanvasStorage::set_pixel_dithered(std::uint64_t x, std::uint64_t y, Color c, std::uint32_t seed) {
  if (!contains(x, y)) return;
  std::uint64_t i = x + y * width();
  // Texel coordinates enter the hash as wrapping u32 values.
  auto threshold = [&] {
    return dither_threshold(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), seed);
  };
  // The cases are positions in the storage variant: 0 holds four bytes packed in 32 bits, 2 holds
  // a single byte. They must follow any reordering of its alternatives. The float kinds lose
  // nothing to rounding and take the plain write.
  switch (data_.index()) {
    case 0: {
      // One threshold serves all four channels, so equal channels round the same way and a grey
      // stays grey. Red goes into the lowest byte and alpha into the highest.
      float t = threshold();
      std::get<0>(data_).at(i) = std::uint32_t{dither_channel(c.r, t)} | std::uint32_t{dither_channel(c.g, t)} << 8 |
                                 std::uint32_t{dither_channel(c.b, t)} << 16 |
                                 std::uint32_t{dither_channel(c.a, t)} << 24;
      break;
    }
    case 2:
      std::get<2>(data_).at(i) = dither_channel(c.r, threshold());
      break;
    default:
      set_pixel(x, y, c);
      break;
  }
}

// Nearest-pixel scaling without blending, so the result holds only pixel values found in the
// source.
std::expected<CanvasStorage, CanvasError> CanvasStorage::resized(std::int64_t width, std::int64_t height) const {
  auto made = Canvas::create(kind(), width, height);
  if (!made) return made;
  auto w = static_cast<std::uint64_t>(width);
  auto h = static_cast<std::uint64_t>(height);
  std::uint64_t src_w = this->width();
  std::uint64_t src_h = this->height();
  // With an empty side on either canvas there is nothing to copy, and the zeroed canvas is the
  // result. An empty source must not reach the loop, where src_h - 1 would wrap around and pixel 0
  // does not exist.
  if (src_w == 0 || src_h == 0 || w == 0 || h == 0) return made;
  made->visit([&](auto& dst) {
    // The new canvas was created with this one's kind, so the variant holds the same alternative
    // and the get cannot throw.
    const auto& src = std::get<std::remove_cvref_t<decltype(dst)>>(data_);
    for (std::uint64_t y = 0; y < h; ++y) {
      std::uint64_t sy = std::min(src_h - 1, y * src_h / h);
      for (std::uint64_t x = 0; x < w; ++x) {
        // The integer division picks the source column: from 4 columns to 2, x = 0 and 1 read
        // columns 0 and 2; from 2 to 5, the columns read are 0, 0, 0, 1, 1.
        std::uint64_t sx = std::min(src_w - 1, x * src_w / w);
        dst.at(x + y * w) = src.at(sx + sy * src_w);
      }
    }
  });
  return made;
}

// ---------------------------------------------------------------------------
// Canvas

template <typename P>
std::expected<CanvasStorage, CanvasError> Canvas::make(std::int64_t width, std::int64_t height, const P* fill) {
  // A null fill means zeroed pixels. The size is checked before anything is allocated.
  auto layout = page_layout(PixelTraits<P>::kind, width, height);
  if (!layout) return std::unexpected(layout.error());
  // A zero fill uses zero-filled memory: nothing is written, and the system
  // hands out untouched pages lazily.
  bool zeroed = !fill || std::ranges::all_of(std::as_bytes(std::span(fill, 1)),
                                             [](std::byte b) { return b == std::byte{0}; });
  std::vector<PixelPage<P>> pages;
  pages.reserve(layout->page_count);
  for (std::uint64_t p = 0; p < layout->page_count; ++p) {
    // The last page is allocated at its own length, not padded to a full page.
    std::uint64_t count = p + 1 == layout->page_count ? layout->last_page_pixels : layout->pixels_per_page;
    auto page = PixelPage<P>::allocate(count, zeroed);
    if (!page) return std::unexpected(CanvasError{CanvasError::Kind::OutOfMemory});
    if (!zeroed) std::ranges::fill(page->pixels(), *fill);
    pages.push_back(std::move(*page));
  }
  CanvasData<P> data;
  data.width_ = static_cast<std::uint64_t>(width);
  data.height_ = static_cast<std::uint64_t>(height);
  data.pages_ = std::move(pages);
  return CanvasStorage(CanvasStorage::Variant(std::move(data)));
}

std::expected<CanvasStorage, CanvasError> Canvas::create(PixelKind kind, std::int64_t width, std::int64_t height) {
  switch (kind) {
    case PixelKind::Rgba8:
      return make<std::uint32_t>(width, height, nullptr);
    case PixelKind::Rgba32F:
      return make<Color>(width, height, nullptr);
    case PixelKind::R8:
      return make<std::uint8_t>(width, height, nullptr);
    case PixelKind::R32F:
      // R32F leaves the switch for the return below, which gives every path a result.
      break;
  }
  return make<float>(width, height, nullptr);
}

std::expected<CanvasStorage, CanvasError> Canvas::create_filled(std::int64_t width, std::int64_t height,
                                                                std::uint32_t rgba) {
  return make<std::uint32_t>(width, height, &rgba);
}

std::expected<CanvasStorage, CanvasError> Canvas::create_filled(std::int64_t width, std::int64_t height,
                                                                Color color) {
  return make<Color>(width, height, &color);
}

std::expected<CanvasStorage, CanvasError> Canvas::create_filled_r8(std::int64_t width, std::int64_t height,
                                                                   std::uint8_t value) {
  return make<std::uint8_t>(width, height, &value);
}

// Takes over the buffers without copying a pixel. Sizes are not checked here: from_pages has
// already matched them to the layout, which makes the division by sizeof(P) exact.
template <typename P>
CanvasStorage Canvas::adopt(std::uint64_t width, std::uint64_t height, std::vector<PageBytes>&& pages) {
  CanvasData<P> data;
  data.width_ = width;
  data.height_ = height;
  // Reserving before the loop means an allocation failure here finds each buffer still with its
  // PageBytes, and push_back does not reallocate while a buffer changes hands.
  data.pages_.reserve(pages.size());
  for (PageBytes& page : pages) {
    const std::size_t count = page.size_ / sizeof(P);
    // std::malloc memory is aligned for every pixel type.
    data.pages_.push_back(PixelPage<P>::adopt(reinterpret_cast<P*>(std::exchange(page.data_, nullptr)), count));
    // Together with the exchange above this leaves the source page empty, so the memory has a
    // single owner.
    page.size_ = 0;
  }
  return CanvasStorage(CanvasStorage::Variant(std::move(data)));
}

std::expected<CanvasStorage, CanvasError> Canvas::from_pages(PixelKind kind, std::int64_t width, std::int64_t height,
                                                             std::vector<PageBytes> pages) {
  auto layout = page_layout(kind, width, height);
  if (!layout) return std::unexpected(layout.error());
  const std::size_t pixel_size = bytes_per_pixel(kind);
  // The page count is compared first, since the loop relies on it to know which page is the last.
  // Every size must match exactly, a longer page being refused like a shorter one; an empty canvas
  // needs an empty list.
  bool matches = pages.size() == layout->page_count;
  for (std::size_t p = 0; matches && p < pages.size(); ++p) {
    const std::uint64_t pixels = p + 1 == pages.size() ? layout->last_page_pixels : layout->pixels_per_page;
    matches = pages[p].size() == pixels * pixel_size;
  }
  if (!matches) return std::unexpected(CanvasError{CanvasError::Kind::PagesMismatch});
  // Adopting allocates the list of pages, and running out of memory there is returned as an error
  // like the others.
  try {
    const auto w = static_cast<std::uint64_t>(width);
    const auto h = static_cast<std::uint64_t>(height);
    switch (kind) {
      case PixelKind::Rgba8: return adopt<std::uint32_t>(w, h, std::move(pages));
      case PixelKind::Rgba32F: return adopt<Color>(w, h, std::move(pages));
      case PixelKind::R8: return adopt<std::uint8_t>(w, h, std::move(pages));
      case PixelKind::R32F: break;
    }
    return adopt<float>(w, h, std::move(pages));
  } catch (const std::bad_alloc&) {
    return std::unexpected(CanvasError{CanvasError::Kind::OutOfMemory});
  }
}

std::expected<CanvasStorage, CanvasError> convert_canvas_storage(const CanvasStorage& source, PixelKind kind) {
  if (source.kind() == kind) {
    // Reading and writing by the pixel rules reproduces every pixel of the
    // same kind exactly, so a copy is the same result.
    try {
      return source;
    } catch (const std::bad_alloc&) {
      return std::unexpected(CanvasError{CanvasError::Kind::OutOfMemory});
    }
  }
  // Sizes of an existing canvas already passed the bounds when it was made.
  auto made = Canvas::create(kind, static_cast<std::int64_t>(source.width()),
                             static_cast<std::int64_t>(source.height()));
  if (!made) return made;
  std::uint64_t n = source.pixel_count();
  made->visit([&](auto& dst) {
    // Pixels are matched by their number, not page by page, because the pixels per page depend on
    // the kind. Each goes through a Color, so a one-channel target keeps only red and a byte
    // target rounds.
    for (std::uint64_t i = 0; i < n; ++i) store_pixel(dst, i, source.read_index(i));
  });
  return made;
}

std::expected<CanvasStorage, CanvasError> new_mid_grey_canvas(CanvasFormat format, std::uint32_t width,
                                                              std::uint32_t height) {
  // The four-channel byte grey is 127 while the one-channel one is 128.
  switch (pixel_kind_of(format)) {
    case PixelKind::Rgba8:
      // Alpha is the top byte, 0xFF, so the grey is opaque; each 0x7F is 127.
      return Canvas::create_filled(width, height, std::uint32_t{0xFF7F7F7F});
    case PixelKind::Rgba32F:
      return Canvas::create_filled(width, height, Color{0.5f, 0.5f, 0.5f, 1.0f});
    case PixelKind::R8:
      return Canvas::create_filled_r8(width, height, 128);
    case PixelKind::R32F:
      break;
  }
  float grey = 0.5f;
  // Calls make directly because create_filled has no overload for a one-channel float.
  return Canvas::make<float>(width, height, &grey);
}

}  // namespace core::model::layer
