/*
 * Answers from borrowed tool state alone: the tool kind picks which tests count, and each test
 * needs both its setting and an image in its own slot.
 */
#include "core/state/editor/stencil_overlay.hpp"

#include "core/state/tool/asset_slots.hpp"
#include "core/state/tool/modules/influence.hpp"
#include "core/state/tool/modules/paint_kernel.hpp"

namespace core::state::editor {

using core::state::tool::AssetSlotKind;
using core::state::tool::PaintColorSource;

namespace {

// A tool without slots counts as naming no image; the null check must stay ahead of the lookup.
bool names_image(const StencilToolState& state, AssetSlotKind kind) {
  return state.slots != nullptr && state.slots->get(kind) != nullptr;
}

bool stencil_test(const StencilToolState& state) {
  return state.influence != nullptr && state.influence->use_stencil.get() &&
         names_image(state, AssetSlotKind::StencilInfluence);
}

// With the source on Stencil but only the StencilInfluence slot filled, this is false.
bool color_test(const StencilToolState& state) {
  return state.paint != nullptr && state.paint->paint_color_source.get() == PaintColorSource::Stencil &&
         names_image(state, AssetSlotKind::ColorImage);
}

}  // namespace

bool stencil_overlay_active(ToolKind kind, const StencilToolState& state) {
  switch (kind) {
    case ToolKind::PaintBrush:
    case ToolKind::Eraser:
    case ToolKind::Stamp:
    case ToolKind::Decal:
      return stencil_test(state) || color_test(state);
    // The colour source is ignored here: Fill with a Stencil source and a colour image still gives
    // false while use_stencil is off.
    case ToolKind::SmoothBrush:
    case ToolKind::SmudgeBrush:
    case ToolKind::Gradient:
    case ToolKind::ShapeClip:
    case ToolKind::Filter:
    case ToolKind::Fill:
      return stencil_test(state);
    case ToolKind::PixelPencil:
    case ToolKind::Sampler:
    case ToolKind::TriangleSelection:
    case ToolKind::SymmetryOrigin:
    case ToolKind::PartialVisibility:
      return false;
  }
  // Reached only by a value matching no case above.
  return false;
}

}  // namespace core::state::editor
