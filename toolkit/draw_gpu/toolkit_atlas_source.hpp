#pragma once

#include "toolkit/core/resources/text_resources.hpp"
#include "toolkit/draw_gpu/resource_database_gpu.hpp"

namespace toolkit::draw_gpu {

/// The toolkit's atlases as the GPU resource database reads them: atlas 0 is
/// the text atlas, atlases 1 to 3 the icon atlases of the text resources
/// (their images, changed regions and the device limits). Borrows the
/// resources, which must outlive this source. Main thread.
class ToolkitAtlasSource final : public GlyphAtlasSource {
 public:
  explicit ToolkitAtlasSource(core::resources::TextResources& resources) : resources_(resources) {}

  void apply_limits(std::uint32_t max_texture_dimension_2d, std::uint64_t max_buffer_size) override;
  /// The atlas's image; empty for an index the resources do not have.
  AtlasImage image(std::size_t atlas) const override;
  /// The atlas's changed regions in the order they changed; marks them
  /// uploaded.
  std::vector<AtlasRegion> take_changes(std::size_t atlas) override;

 private:
  core::resources::TextResources& resources_;
};

}  // namespace toolkit::draw_gpu
