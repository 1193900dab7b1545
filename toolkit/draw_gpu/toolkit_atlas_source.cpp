/*
 * Translates between the text resources and the interface through which the GPU resource database
 * reads atlases. It keeps no atlas data of its own; each call is forwarded to the resources.
 */
#include "toolkit/draw_gpu/toolkit_atlas_source.hpp"

namespace toolkit::draw_gpu {

void ToolkitAtlasSource::apply_limits(std::uint32_t max_texture_dimension_2d, std::uint64_t max_buffer_size) {
  resources_.apply_limits(max_texture_dimension_2d, max_buffer_size);
}

AtlasImage ToolkitAtlasSource::image(std::size_t atlas) const {
  if (atlas >= resources_.atlas_count()) return {};
  const core::resources::AtlasImageView view = resources_.image(atlas);
  return {view.width, view.height, view.texels};
}

std::vector<AtlasRegion> ToolkitAtlasSource::take_changes(std::size_t atlas) {
  // An unknown index yields no regions and never reaches the resources.
  if (atlas >= resources_.atlas_count()) return {};
  std::vector<AtlasRegion> regions;
  // Taking the changes clears them in the resources, so the caller has to use the returned
  // regions: a second call does not repeat them.
  for (const core::resources::AtlasRect& r : resources_.take_changes(atlas)) {
    regions.push_back({r.x, r.y, r.width, r.height});
  }
  return regions;
}

}  // namespace toolkit::draw_gpu
