/*
 * Packs rasterised glyphs into one growing coverage image and tracks which parts await upload.
 * glyph tries the cache first; on a miss, rasterize measures the outline, reserves space through
 * allocate and draws straight into the pixels. allocate places rectangles on shelves stacked from
 * the top and records dirty columns, which take_pending later hands out. Space is never given
 * back, so a glyph's position stays valid even when the atlas grows.
 */
#include "toolkit/core/resources/text_atlas.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "toolkit/core/fatal.hpp"
#include "toolkit/core/resources/glyph_rasterizer.hpp"

namespace toolkit::core::resources {

namespace {

constexpr std::uint32_t kMaxRect = 32767;
constexpr std::uint32_t kBoxWidth = 8;
constexpr std::uint32_t kBoxHeight = 12;

std::uint64_t isqrt(std::uint64_t v) {
  auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<long double>(v)));
  while (r > 0 && r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r;
}

bool fits_i16(float v) { return v >= -32768.0f && v <= 32767.0f; }

}  // namespace

std::size_t TextAtlas::KeyHash::operator()(const GlyphKey& k) const {
  std::uint64_t h = k.face * 0x9E3779B97F4A7C15ull;
  h ^= (std::uint64_t{k.glyph_code} << 32 | k.physical_size) + 0x7F4A7C15ull + (h << 6) + (h >> 2);
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  return static_cast<std::size_t>(h);
}

TextAtlas::TextAtlas() {
  pixels_.assign(static_cast<std::size_t>(width_) * height_, 0);
  const auto pos = allocate(kBoxWidth, kBoxHeight);
  if (!pos) fatal("missing-glyph box must fit the text atlas");
  // A one-pixel rectangle outline standing on the baseline.
  for (std::uint32_t y = 0; y < kBoxHeight; ++y) {
    for (std::uint32_t x = 0; x < kBoxWidth; ++x) {
      const bool edge = y == 0 || y == kBoxHeight - 1 || x == 0 || x == kBoxWidth - 1;
      if (edge) pixels_[(pos->second + y) * width_ + pos->first + x] = 255;
    }
  }
  missing_ = GlyphEntry{1, pos->first, pos->second, kBoxWidth, kBoxHeight, 0,
                        -static_cast<std::int16_t>(kBoxHeight)};
}

void TextAtlas::grow() {
  const std::uint32_t old_w = width_;
  if (width_ < max_side_ && width_ <= height_) {
    width_ = std::min(2 * width_, max_side_);
  } else {
    height_ = std::min(2 * height_, max_side_);
  }
  std::vector<std::uint8_t> grown(static_cast<std::size_t>(width_) * height_, 0);
  // height_ may already be doubled, so the old row count comes from the old buffer. Copying row by
  // row keeps texels at their (x, y) under the new stride.
  for (std::size_t y = 0; y < pixels_.size() / old_w; ++y) {
    std::copy_n(pixels_.begin() + static_cast<std::ptrdiff_t>(y * old_w), old_w,
                grown.begin() + static_cast<std::ptrdiff_t>(y * width_));
  }
  pixels_ = std::move(grown);
}

std::optional<std::pair<std::uint16_t, std::uint16_t>> TextAtlas::allocate(std::uint32_t w,
                                                                         std::uint32_t h) {
  if (w > kMaxRect || h > kMaxRect || w > max_side_ || h > max_side_) return std::nullopt;
  const std::uint32_t h2 = (h + 1) & ~1u;
  for (;;) {
    std::optional<std::size_t> best;
    std::uint32_t best_waste = 0;
    for (std::size_t i = 0; i < shelves_.size(); ++i) {
      const Shelf& s = shelves_[i];
      if (w > width_ - s.used_width) continue;
      const std::uint32_t diff = h2 > s.nominal_height ? h2 - s.nominal_height : s.nominal_height - h2;
      // The test uses the opening height, so the accepted range does not drift as a shelf grows
      // taller: one opened at 16 takes rounded heights from 12 to 20.
      if (diff > s.nominal_height / 4) continue;
      std::uint32_t waste = 0;
      if (h2 <= s.height) {
        waste = s.height - h2;
      } else {
        // Only the last shelf may grow taller, into free space below it.
        if (i + 1 != shelves_.size() || s.y + h2 > height_) continue;
        waste = h2 - s.height;
      }
      if (!best || waste < best_waste) {
        best = i;
        best_waste = waste;
      }
      if (waste == 0) break;
    }
    if (!best) {
      const std::uint32_t bottom = shelves_.empty() ? 0 : shelves_.back().y + shelves_.back().height;
      if (w <= width_ && h2 <= height_ - bottom) {
        shelves_.push_back(Shelf{0, 0, 0, bottom, h2, h2, 0});
        best = shelves_.size() - 1;
      } else {
        if (width_ == max_side_ && height_ == max_side_) return std::nullopt;
        grow();
        // The search starts over because a wider atlas gives existing shelves room again. It ends,
        // as each growth raises one side until both reach the maximum.
        continue;
      }
    }
    Shelf& s = shelves_[*best];
    const std::uint32_t x = s.used_width;
    s.height = std::max(s.height, h2);
    s.used_width += w;
    // used_width never decreases, so new columns adjoin the waiting range and extend it; the flag
    // keeps a shelf from entering pending_ twice.
    if (s.dirty != 0) {
      s.dirty_end = s.used_width;
    } else {
      s.dirty = 1;
      s.dirty_start = x;
      s.dirty_end = s.used_width;
      pending_.push_back(*best);
    }
    return std::pair{static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(s.y)};
  }
}

void TextAtlas::apply_limits(std::uint32_t max_texture_dimension, std::uint64_t max_buffer_size) {
  // A buffer of 100,000,000 bytes has root 10000, which rounds down to 39 × 256 = 9984.
  const std::uint64_t side = isqrt(max_buffer_size) / 256 * 256;
  std::uint64_t new_max = std::min<std::uint64_t>({max_texture_dimension, side, 32768});
  new_max &= ~std::uint64_t{1};
  if (new_max < std::max(width_, height_)) {
    fatal("replacement GPU limits cannot accommodate the existing text atlas");
  }
  if (new_max > max_side_) {
    // Glyphs that fell back to the box for lack of space get another chance.
    std::erase_if(cache_, [&](const auto& kv) {
      // Entries without pixels also sit at (0, 0), so present is compared too; they stay cached,
      // since more space would not change them.
      return kv.second.present == missing_.present && kv.second.x == missing_.x &&
             kv.second.y == missing_.y;
    });
  }
  max_side_ = static_cast<std::uint32_t>(new_max);
  limits_applied_ = true;
}

AtlasUpload TextAtlas::upload_rect(std::uint32_t x, std::uint32_t y, std::uint32_t w,
                                   std::uint32_t h) const {
  return stage_atlas_rect({width_, height_, pixels_}, {x, y, w, h});
}

std::vector<AtlasRect> TextAtlas::take_pending() {
  std::vector<AtlasRect> out;
  for (std::size_t i : pending_) {
    Shelf& s = shelves_[i];
    if (s.dirty == 0 || s.dirty_end <= s.dirty_start) fatal("pending shelf without a dirty range");
    out.push_back({s.dirty_start, s.y, s.dirty_end - s.dirty_start, s.height});
    // The next allocation on this shelf begins a fresh range, so the returned rectangles are not
    // reported again.
    s.dirty = 0;
  }
  pending_.clear();
  return out;
}

std::optional<GlyphEntry> TextAtlas::find(const GlyphKey& key) const {
  const auto it = cache_.find(key);
  if (it == cache_.end()) return std::nullopt;
  return it->second;
}

GlyphEntry TextAtlas::glyph(const std::shared_ptr<const FontFace>& face, std::uint16_t glyph,
                            std::uint8_t phase, float physical_scale) {
  // Masking phase to two bits keeps it out of the glyph part: glyph 5 with phase 3 gives 23.
  // Scales are compared bit for bit, so nearly equal sizes get separate entries.
  const GlyphKey key{reinterpret_cast<std::uintptr_t>(face.get()),
                     std::uint32_t{glyph} * 4 + (phase & 3u),
                     std::bit_cast<std::uint32_t>(physical_scale)};
  if (const auto it = cache_.find(key); it != cache_.end()) return it->second;
  // The key holds the face's address, so the face is kept alive; otherwise a new face could be
  // created there and match old entries.
  faces_.try_emplace(key.face, face);
  const GlyphEntry entry = rasterize(*face, glyph, phase & 3u, physical_scale);
  cache_.emplace(key, entry);
  return entry;
}

GlyphEntry TextAtlas::rasterize(const FontFace& face, std::uint16_t glyph, std::uint8_t phase,
                                float s) {
  const std::optional<GlyphOutline> outline = face.outline(glyph);
  if (!outline || outline->x_min >= outline->x_max || outline->y_min >= outline->y_max) return {};
  const float shift = static_cast<float>(phase) / 4.0f;
  // y is negated because outlines have y up, so y_max gives the top edge. With phase 2, s = 0.01
  // and x from 100 to 520, the edges 1.5 and 5.7 widen to 1 and 6, a width of 5.
  const float x0 = std::floor(shift + outline->x_min * s);
  const float y0 = std::floor(-outline->y_max * s);
  const float x1 = std::ceil(shift + outline->x_max * s);
  const float y1 = std::ceil(-outline->y_min * s);
  if (!fits_i16(x0) || !fits_i16(y0) || !fits_i16(x1) || !fits_i16(y1)) return missing_;
  const auto w = static_cast<std::uint32_t>(x1 - x0);
  const auto h = static_cast<std::uint32_t>(y1 - y0);
  // An empty box must not reach allocate: a width of 0 would mark a dirty range without columns,
  // which take_pending treats as fatal.
  if (w == 0 || h == 0) return {};
  const auto pos = allocate(w, h);
  if (!pos) return missing_;
  CoverageAccumulator acc(w, h);
  acc.draw_outline(*outline, s, shift - x0, -y0);
  // Computed after allocate, which may have grown the atlas and changed width_.
  const std::size_t origin = std::size_t{pos->second} * width_ + pos->first;
  // Texels with zero coverage are not written, which works because reserved space is still zero:
  // it is handed out once, and growth fills with zeros.
  acc.write_texels(std::span(pixels_).subspan(origin), width_);
  return GlyphEntry{1,
                    pos->first,
                    pos->second,
                    static_cast<std::uint16_t>(w),
                    static_cast<std::uint16_t>(h),
                    static_cast<std::int16_t>(x0),
                    static_cast<std::int16_t>(y0)};
}

// Only another Use checks this flag; the atlas's own methods do not. The atlas must outlive the
// Use, whose destructor clears the flag.
TextAtlas::Use::Use(TextAtlas& atlas) : atlas_(atlas) {
  if (atlas_.in_use_) fatal("text atlas already in use");
  atlas_.in_use_ = true;
}

TextAtlas::Use::~Use() { atlas_.in_use_ = false; }

}  // namespace toolkit::core::resources
