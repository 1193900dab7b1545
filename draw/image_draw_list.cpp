/*
 * Collects textured quads in three parallel arrays that grow and empty together. The view
 * transform is multiplied in when a quad is pushed, so the view must be set first.
 */
#include "draw/image_draw_list.hpp"

#include "toolkit/core/fatal.hpp"

namespace draw {

void ImageDrawList::set_view(const ViewportView& view) { transform_ = viewport_transform(view); }

void ImageDrawList::push(const gfx::BindGroup& texture, const mathlib::Mat4& model, std::uint32_t color) {
  ImageParams p;
  p.transform = to_floats(transform_ * model);
  p.color = color;
  textures_.push_back(texture);
  params_.push_back(p);
  // The texture was appended just above, so its index is the size less one: 0 for the first push.
  draws_.push_back({p, textures_.size() - 1});
  changed = true;
}

void ImageDrawList::clear() {
  textures_.clear();
  params_.clear();
  draws_.clear();
  changed = true;
}

const gfx::BindGroup& ImageDrawList::texture_of(const ImageDraw& draw) const {
  if (draw.texture >= textures_.size()) toolkit::core::fatal("Image draw entry names a texture outside its list");
  return textures_[draw.texture];
}

}  // namespace draw
