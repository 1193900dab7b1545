#pragma once

#include "toolkit/core/resources/text_atlas.hpp"
#include "toolkit/draw_gpu/resource_database_gpu.hpp"

namespace toolkit::draw_gpu {

/// The toolkit's atlases as the GPU resource database reads them: atlas 0 is
/// the text atlas (its pixels, its pending shelves as changed regions, its
/// device limits). The icon atlases (1 to 3) report no image until their
/// module provides one, so icon glyph shapes draw nothing yet. Borrows the
/// atlas, which must outlive this source. Main thread.
class ToolkitAtlasSource final : public GlyphAtlasSource {
 public:
  explicit ToolkitAtlasSource(core::resources::TextAtlas& text) : text_(text) {}

  void apply_limits(std::uint32_t max_texture_dimension_2d, std::uint64_t max_buffer_size) override;
  AtlasImage image(std::size_t atlas) const override;
  /// The text atlas's pending shelves as (dirty start, y, dirty width,
  /// height), in the order they became dirty; then marks them uploaded. A
  /// pending shelf without a dirty range ends the program.
  std::vector<AtlasRegion> take_changes(std::size_t atlas) override;

 private:
  core::resources::TextAtlas& text_;
};

}  // namespace toolkit::draw_gpu
