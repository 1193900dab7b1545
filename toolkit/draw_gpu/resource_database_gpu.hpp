#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "gfx/binding.hpp"
#include "gfx/command.hpp"
#include "gfx/pipeline.hpp"
#include "gfx/resources.hpp"
#include "toolkit/draw_gpu/gpu_context.hpp"

namespace toolkit::draw_gpu {

/// A rectangle of atlas texels.
struct AtlasRegion {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

/// A single-channel coverage atlas as the GPU side reads it: `width` x
/// `height` bytes, rows top to bottom without padding. Borrowed for one call.
struct AtlasImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> texels;
};

/// The seam between the text module's atlases and their GPU textures: atlas 0
/// is the text atlas, atlases 1 to 3 the icon atlases (16, 24, 32 px cells).
/// The text module implements it; the resource database uploads what it
/// reports. Main thread.
class GlyphAtlasSource {
 public:
  virtual ~GlyphAtlasSource() = default;
  /// Called once per device before the first upload with the device's
  /// maximum 2D texture size and maximum buffer size.
  virtual void apply_limits(std::uint32_t max_texture_dimension_2d, std::uint64_t max_buffer_size) = 0;
  /// The atlas's current image (empty when it has none yet).
  virtual AtlasImage image(std::size_t atlas) const = 0;
  /// The regions changed since the last call, moved out; an atlas whose size
  /// changed is uploaded whole whatever this returns.
  virtual std::vector<AtlasRegion> take_changes(std::size_t atlas) = 0;
};

/// Number of coverage atlases: the text atlas and three icon atlases.
inline constexpr std::size_t kAtlasCount = 4;
/// Number of colour-chart pipelines (selectors 0 to 22; larger selectors
/// choose 0).
inline constexpr std::size_t kChartCount = 23;

/// The GPU half of the toolkit's resource database: the 23 colour-chart
/// pipelines with their layouts and viewport bind group, the atlas textures
/// and the glyph bind group the shape shader reads as group 2. Everything is
/// created by `prepare` when missing and dropped by `release`. Main thread.
class ResourceDatabaseGpu {
 public:
  /// The atlases to upload (borrowed; null: every atlas is a 1 x 1 empty
  /// texture, so glyph shapes draw nothing).
  void set_atlas_source(GlyphAtlasSource* source) { source_ = source; }

  /// Creates what is missing and uploads what changed: the chart resources
  /// (once), the glyph bind group layout (once), each atlas texture (new when
  /// its size changed, then uploaded whole; else only its changed regions),
  /// and the glyph bind group when a texture was replaced. Uploads are staged
  /// through the context's staging pool and the atlas's staging buffer and
  /// recorded into `encoder`; an icon atlas that grows gets its old texels
  /// copied on the GPU, so only its changed regions are uploaded, while a
  /// grown text atlas is uploaded whole. Ends the
  /// program with "text atlas exceeds enabled device limits" when the text
  /// atlas's larger side exceeds the device's maximum 2D texture size, and on
  /// refused GPU objects. Main thread.
  void prepare(GpuContext& ctx, gfx::CommandEncoder& encoder);

  /// Drops every GPU object; the next `prepare` creates them again and
  /// uploads the atlases whole.
  void release();

  /// Null until the first `prepare`.
  const gfx::BindGroupLayout* glyph_bind_group_layout() const;
  const gfx::BindGroup* glyph_bind_group() const;
  /// The chart pipeline of `selector` (above 22: the hsv square), or null
  /// before the charts exist.
  const gfx::RenderPipeline* chart_pipeline(std::uint8_t selector) const;
  const gfx::BindGroup* chart_viewport_bind_group() const;

 private:
  struct Charts {
    gfx::BindGroupLayout viewport_layout;
    gfx::BindGroupLayout shapes_layout;
    gfx::PipelineLayout pipeline_layout;
    std::array<gfx::RenderPipeline, kChartCount> pipelines;  ///< by selector
  };
  struct AtlasTexture {
    gfx::Texture texture;
    gfx::Buffer staging;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
  };
  void create_charts(const GpuContext& ctx);
  bool prepare_atlas(GpuContext& ctx, gfx::CommandEncoder& encoder, std::size_t index);
  void upload_region(GpuContext& ctx, gfx::CommandEncoder& encoder, std::size_t index, const AtlasImage& image,
                     const AtlasRegion& region);

  GlyphAtlasSource* source_ = nullptr;
  bool limits_applied_ = false;
  std::optional<gfx::BindGroupLayout> glyph_layout_;
  std::optional<gfx::BindGroup> glyph_group_;
  std::optional<Charts> charts_;
  std::optional<gfx::BindGroup> chart_viewport_group_;
  std::array<AtlasTexture, kAtlasCount> atlases_{};
};

}  // namespace toolkit::draw_gpu
