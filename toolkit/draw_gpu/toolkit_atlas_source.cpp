#include "toolkit/draw_gpu/toolkit_atlas_source.hpp"

#include "toolkit/draw/fatal.hpp"

namespace toolkit::draw_gpu {

void ToolkitAtlasSource::apply_limits(std::uint32_t max_texture_dimension_2d, std::uint64_t max_buffer_size) {
  text_.apply_limits(max_texture_dimension_2d, max_buffer_size);
}

AtlasImage ToolkitAtlasSource::image(std::size_t atlas) const {
  if (atlas != 0) return {};
  return {text_.width(), text_.height(), text_.pixels()};
}

std::vector<AtlasRegion> ToolkitAtlasSource::take_changes(std::size_t atlas) {
  if (atlas != 0) return {};
  std::vector<AtlasRegion> regions;
  for (std::size_t i : text_.pending()) {
    const core::resources::Shelf& shelf = text_.shelves()[i];
    if (shelf.dirty == 0 || shelf.dirty_end <= shelf.dirty_start) draw::fatal("pending shelf without a dirty range");
    regions.push_back({shelf.dirty_start, shelf.y, shelf.dirty_end - shelf.dirty_start, shelf.height});
  }
  text_.clear_pending();
  return regions;
}

}  // namespace toolkit::draw_gpu
