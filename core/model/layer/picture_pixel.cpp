#include "core/model/layer/picture_pixel.hpp"

namespace core::model::layer {
namespace {

bool is_color_format(CanvasFormat format) {
  return format == CanvasFormat::ByteColor || format == CanvasFormat::FloatColor;
}

}  // namespace

PictureColor picture_color_to_read(CanvasFormat format) {
  return is_color_format(format) ? PictureColor::MultipliedByAlpha : PictureColor::ApartFromAlpha;
}

mathlib::color::Color picture_pixel_for_canvas(mathlib::Vec4 pixel, CanvasFormat format, PictureColor held) {
  const float a = pixel.w;
  if (!is_color_format(format)) return {pixel.x, pixel.y, pixel.z, a};
  if (a == 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
  if (held == PictureColor::MultipliedByAlpha) return {pixel.x, pixel.y, pixel.z, a};
  const mathlib::Vec3 rgb = mathlib::color::multiplied_by_alpha({pixel.x, pixel.y, pixel.z}, a);
  return {rgb.x, rgb.y, rgb.z, a};
}

}  // namespace core::model::layer
