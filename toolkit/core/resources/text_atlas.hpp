#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "toolkit/core/resources/atlas_upload.hpp"
#include "toolkit/core/resources/font.hpp"

namespace toolkit::core::resources {

/// One horizontal band of the text atlas.
struct Shelf {
  std::uint32_t dirty = 0;        ///< 1 while [dirty_start, dirty_end) awaits upload
  std::uint32_t dirty_start = 0;
  std::uint32_t dirty_end = 0;
  std::uint32_t y = 0;
  std::uint32_t height = 0;
  std::uint32_t nominal_height = 0;  ///< the height it was opened with
  std::uint32_t used_width = 0;      ///< next free x
};

/// A glyph at one size and subpixel phase: the face's identity (its address), the
/// glyph identifier × 4 + phase, and the bit pattern of the device-pixel scale.
struct GlyphKey {
  std::uint64_t face = 0;
  std::uint32_t glyph_code = 0;
  std::uint32_t physical_size = 0;
  friend bool operator==(const GlyphKey&, const GlyphKey&) = default;
};

/// Where a rasterised glyph lives in the atlas: present when it has pixels, its
/// texel rectangle, and the offset from the pen position on the baseline to the
/// rectangle's top-left corner (device pixels, y down).
struct GlyphEntry {
  std::uint16_t present = 0;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::int16_t offset_x = 0;
  std::int16_t offset_y = 0;
  friend bool operator==(const GlyphEntry&, const GlyphEntry&) = default;
};

/// The CPU side of the text atlas: one single-channel coverage image that every
/// rasterised text glyph lives in, a shelf packer, the glyph cache, the built-in
/// missing-glyph box (8 × 12 outline at (0, 0)) and the size limits taken from the
/// GPU device. The pixels are the truth; the GPU texture is made from them by the
/// resource database. Starts at 256 × 256 texels with a max side of 2048. Main
/// thread only; glyph drawing holds it exclusively (`Use`) while it draws a layout.
class TextAtlas {
 public:
  TextAtlas();

  /// Reserves a w × h rectangle (h rounded up to even) on the best-fitting shelf,
  /// opening a shelf or growing the atlas (width and height doubling alternately,
  /// up to the max side) as needed; marks its shelf dirty. None when w or h exceeds
  /// 32767 or the max side, or the atlas is full at its max side.
  std::optional<std::pair<std::uint16_t, std::uint16_t>> allocate(std::uint32_t w,
                                                                 std::uint32_t h);

  /// Takes the device's limits: max side = min(max dimension, isqrt(max buffer)
  /// rounded down to 256, 32768), even. A raised max side drops cached
  /// missing-glyph fallbacks so those glyphs are rasterised again. Ends the program
  /// with "replacement GPU limits cannot accommodate the existing text atlas" when
  /// the new max side is below the current size.
  void apply_limits(std::uint32_t max_texture_dimension, std::uint64_t max_buffer_size);

  /// The padded copy of rectangle (x, y, w, h) of the pixels, the staging image of
  /// its upload: `stage_atlas_rect` over this atlas's image, the copy every atlas
  /// upload makes (failures as there).
  AtlasUpload upload_rect(std::uint32_t x, std::uint32_t y, std::uint32_t w,
                          std::uint32_t h) const;

  /// The dirty ranges awaiting upload, in the order they became dirty, as
  /// rectangles (each shelf's dirty columns at its y and height), and marks them
  /// uploaded: the pending list is emptied. A pending shelf without a dirty range
  /// ends the program with "pending shelf without a dirty range".
  std::vector<AtlasRect> take_pending();

  /// The cached entry of glyph `glyph` of `face` at `physical_scale` (device pixels
  /// per font unit) shifted right by `phase` / 4 pixel, rasterising it into the
  /// atlas on first use. A glyph without an outline gets an entry without pixels;
  /// one that does not fit (bounds beyond 16 bits, atlas full) the missing-glyph box.
  GlyphEntry glyph(const std::shared_ptr<const FontFace>& face, std::uint16_t glyph,
                   std::uint8_t phase, float physical_scale);

  /// Exclusive use for one drawing pass; taking it while it is held ends the program
  /// with "text atlas already in use".
  class Use {
   public:
    explicit Use(TextAtlas& atlas);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    TextAtlas& atlas_;
  };

  /// Size in texels.
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  /// The largest width or height the atlas may grow to.
  std::uint32_t max_side() const { return max_side_; }
  /// Set once `apply_limits` ran.
  bool limits_applied() const { return limits_applied_; }
  /// Coverage texels, width × height, row-major (row stride = width).
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  /// The shelves top to bottom, and the indices of those awaiting upload.
  const std::vector<Shelf>& shelves() const { return shelves_; }
  const std::vector<std::size_t>& pending() const { return pending_; }
  /// The entry of the 8 × 12 missing-glyph box.
  const GlyphEntry& missing_glyph() const { return missing_; }
  /// Number of cached glyph entries.
  std::size_t cached_glyphs() const { return cache_.size(); }
  /// The cached entry of `key`, if any.
  std::optional<GlyphEntry> find(const GlyphKey& key) const;

 private:
  struct KeyHash {
    std::size_t operator()(const GlyphKey& k) const;
  };
  void grow();
  GlyphEntry rasterize(const FontFace& face, std::uint16_t glyph, std::uint8_t phase, float s);

  std::vector<Shelf> shelves_;
  std::vector<std::size_t> pending_;
  std::vector<std::uint8_t> pixels_;
  std::unordered_map<GlyphKey, GlyphEntry, KeyHash> cache_;
  std::unordered_map<std::uint64_t, std::shared_ptr<const FontFace>> faces_;
  std::uint32_t width_ = 256;
  std::uint32_t height_ = 256;
  std::uint32_t max_side_ = 2048;
  GlyphEntry missing_{};
  bool limits_applied_ = false;
  bool in_use_ = false;
};

}  // namespace toolkit::core::resources
