#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/model/domain.hpp"
#include "core/model/layer/pixel_page.hpp"
#include "mathlib/color/color.hpp"

// Layer canvases: the pixels of one domain of a layer, kept row by row in
// pages of at most 1 GiB, and the rules by which every part of the program
// reads and writes them as RGBA colours of four f32.
//
// Sections: pixel kinds and page layout; pixel value rules; pages of one
// kind (CanvasData); the canvas (CanvasStorage); making canvases (Canvas).
namespace core::model::layer {

static_assert(std::endian::native == std::endian::little,
              "canvas pages hold their pixels in the little-endian file layout");

using mathlib::color::Color;

// ---------------------------------------------------------------------------
// Pixel kinds and page layout

/// The pixel type of a canvas, paired one to one, in this order, with the
/// domain formats ByteColor, FloatColor, ByteChannel, FloatChannel. Stable
/// numbers.
enum class PixelKind : std::uint8_t {
  Rgba8 = 0,    // bytes R, G, B, A (one little-endian u32, R lowest)
  Rgba32F = 1,  // four f32 R, G, B, A
  R8 = 2,       // one byte
  R32F = 3,     // one f32
};

/// The pixel kind of a domain's canvases.
constexpr PixelKind pixel_kind_of(CanvasFormat format) { return static_cast<PixelKind>(format); }
/// The domain format whose canvases have this pixel kind.
constexpr CanvasFormat canvas_format_of(PixelKind kind) { return static_cast<CanvasFormat>(kind); }

/// Bytes per pixel: 4, 16, 1, 4.
constexpr std::size_t bytes_per_pixel(PixelKind kind) {
  constexpr std::size_t sizes[] = {4, 16, 1, 4};
  return sizes[static_cast<std::size_t>(kind)];
}

/// k such that a page holds 2^k pixels (2^30 bytes): 28, 26, 30, 28.
constexpr unsigned page_shift(PixelKind kind) {
  constexpr unsigned shifts[] = {28, 26, 30, 28};
  return shifts[static_cast<std::size_t>(kind)];
}

/// The largest canvas, in pixels (65,536 x 65,536): far above any texture a
/// document holds, and far below a size whose allocation could be attempted
/// in earnest. Canvas sizes come from documents and settings, so larger ones
/// are refused rather than tried.
inline constexpr std::uint64_t kMaxCanvasPixels = std::uint64_t{1} << 32;

/// Why a canvas could not be made.
struct CanvasError {
  enum class Kind : std::uint8_t {
    NegativeSize,  // a width or height below 0
    TooLarge,      // more than kMaxCanvasPixels pixels
    OutOfMemory,   // a page could not be allocated
    PagesMismatch,  // given pages that are not those of the canvas's size
  };
  Kind kind;

  /// "canvas size is negative", "canvas resolution overflow", "not enough
  /// memory for the canvas", "canvas pages do not match its width and
  /// height".
  std::string_view message() const;

  friend bool operator==(CanvasError, CanvasError) = default;
};

/// How the pixels of a canvas are cut into pages: pixel i lies in page
/// i >> k at offset i & (2^k - 1); every page but the last holds 2^k pixels.
struct PageLayout {
  std::uint64_t pixel_count = 0;
  std::uint64_t pixels_per_page = 0;  // 2^k
  std::uint64_t page_count = 0;       // ceil(pixel_count / 2^k); 0 for no pixels
  std::uint64_t last_page_pixels = 0;

  friend bool operator==(const PageLayout&, const PageLayout&) = default;
};

/// The page layout of a `width` x `height` canvas of `kind`. Errors:
/// NegativeSize, TooLarge. Pure; any thread.
std::expected<PageLayout, CanvasError> page_layout(PixelKind kind, std::int64_t width, std::int64_t height);

// ---------------------------------------------------------------------------
// Pixel value rules

/// The f32 nearest 1/255: a byte b reads as b times this.
inline constexpr float kByteToUnit = 1.0f / 255.0f;

/// A colour channel as a byte: 0 for 0 or less and for NaN, 255 above 1,
/// otherwise c x 255 rounded half away from zero. Pure; any thread.
inline std::uint8_t quantize_unit_byte(float c) {
  if (!(c > 0.0f)) return 0;
  if (c >= 1.0f) return 255;
  float f = c * 255.0f;
  auto whole = static_cast<std::uint32_t>(f);  // f is in [0, 255): truncation is exact
  return static_cast<std::uint8_t>(whole + (f - static_cast<float>(whole) >= 0.5f ? 1u : 0u));
}

/// The colour packed into a u32 of four bytes, red in the lowest byte, each
/// channel by `quantize_unit_byte`. Pure; any thread.
inline std::uint32_t pack_color_rgba8(Color c) {
  return std::uint32_t{quantize_unit_byte(c.r)} | std::uint32_t{quantize_unit_byte(c.g)} << 8 |
         std::uint32_t{quantize_unit_byte(c.b)} << 16 | std::uint32_t{quantize_unit_byte(c.a)} << 24;
}

/// A packed Rgba8 pixel as a colour: each byte times `kByteToUnit`.
inline Color unpack_rgba8(std::uint32_t p) {
  return {static_cast<float>(p & 0xFF) * kByteToUnit, static_cast<float>((p >> 8) & 0xFF) * kByteToUnit,
          static_cast<float>((p >> 16) & 0xFF) * kByteToUnit, static_cast<float>(p >> 24) * kByteToUnit};
}

/// A stored pixel as a colour: Rgba8 bytes times `kByteToUnit`, Rgba32F as
/// stored, R8 (v, v, v, 1) with v = byte times `kByteToUnit`, R32F (v, v, v,
/// 1).
inline Color pixel_color(std::uint32_t p) { return unpack_rgba8(p); }
inline Color pixel_color(const Color& p) { return p; }
inline Color pixel_color(std::uint8_t p) {
  float v = static_cast<float>(p) * kByteToUnit;
  return {v, v, v, 1.0f};
}
inline Color pixel_color(float p) { return {p, p, p, 1.0f}; }

/// A stored pixel as a weight: its first channel (red byte times
/// `kByteToUnit`, red float, the byte times `kByteToUnit`, the float).
inline float pixel_weight(std::uint32_t p) { return static_cast<float>(p & 0xFF) * kByteToUnit; }
inline float pixel_weight(const Color& p) { return p.r; }
inline float pixel_weight(std::uint8_t p) { return static_cast<float>(p) * kByteToUnit; }
inline float pixel_weight(float p) { return p; }

/// The threshold in (0, 1) that decides the rounding direction of a dithered
/// 8-bit write at texel (`column`, `row`) for `seed`. Pure; any thread.
float dither_threshold(std::uint32_t column, std::uint32_t row, std::uint32_t seed);

// ---------------------------------------------------------------------------
// Pages of one pixel type

template <typename P>
struct PixelTraits;
template <>
struct PixelTraits<std::uint32_t> {
  static constexpr PixelKind kind = PixelKind::Rgba8;
};
template <>
struct PixelTraits<Color> {
  static constexpr PixelKind kind = PixelKind::Rgba32F;
};
template <>
struct PixelTraits<std::uint8_t> {
  static constexpr PixelKind kind = PixelKind::R8;
};
template <>
struct PixelTraits<float> {
  static constexpr PixelKind kind = PixelKind::R32F;
};

static_assert(sizeof(Color) == 16);

/// The pixels of a canvas of one pixel type: `width` x `height` pixels row
/// by row, pixel (x, y) at index x + y * width, in pages laid out by
/// `page_layout`. Made only by `Canvas`, so its pages always match its size.
/// Not synchronised: readers may share it; a writer owns it.
template <typename P>
class CanvasData {
 public:
  static constexpr PixelKind kKind = PixelTraits<P>::kind;
  static constexpr unsigned kShift = page_shift(kKind);
  static constexpr std::uint64_t kMask = (std::uint64_t{1} << kShift) - 1;

  std::uint64_t width() const { return width_; }
  std::uint64_t height() const { return height_; }
  std::uint64_t pixel_count() const { return width_ * height_; }
  std::span<const PixelPage<P>> pages() const { return pages_; }
  std::span<PixelPage<P>> pages() { return pages_; }

  /// The pixel at linear index `i`; `i` must be below `pixel_count()`.
  const P& at(std::uint64_t i) const { return pages_[i >> kShift].data()[i & kMask]; }
  P& at(std::uint64_t i) { return pages_[i >> kShift].data()[i & kMask]; }

  friend bool operator==(const CanvasData& a, const CanvasData& b) {
    if (a.width_ != b.width_ || a.height_ != b.height_ || a.pages_.size() != b.pages_.size()) return false;
    for (std::size_t i = 0; i < a.pages_.size(); ++i) {
      auto pa = std::as_bytes(a.pages_[i].pixels());
      auto pb = std::as_bytes(b.pages_[i].pixels());
      if (pa.size() != pb.size() || !std::equal(pa.begin(), pa.end(), pb.begin())) return false;
    }
    return true;
  }

 private:
  friend struct Canvas;
  std::uint64_t width_ = 0;
  std::uint64_t height_ = 0;
  std::vector<PixelPage<P>> pages_;
};

// ---------------------------------------------------------------------------
// The canvas

/// The pixels of one domain of a layer, in the pixel kind of that domain.
/// Copies are deep (a copy can throw `std::bad_alloc`). Pixel reads and
/// writes take no locks: readers may share a canvas, a writer owns it (the
/// brush engine partitions its writes by tile).
class CanvasStorage {
 public:
  using Variant =
      std::variant<CanvasData<std::uint32_t>, CanvasData<Color>, CanvasData<std::uint8_t>, CanvasData<float>>;

  /// An empty (0 x 0) Rgba8 canvas.
  CanvasStorage() = default;

  PixelKind kind() const { return static_cast<PixelKind>(data_.index()); }
  CanvasFormat format() const { return canvas_format_of(kind()); }
  std::uint64_t width() const;
  std::uint64_t height() const;
  std::uint64_t pixel_count() const { return width() * height(); }
  std::size_t page_count() const;

  /// The bytes of page `page` in the file layout (what documents store);
  /// `page` must be below `page_count()`. The mutable form lets a reader fill
  /// a canvas made by `Canvas::create` page by page.
  std::span<const std::byte> page_bytes(std::size_t page) const;
  std::span<std::byte> page_bytes_mut(std::size_t page);

  /// Whether (x, y) lies inside the canvas.
  bool contains(std::uint64_t x, std::uint64_t y) const { return x < width() && y < height(); }

  /// The pixel at linear index `i` as a colour: Rgba8 bytes times
  /// `kByteToUnit`, Rgba32F as stored, R8 (v, v, v, 1) with v = byte times
  /// `kByteToUnit`, R32F (v, v, v, 1). `i` must be below `pixel_count()`.
  Color read_index(std::uint64_t i) const;
  /// The first channel of the pixel at `i` (red byte times `kByteToUnit`,
  /// red float, the byte times `kByteToUnit`, the float): the pixel as a
  /// weight. `i` must be below `pixel_count()`.
  float read_weight_index(std::uint64_t i) const;

  /// The pixel (x, y) read by `read_index`; transparent black outside the
  /// canvas.
  Color get_pixel(std::uint64_t x, std::uint64_t y) const;

  /// Stores `c` at (x, y) in the canvas's pixel kind: Rgba8 each channel by
  /// `quantize_unit_byte`; R8 the red channel so; R32F the red channel
  /// unchanged; Rgba32F the four floats unchanged. Outside the canvas it
  /// writes nothing.
  void set_pixel(std::uint64_t x, std::uint64_t y, Color c);

  /// As `set_pixel`, but an 8-bit channel that a byte cannot hold exactly is
  /// rounded up or down at random in proportion to its fraction, with the
  /// threshold `dither_threshold(x, y, seed)`: f = clamp(c, 0, 1) x 255
  /// stores round(f) when that byte / 255 equals c, else trunc(f) + 1 when
  /// f - trunc(f) exceeds the threshold, else trunc(f). Float kinds store as
  /// `set_pixel`.
  void set_pixel_dithered(std::uint64_t x, std::uint64_t y, Color c, std::uint32_t seed);

  /// A new canvas of the same kind, `width` x `height`, nearest neighbour:
  /// destination (x, y) takes source (min(W - 1, x W / W'), min(H - 1,
  /// y H / H')) in u64 arithmetic, pixels copied exactly. When either size
  /// is 0 the result is all zero. Errors: those of `Canvas::create`.
  std::expected<CanvasStorage, CanvasError> resized(std::int64_t width, std::int64_t height) const;

  /// Calls `fn` with the typed pixels (`CanvasData<P>&`).
  template <typename Fn>
  decltype(auto) visit(Fn&& fn) const {
    return std::visit(std::forward<Fn>(fn), data_);
  }
  template <typename Fn>
  decltype(auto) visit(Fn&& fn) {
    return std::visit(std::forward<Fn>(fn), data_);
  }

  /// Same kind, size and pixel bytes.
  friend bool operator==(const CanvasStorage&, const CanvasStorage&) = default;

 private:
  friend struct Canvas;
  explicit CanvasStorage(Variant data) : data_(std::move(data)) {}

  Variant data_;
};

inline std::uint64_t CanvasStorage::width() const {
  switch (data_.index()) {
    case 0:
      return std::get_if<0>(&data_)->width();
    case 1:
      return std::get_if<1>(&data_)->width();
    case 2:
      return std::get_if<2>(&data_)->width();
    default:
      return std::get_if<3>(&data_)->width();
  }
}

inline std::uint64_t CanvasStorage::height() const {
  switch (data_.index()) {
    case 0:
      return std::get_if<0>(&data_)->height();
    case 1:
      return std::get_if<1>(&data_)->height();
    case 2:
      return std::get_if<2>(&data_)->height();
    default:
      return std::get_if<3>(&data_)->height();
  }
}

inline Color CanvasStorage::read_index(std::uint64_t i) const {
  switch (data_.index()) {
    case 0:
      return pixel_color(std::get_if<0>(&data_)->at(i));
    case 1:
      return pixel_color(std::get_if<1>(&data_)->at(i));
    case 2:
      return pixel_color(std::get_if<2>(&data_)->at(i));
    default:
      return pixel_color(std::get_if<3>(&data_)->at(i));
  }
}

inline float CanvasStorage::read_weight_index(std::uint64_t i) const {
  switch (data_.index()) {
    case 0:
      return pixel_weight(std::get_if<0>(&data_)->at(i));
    case 1:
      return pixel_weight(std::get_if<1>(&data_)->at(i));
    case 2:
      return pixel_weight(std::get_if<2>(&data_)->at(i));
    default:
      return pixel_weight(std::get_if<3>(&data_)->at(i));
  }
}

// ---------------------------------------------------------------------------
// Making canvases

/// The pixel bytes of one page in the file layout, in a block of std::malloc
/// memory that grows in place where it can (a reader fills it as the bytes
/// arrive) and that a canvas takes over without a copy (`Canvas::from_pages`).
/// Move-only; one thread.
class PageBytes {
 public:
  PageBytes() = default;
  PageBytes(PageBytes&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  PageBytes& operator=(PageBytes&& other) noexcept {
    if (this != &other) {
      std::free(data_);
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  PageBytes(const PageBytes&) = delete;
  PageBytes& operator=(const PageBytes&) = delete;
  ~PageBytes() { std::free(data_); }

  /// Resizes the block to `size` bytes, keeping what it holds up to there;
  /// the memory, or null when it cannot be had (the block is then as it
  /// was).
  std::uint8_t* resize(std::size_t size) {
    if (size == 0) {
      std::free(data_);
      data_ = nullptr;
      size_ = 0;
      return nullptr;
    }
    void* grown = std::realloc(data_, size);
    if (!grown) return nullptr;
    data_ = static_cast<std::uint8_t*>(grown);
    size_ = size;
    return data_;
  }
  std::size_t size() const { return size_; }
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  friend struct Canvas;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

/// The ways to make a canvas. Every one refuses a negative size
/// (NegativeSize) and one of more than `kMaxCanvasPixels` pixels (TooLarge),
/// and reports a page that cannot be allocated (OutOfMemory) without leaving
/// anything half made. Any thread.
struct Canvas {
  /// A `width` x `height` canvas of `kind` whose every byte is zero.
  static std::expected<CanvasStorage, CanvasError> create(PixelKind kind, std::int64_t width,
                                                          std::int64_t height);
  /// The canvas for a domain of `format`.
  static std::expected<CanvasStorage, CanvasError> create(CanvasFormat format, std::int64_t width,
                                                          std::int64_t height) {
    return create(pixel_kind_of(format), width, height);
  }
  /// An Rgba8 canvas whose every pixel is the packed value `rgba` (red in
  /// the lowest byte).
  static std::expected<CanvasStorage, CanvasError> create_filled(std::int64_t width, std::int64_t height,
                                                                 std::uint32_t rgba);
  /// An Rgba32F canvas whose every pixel is `color`.
  static std::expected<CanvasStorage, CanvasError> create_filled(std::int64_t width, std::int64_t height,
                                                                 Color color);
  /// An R8 canvas whose every pixel is `value`.
  static std::expected<CanvasStorage, CanvasError> create_filled_r8(std::int64_t width, std::int64_t height,
                                                                    std::uint8_t value);
  /// A `width` x `height` canvas of `kind` made of `pages`, taken over as
  /// they are (no copy): they must be exactly the pages of that size, every
  /// one full but the last (PagesMismatch otherwise; the pages are then
  /// released).
  static std::expected<CanvasStorage, CanvasError> from_pages(PixelKind kind, std::int64_t width, std::int64_t height,
                                                              std::vector<PageBytes> pages);

 private:
  friend std::expected<CanvasStorage, CanvasError> new_mid_grey_canvas(CanvasFormat, std::uint32_t, std::uint32_t);
  // Pages of P for `width` x `height` pixels, zero or every pixel `*fill`.
  template <typename P>
  static std::expected<CanvasStorage, CanvasError> make(std::int64_t width, std::int64_t height, const P* fill);
  template <typename P>
  static CanvasStorage adopt(std::uint64_t width, std::uint64_t height, std::vector<PageBytes>&& pages);
};

/// A new canvas of `kind`, the size of `source`, each pixel read from the
/// source as a colour and written by the `set_pixel` rules: a colour canvas
/// made one-channel keeps its red channel, a one-channel canvas made colour
/// turns grey with alpha 1, the same kind reproduces the pixels. The source
/// is only read. Errors: those of `Canvas::create`. Any thread.
std::expected<CanvasStorage, CanvasError> convert_canvas_storage(const CanvasStorage& source, PixelKind kind);

/// The canvas of a new document's base layer for a domain of `format`: every
/// pixel mid-grey (Rgba8 bytes 127, 127, 127, 255; Rgba32F 0.5, 0.5, 0.5,
/// 1.0; R8 128; R32F 0.5). Errors: those of `Canvas::create`. Any thread.
std::expected<CanvasStorage, CanvasError> new_mid_grey_canvas(CanvasFormat format, std::uint32_t width,
                                                              std::uint32_t height);

}  // namespace core::model::layer
