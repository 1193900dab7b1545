/*
 * Changes one texel at a time: the old colour is read, faded or composited at flow times weight,
 * put back at its old alpha when the lock is on, and written only if it differs. The general path
 * goes through the canvas and chooses the colour source per texel. The 8-bit path works on the
 * pixel array and knows only the dab's own colours, so a change to the paint rule has to be made
 * in both. Passes over a whole surface get a dab built here, so they can use the same kernel.
 */
#include "core/state/tool/modules/paint_kernel.hpp"

#include "core/state/tool/brush_dab.hpp"
#include "core/state/tool/dab_spacing.hpp"
#include "core/state/tool/paint_color_list.hpp"
#include "core/state/tool/image_mapping.hpp"
#include "core/state/tool/modules/influence.hpp"
#include "core/state/tool/paint_context.hpp"
#include "core/state/tool/surface_view.hpp"
#include "mathlib/color/blend.hpp"
#include "mathlib/color/color.hpp"
#include "mathlib/utils/finite.hpp"

namespace core::state::tool {
namespace {

using mathlib::color::Color;

Color to_color(mathlib::Vec4 v) { return {v.x, v.y, v.z, v.w}; }


// The paint colour of target `target` at the texel, before flow and weight.
Color source_color(const TexelSample& texel, std::size_t target, const DabPaint& p) {
  const PaintColorSource source = *p.kernel.paint_color_source;
  if (source == PaintColorSource::ActiveColor) {
    return target < p.dab.colors.size() ? p.dab.colors[target] : Color{};
  }
  const ImageSource* image = target < p.context.color_images.size() ? p.context.color_images[target].get() : nullptr;
  // Covers both a target past the end of the list and an entry that holds no image.
  if (!image) image = &checker_image();
  switch (source) {
    case PaintColorSource::Image: {
      const auto at = brush_image_texel(*image, p.dab.brush_xy(texel.position));
      // Outside the image the source is transparent black, which Mix lays over the old colour
      // without changing it.
      return at ? to_color(image->sample_rgba(at->x, at->y)) : Color{};
    }
    case PaintColorSource::Triplanar:
      // Scale and fade come from the paint kernel, separate from the influence settings that drive
      // the triplanar mask.
      return sample_triplanar_color(*image, p.surface.interpolated_normal(texel.face, texel.barycentric),
                                    *p.kernel.triplanar_scale, *p.kernel.triplanar_fade, texel.position);
    case PaintColorSource::Stencil: {
      const auto at = stencil_texel(p.context, p.dab.view_index, texel.position, *image);
      return at ? to_color(image->sample_rgba(at->x, at->y)) : Color{};
    }
    // Already returned above; listed so that the switch names every enumerator.
    case PaintColorSource::ActiveColor:
      break;
  }
  return Color{};
}

}  // namespace

std::string_view paint_color_source_label_key(PaintColorSource source) {
  switch (source) {
    case PaintColorSource::ActiveColor:
      return "inspector.tool.paint.active_color";
    case PaintColorSource::Image:
      return "inspector.tool.paint.image";
    case PaintColorSource::Triplanar:
      return "inspector.tool.paint.triplanar";
    case PaintColorSource::Stencil:
      return "inspector.tool.paint.stencil";
  }
  // Reached only by a byte value outside the enumerators.
  return {};
}

std::string_view surface_operation_label_key(SurfaceOperation operation) {
  return operation == SurfaceOperation::Erase ? "inspector.tool.paint.erase" : "inspector.tool.paint.paint";
}

[[gnu::cold]] Color held_alpha_locked(float r, float g, float b, float a, float alpha) {
  const Color c{r * alpha / a, g * alpha / a, b * alpha / a, alpha};
  // Three channels of 2e38 at equal alphas are each finite though their sum overflows a float, so
  // they are returned unchanged here. Only a quotient that is itself not finite goes on to the
  // held division.
  if (std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b)) return c;
  const mathlib::Vec3 rgb = mathlib::color::multiplied_by_alpha(mathlib::color::divided_by_alpha({r, g, b}, a), alpha);
  return {mathlib::held_finite(rgb.x), mathlib::held_finite(rgb.y), mathlib::held_finite(rgb.z),
          mathlib::held_finite(alpha)};
}

// View 0 keeps the dab's seed as it is.
std::uint32_t dab_dither_seed(const BrushDab& dab) { return dab.seed + dab.view_index * 0xC2B2AE35u; }

bool paint_kernel(model::layer::CanvasStorage& canvas, std::uint32_t column, std::uint32_t row,
                  const TexelSample& texel, float weight, std::size_t target, const DabPaint& paint) {
  const Color old = canvas.get_pixel(column, row);
  const float strength = paint.dab.flow * weight;
  Color result;
  if (*paint.kernel.surface_operation == SurfaceOperation::Erase) {
    // Colours are premultiplied, so scaling all four channels fades the texel without shifting its
    // hue: flow 0.5 at weight 0.5 keeps 0.75 of each.
    result = scaled(old, 1.0f - strength);
  } else {
    result = mathlib::color::composite(*paint.kernel.blend_mode, old,
                                       scaled(source_color(texel, target, paint), strength));
  }
  // Has to follow the erase or composite, as it undoes their alpha change. Erasing (0.4, 0, 0,
  // 0.8) at strength 0.25 gives (0.3, 0, 0, 0.6), and the lock brings back 0.3 x 0.8 / 0.6 = 0.4.
  // At strength 1 no alpha is left to divide by, and the texel turns black at 0.8.
  if (paint.context.alpha_lock) result = alpha_locked(result, old.a);
  // Compared before conversion to the canvas's format, so a change smaller than one 8-bit step
  // still reaches the write, where dithering can let it show.
  if (result == old) return false;
  const auto kind = canvas.kind();
  // Only the 8-bit kinds are dithered; on other kinds the target's dithering flag has no effect.
  if (paint.context.dithers(target) &&
      (kind == model::layer::PixelKind::Rgba8 || kind == model::layer::PixelKind::R8)) {
    canvas.set_pixel_dithered(column, row, result, dab_dither_seed(paint.dab));
  } else {
    canvas.set_pixel(column, row, result);
  }
  return true;
}

void paint_kernel_rgba8(model::layer::CanvasStorage& canvas, model::layer::CanvasData<std::uint32_t>& pixels,
                        std::uint32_t column, std::uint32_t row, float weight, std::size_t target,
                        const DabPaint& paint) {
  // Outside the canvas the texel reads as transparent black and is never
  // written: nothing happens.
  if (!(column < pixels.width() && row < pixels.height())) return;
  // Rows are stored one after another: column 3 of row 2 at width 1024 is index 2051. The
  // reference serves both the read and the undithered write.
  std::uint32_t& pixel = pixels.at(column + row * pixels.width());
  const Color old = model::layer::unpack_rgba8(pixel);
  const float strength = paint.dab.flow * weight;
  Color result;
  if (*paint.kernel.surface_operation == SurfaceOperation::Erase) {
    result = scaled(old, 1.0f - strength);
  } else {
    const Color color = target < paint.dab.colors.size() ? paint.dab.colors[target] : Color{};
    const mathlib::color::BlendMode mode = *paint.kernel.blend_mode;
    result = mode == mathlib::color::BlendMode::Mix || mode == mathlib::color::BlendMode::Interpolate
                 ? composite_mix(old, scaled(color, strength))
                 : mathlib::color::composite(mode, old, scaled(color, strength));
  }
  if (paint.context.alpha_lock) result = alpha_locked(result, old.a);
  if (result == old) return;
  // The pixel kind is not tested here, because the caller guarantees an Rgba8 canvas.
  if (paint.context.dithers(target)) {
    canvas.set_pixel_dithered(column, row, result, dab_dither_seed(paint.dab));
  } else {
    pixel = model::layer::pack_color_rgba8(result);
  }
}

BrushDab whole_surface_dab(const PaintContext& context, const model::MeshSurface& surface,
                           const model::DomainContainer& domains, std::span<const std::uint64_t> target_domains,
                           std::uint32_t copy) {
  BrushDab dab;
  dab.surface = &surface;
  dab.colors = paint_color_list(target_domains, domains);
  dab.flow = *context.flow;
  dab.radius = context.brush_radius_value();
  // Drawn anew on each call, so copies built by separate calls differ in seed as well as in view
  // index.
  dab.seed = next_sample_seed();
  // The copy number also acts as a view index: with the Stencil source it must be a view of the
  // context, or stencil_texel ends the program.
  dab.view_index = copy;
  return dab;
}

}  // namespace core::state::tool
