#include "core/state/editor/reference_op.hpp"

#include <vector>

#include "core/model/layer/canvas.hpp"
#include "core/model/layer/picture_pixel.hpp"
#include "core/state/editor/operation.hpp"
#include "core/state/editor/panel_op.hpp"
#include "duviraza/image/load.hpp"

namespace core::state::editor {

using core::model::CanvasFormat;
using core::model::ImageReference;
using core::model::ViewportSceneContent;
using core::model::layer::picture_pixel_for_canvas;
using core::model::layer::quantize_unit_byte;
using mathlib::data::bvh::Aabb;

std::optional<Aabb> reference_board_box(const ImageReference& image) {
  const float width = image.scale * static_cast<float>(image.resolution.x);
  const float height = image.scale * static_cast<float>(image.resolution.y);
  // A reference of no width or height (or a scale that is not a positive
  // number) has no rectangle to frame: framing it would ask the camera for
  // a view of size 0.
  if (!(width > 0.0f) || !(height > 0.0f)) return std::nullopt;
  const mathlib::Vec3 min{image.position.x, image.position.y, 0.0f};
  return Aabb{min, {min.x + width, min.y + height, 0.0f}};
}

void focus_reference_image(EditorContext& ctx, Index reference) {
  const auto& images = ctx.model.references.images;
  if (reference >= images.size()) return;
  const auto box = reference_board_box(images[reference]);
  const auto& panels = ctx.model.layout.panels;
  std::vector<std::optional<Aabb>> boxes(panels.size());
  for (std::size_t i = 0; i < panels.size(); ++i)
    if (panels[i].content == ViewportSceneContent::ReferenceBoard) boxes[i] = box;
  ctx.host.frame_panel_cameras(boxes);
}

void add_reference_image(EditorContext& ctx, ImageReference image) {
  ctx.model.references.add_image(std::move(image));
  show_reference_board(ctx);
  focus_reference_image(ctx, ctx.model.references.images.size() - 1);
}

std::optional<ImageReference> load_reference_image(const filesys::PersistentFile& file) {
  auto picture = duviraza::image::load_image_file(file, /*premultiply=*/true);
  if (!picture || picture->width == 0 || picture->height == 0) return std::nullopt;
  ImageReference image;
  image.name = core::model::SharedText(picture->name);
  image.pixels.reserve(picture->pixels.size());
  // The board lays the bytes over what lies below by their alpha, as a
  // layer lays a colour canvas: a pixel takes the colour an 8-bit colour
  // canvas takes, its alpha held within [0, 1] by the same rule (an alpha
  // above 1 would otherwise leave its colour multiplied past what it is).
  for (const auto& p : picture->pixels) {
    const core::model::layer::Color c =
        picture_pixel_for_canvas(p, CanvasFormat::ByteColor, core::model::layer::PictureColor::MultipliedByAlpha);
    image.pixels.push_back({quantize_unit_byte(c.r), quantize_unit_byte(c.g), quantize_unit_byte(c.b),
                            quantize_unit_byte(c.a)});
  }
  image.resolution = {picture->width, picture->height};
  return image;
}

void import_reference_image(EditorContext& ctx, const filesys::PersistentFile& file) {
  auto image = load_reference_image(file);
  if (!image) return notify_error(ctx, "notification.reference.import_failed");
  add_reference_image(ctx, std::move(*image));
  notify(ctx, "notification.reference.imported");
}

void show_reference_image(EditorContext& ctx, Index reference) {
  show_reference_board(ctx);
  focus_reference_image(ctx, reference);
}

void delete_reference_image(EditorContext& ctx, Index reference) {
  auto& references = ctx.model.references;
  if (reference >= references.images.size()) return;
  references.images.erase(references.images.begin() + static_cast<std::ptrdiff_t>(reference));
  references.distribute();
  notify(ctx, "notification.reference.deleted");
}

}  // namespace core::state::editor
