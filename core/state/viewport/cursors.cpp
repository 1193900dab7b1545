/*
 * Draws what the active tool shows at the pointer into the viewport's overlay lists. One entry
 * point chooses by tool code among brush ring, shape outline, colour swatch, triangle highlight
 * and symmetry cursor. Rings and triangles go to the scene list, outlines and swatches to the
 * viewport list. The lists are borrowed for a short scope by whichever helper draws, and one that
 * finds them busy skips its drawing. The context is passed to the entry point by value, so a
 * position snapped to a pattern lasts for that call only.
 */
#include "core/state/viewport/cursors.hpp"

#include <algorithm>
#include <variant>

#include "core/model/layer/canvas.hpp"
#include "core/model/mesh_surface.hpp"
#include "core/state/tool/dab_spacing.hpp"
#include "core/state/tool/paint_context.hpp"
#include "core/state/tool/selection.hpp"
#include "core/state/tool/triangle_pick.hpp"
#include "core/state/tool/viewport_shape.hpp"
#include "core/state/viewport/symmetry_cursor.hpp"
#include "core/state/viewport/viewport.hpp"
#include "draw/shape_canvas_shapes.hpp"

namespace core::state::viewport {
namespace {

using mathlib::Vec2;

// Tool codes (`tool::kToolKindCodes`).
enum Code : std::uint8_t {
  kPaintBrush = 0,
  kEraser = 1,
  kSmooth = 2,
  kSmudge = 3,
  kGradient = 4,
  kShapeClip = 5,
  kPixelPencil = 6,
  kSampler = 7,
  kFilter = 8,
  kStamp = 9,
  kDecal = 10,
  kTriangleSelection = 11,
  kSymmetry = 12,
  kPartialVisibility = 13,
  kFill = 14,
};

// Red sits in the lowest byte and alpha in the highest: the light cell is 0xFFC8C8C8, the dark one
// 0xFF323232.
constexpr std::uint32_t kCheckerLight = 200u | 200u << 8 | 200u << 16 | 255u << 24;
constexpr std::uint32_t kCheckerDark = 50u | 50u << 8 | 50u << 16 | 255u << 24;

template <class T>
const T* stroke_tool(const CursorTool& tool) {
  // Null for no stroke and for a stroke of another tool alike, so callers need one test.
  return tool.stroke != nullptr ? std::get_if<T>(tool.stroke) : nullptr;
}

// The paint brush and eraser: the tracing pattern's guides, then the ring at
// the pointer snapped onto the pattern: a stroke's own pattern with its
// guide, or the hovered preset's pattern options.
void draw_paint_brush_cursor(const CursorTool& tool, CursorContext& context) {
  // Stays null when neither a stroke nor the preset's options supply a pattern; the ring then goes
  // to the unsnapped pointer.
  const tool::TracingPattern* pattern = nullptr;
  if (tool.stroke != nullptr) {
    // The paint brush and the eraser are the first two variants.
    if (tool.stroke->index() == 0) pattern = &std::get<0>(*tool.stroke).stroke.pattern;
    if (tool.stroke->index() == 1) pattern = &std::get<1>(*tool.stroke).stroke.pattern;
  } else if (tool.state != nullptr) {
    if (const auto* options = tool.state->options.get_if<tool::PaintBrushOptions>()) pattern = &options->tracing_pattern;
  }
  if (pattern != nullptr) {
    {
      // This borrow must end with its block: `draw_brush_ring` borrows the same lists, and its
      // attempt would fail while this one lasts, leaving no ring. If the lists are already busy
      // here, the guides function still runs, with a null list.
      auto lists = context.viewport.overlay_lists.try_borrow_mut();
      tool::draw_pattern_guides(*pattern, context.position, context.hovering, lists ? &(*lists)->viewport : nullptr);
    }
    // Done after the guides, which take the raw position. The ring picks up the snapped one
    // through `context`.
    context.position = pattern->snap(context.position, context.hovering);
  }
  draw_brush_ring(context);
}

void draw_clip_outline(const CursorTool& tool, const CursorContext& context) {
  const auto* clip = stroke_tool<tool::ShapeClipTool>(tool);
  if (clip == nullptr) return;
  if (auto lists = context.viewport.overlay_lists.try_borrow_mut())
    tool::draw_viewport_shape_outline(clip->shape, (*lists)->viewport);
}

void draw_sampler_swatch(const CursorTool& tool, const CursorContext& context) {
  const auto* sampler = stroke_tool<tool::SamplerTool>(tool);
  if (sampler == nullptr || !sampler->reference_color || !sampler->last_sample) return;
  auto lists = context.viewport.overlay_lists.try_borrow_mut();
  if (!lists) return;
  // The reference colour goes on the left, the latest sample on the right.
  draw_color_swatch(context.position.x, context.position.y, *sampler->reference_color, *sampler->last_sample,
                    (*lists)->viewport);
}

void draw_triangle_outline(const CursorContext& context) {
  auto lists = context.viewport.overlay_lists.try_borrow_mut();
  if (!lists) return;
  tool::highlight_hovered_triangle(context.position, context.viewport.tool_blit_slots, (*lists)->scene,
                                   context.target_surface, context.texture_set, context.content);
}

}  // namespace

bool draw_brush_ring(const CursorContext& context) {
  if (!context.hovering || context.viewport.tool_blit_slots.empty()) return false;
  // Looks only in the first slot. A pixel without a triangle has no surface for the ring to lie
  // on, so nothing is drawn there.
  const tool::ToolBlitPixel* cell =
      tool::pick_record_at(context.viewport.tool_blit_slots[0], context.position.x, context.position.y);
  if (cell == nullptr || !cell->has_triangle()) return false;
  const std::optional<tool::SurfacePoint> point = tool::surface_point_at(*cell, context.target_surface);
  if (!point) return false;
  auto lists = context.viewport.overlay_lists.try_borrow_mut();
  if (!lists) return false;
  // The grey runs against the pointer value: 0.25 gives 0.75, and that one byte fills colour and
  // alpha alike. Without a frame the radius is 0, and the result is still true.
  const std::uint32_t a = model::layer::quantize_unit_byte(1.0f - context.pointer_value);
  (*lists)->scene.push_circle_3d({
      .centre = cell->position,
      .normal = point->normal,
      .radius = context.frame ? context.frame->brush_radius_value() : 0.0f,
      .width = 1,
      .outline_width = 0,
      .depth_test_bias = -1.0f,
      .color = a | a << 8 | a << 16 | a << 24,
  });
  return true;
}

void draw_color_swatch(float x, float y, const mathlib::color::Color& first, const mathlib::color::Color& second,
                       draw::ShapeDrawList& list) {
  // Two 24-pixel squares meet at x and end 16 above y: for (100, 100) they span 76 to 100 and 100
  // to 124, both from 60 to 84 in height.
  const float lefts[2] = {x - 24.0f, x};
  const float top = y - 40.0f;
  for (const float left : lefts) {
    // Eight cells of 3 pixels fill the 24. An even sum of row and column is light, so both squares
    // start with a light cell at the top left.
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c)
        list.push_filled_rect({left + 3.0f * static_cast<float>(c), top + 3.0f * static_cast<float>(r), 3.0f, 3.0f,
                               (r + c) % 2 == 0 ? kCheckerLight : kCheckerDark});
  }
  // Pushed after the checkers, so that the colours go over them.
  list.push_filled_rect({lefts[0], top, 24.0f, 24.0f, model::layer::pack_color_rgba8(first)});
  list.push_filled_rect({lefts[1], top, 24.0f, 24.0f, model::layer::pack_color_rgba8(second)});
}

void draw_tool_cursor(const CursorTool& tool, CursorContext context) {
  switch (tool.kind) {
    case kPaintBrush:
    case kEraser:
      draw_paint_brush_cursor(tool, context);
      break;
    case kSmooth:
    case kSmudge:
    case kStamp:
    case kDecal:
      draw_brush_ring(context);
      break;
    case kShapeClip:
      // The outline comes from a running stroke, so hovering has none to show.
      if (!context.hovering) draw_clip_outline(tool, context);
      break;
    case kSampler:
      if (!context.hovering) draw_sampler_swatch(tool, context);
      break;
    case kTriangleSelection:
      // An area gesture shows the area being drawn; a brush gesture and the
      // hover the triangle under the pointer.
      if (const auto* selection = stroke_tool<tool::TriangleSelectionTool>(tool); selection && !selection->brush) {
        // The case ends here even if the lists are busy; it does not fall back to the triangle.
        if (auto lists = context.viewport.overlay_lists.try_borrow_mut())
          tool::draw_viewport_shape_outline(selection->shape, (*lists)->viewport);
        break;
      }
      draw_triangle_outline(context);
      break;
    case kPartialVisibility:
    case kFill:
      draw_triangle_outline(context);
      break;
    case kSymmetry:
      draw_symmetry_cursor(tool, context);
      break;
    // These tools, and codes not listed above, add nothing to the overlay.
    case kGradient:
    case kPixelPencil:
    case kFilter:
    default:
      break;
  }
  // The frame is the call's: let go of it here whatever was drawn.
  context.frame.reset();
}

}  // namespace core::state::viewport
