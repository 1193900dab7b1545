/*
 * Checks when stencil_overlay_active reports a stencil for a tool, using one table of tool kinds
 * and settings. Each row builds its own influence provider, paint kernel and asset slots, then
 * passes pointers to them, so no setting carries over to the next row. The closing check passes no
 * parts at all.
 */
#include "core/state/editor/stencil_overlay.hpp"

#include <gtest/gtest.h>

#include "core/state/tool/asset_slots.hpp"
#include "core/state/tool/modules/influence.hpp"
#include "core/state/tool/modules/paint_kernel.hpp"

namespace core::state::editor {
namespace {

using core::state::tool::AssetSlot;
using core::state::tool::AssetSlotKind;
using core::state::tool::AssetSlots;
using core::state::tool::PaintColorSource;
using core::state::tool::SurfaceInfluenceProvider;
using core::state::tool::SurfacePaintKernel;

// Gives a slot an entry with just an id and a name; no picture file is written for it.
AssetSlot filled_slot(std::uint64_t id) {
  core::state::asset::AssetEntry entry;
  entry.id = id;
  entry.name = core::model::SharedText(std::string("picture.png"));
  return AssetSlot::of(entry);
}

TEST(StencilOverlay, AnswersByToolKindFromItsStencilAndColourSource) {
  // Two pairs are varied apart: use_stencil with stencil_image, and source with color_image. A row
  // can then complete one pair while the other falls short.
  struct Row {
    const char* name;
    ToolKind kind;
    bool use_stencil;
    bool stencil_image;
    PaintColorSource source;
    bool color_image;
    bool expected;
  };
  using K = ToolKind;
  using S = PaintColorSource;
  // For the brush, one complete pair is enough: the second row has an empty stencil slot but
  // passes through its colour source. Smooth and fill stay false when only the colour pair is
  // complete, and the last three kinds stay false with both complete.
  const Row rows[] = {
      {"brush with a stencil", K::PaintBrush, true, true, S::ActiveColor, false, true},
      {"brush: stencil on, slot empty, stencil colour source", K::PaintBrush, true, false, S::Stencil, true, true},
      {"brush: the image colour source is no stencil", K::PaintBrush, true, false, S::Image, true, false},
      {"brush: stencil source without an image", K::PaintBrush, false, false, S::Stencil, false, false},
      {"eraser by its colour source", K::Eraser, false, false, S::Stencil, true, true},
      {"stamp by its stencil", K::Stamp, true, true, S::ActiveColor, false, true},
      {"decal by its colour source", K::Decal, false, true, S::Stencil, true, true},
      {"smooth: stencil off, image set", K::SmoothBrush, false, true, S::Stencil, true, false},
      {"smooth with a stencil", K::SmoothBrush, true, true, S::ActiveColor, false, true},
      {"fill ignores the colour source", K::Fill, false, false, S::Stencil, true, false},
      {"gradient with a stencil", K::Gradient, true, true, S::ActiveColor, false, true},
      {"pixel pencil never", K::PixelPencil, true, true, S::Stencil, true, false},
      {"triangle selection never", K::TriangleSelection, true, true, S::Stencil, true, false},
      {"partial visibility never", K::PartialVisibility, true, true, S::Stencil, true, false},
  };
  for (const Row& row : rows) {
    SurfaceInfluenceProvider influence;
    influence.use_stencil.set(row.use_stencil);
    SurfacePaintKernel paint;
    paint.paint_color_source.set(row.source);
    AssetSlots slots = AssetSlots::four();
    // A slot is filled only when the row asks, so a false flag tests the slot as four() leaves it.
    if (row.stencil_image) slots.set(AssetSlotKind::StencilInfluence, filled_slot(1));
    if (row.color_image) slots.set(AssetSlotKind::ColorImage, filled_slot(2));
    EXPECT_EQ(stencil_overlay_active(row.kind, {&influence, &paint, &slots}), row.expected) << row.name;
  }
  // A tool without those parts shows no stencil.
  EXPECT_FALSE(stencil_overlay_active(ToolKind::PaintBrush, {}));
}

}  // namespace
}  // namespace core::state::editor
