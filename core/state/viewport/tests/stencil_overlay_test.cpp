// Whether the active tool lays a stencil over the viewport, and which of its
// images: one table over every tool kind, its stencil switch and slot, and
// its colour source and colour image.

#include "core/state/viewport/stencil_overlay.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <variant>

#include "core/state/editor/editor_action.hpp"
#include "core/state/tool/tool_options.hpp"
#include "core/state/tool/tool_state.hpp"

namespace core::state::viewport {
namespace {

using editor::ToolKind;
using tool::AssetSlot;
using tool::AssetSlotKind;
using tool::PaintColorSource;
using tool::ToolOptions;

// Only the id and the name are filled in, and the name is the same for every call. The id alone
// tells two pictures apart: options_of gives 1 to the stencil image and 2 to the colour image.
AssetSlot slot_of(std::uint64_t id) {
  asset::AssetEntry entry;
  entry.id = id;
  entry.name = model::SharedText(std::string("picture.png"));
  return AssetSlot::of(entry);
}

// The options of a fresh tool of `kind` with the stencil switch, the colour
// source and the two images as given (a tool without the field or the slot
// keeps what it has).
ToolOptions options_of(ToolKind kind, bool use_stencil, bool stencil_image, PaintColorSource source,
                       bool color_image) {
  ToolOptions options = ToolOptions::of_kind(static_cast<std::uint8_t>(kind));
  // The tool is a variant with one record type per alternative, so the visitor is a generic
  // lambda, instantiated once for each type.
  std::visit(
      [&](auto& record) {
        // The requires test is settled at compile time for each record type, and the branch is
        // discarded where the field is missing. A plain if would not compile for those records.
        if constexpr (requires { record.surface_influence_provider; })
          record.surface_influence_provider.use_stencil.set(use_stencil);
        if constexpr (requires { record.surface_paint_kernel; })
          record.surface_paint_kernel.paint_color_source.set(source);
      },
      options.tool);
  // A null pointer means a tool without asset slots: both image flags are then ignored.
  if (tool::AssetSlots* slots = options.asset_slots()) {
    // A false flag leaves the slot as of_kind made it and does not clear it, so rows with an empty
    // slot rely on a fresh tool starting without that image.
    if (stencil_image) slots->set(AssetSlotKind::StencilInfluence, slot_of(1));
    if (color_image) slots->set(AssetSlotKind::ColorImage, slot_of(2));
  }
  return options;
}

TEST(StencilOverlay, AnswersByToolKindFromItsStencilAndColourSource) {
  struct Row {
    const char* name;
    ToolKind kind;
    bool use_stencil;
    bool stencil_image;
    PaintColorSource source;
    bool color_image;
    // The slot whose image is laid over the viewport, or nullopt for no overlay. Both queries are
    // checked against this one field, so a row cannot state two answers that disagree.
    std::optional<AssetSlotKind> shown;
  };
  using K = ToolKind;
  using S = PaintColorSource;
  constexpr auto stencil = AssetSlotKind::StencilInfluence;
  constexpr auto colour = AssetSlotKind::ColorImage;
  // The same inputs can give different answers by kind. With the switch on, both images set and
  // the colour source at Stencil, the brush shows its colour image, fill shows its stencil and the
  // pixel pencil shows nothing. A new tool kind therefore needs rows of its own, not an answer
  // borrowed from a similar tool.
  const Row rows[] = {
      {"brush with a stencil", K::PaintBrush, true, true, S::ActiveColor, false, stencil},
      {"brush: stencil on, slot empty, stencil colour source", K::PaintBrush, true, false, S::Stencil, true, colour},
      {"brush: the image colour source is no stencil", K::PaintBrush, true, false, S::Image, true, std::nullopt},
      {"brush: stencil source without an image", K::PaintBrush, false, false, S::Stencil, false, std::nullopt},
      {"brush: both, the colour image shows", K::PaintBrush, true, true, S::Stencil, true, colour},
      {"brush: a stencil image with the switch off", K::PaintBrush, false, true, S::ActiveColor, false, std::nullopt},
      {"eraser by its colour source", K::Eraser, false, false, S::Stencil, true, colour},
      {"stamp by its stencil", K::Stamp, true, true, S::ActiveColor, false, stencil},
      {"decal by its colour source", K::Decal, false, true, S::Stencil, true, colour},
      {"smooth: stencil off, image set", K::SmoothBrush, false, true, S::Stencil, true, std::nullopt},
      {"smooth with a stencil", K::SmoothBrush, true, true, S::ActiveColor, false, stencil},
      {"smudge with a stencil", K::SmudgeBrush, true, true, S::ActiveColor, false, stencil},
      {"gradient: the stencil colour source is no stencil", K::Gradient, false, false, S::Stencil, true,
       std::nullopt},
      {"gradient with a stencil", K::Gradient, true, true, S::Stencil, false, stencil},
      {"shape clip: the stencil colour source is no stencil", K::ShapeClip, false, false, S::Stencil, true,
       std::nullopt},
      {"shape clip with a stencil", K::ShapeClip, true, true, S::ActiveColor, false, stencil},
      {"filter with a stencil", K::Filter, true, true, S::ActiveColor, false, stencil},
      {"fill: the stencil colour source is no stencil", K::Fill, false, false, S::Stencil, true, std::nullopt},
      {"fill with a stencil shows the stencil, not its colour image", K::Fill, true, true, S::Stencil, true, stencil},
      {"pixel pencil never", K::PixelPencil, true, true, S::Stencil, true, std::nullopt},
      {"sampler never", K::Sampler, true, true, S::Stencil, true, std::nullopt},
      {"triangle selection never", K::TriangleSelection, true, true, S::Stencil, true, std::nullopt},
      {"symmetry origin never", K::SymmetryOrigin, true, true, S::Stencil, true, std::nullopt},
      {"partial visibility never", K::PartialVisibility, true, true, S::Stencil, true, std::nullopt},
  };
  for (const Row& row : rows) {
    const ToolOptions options = options_of(row.kind, row.use_stencil, row.stencil_image, row.source, row.color_image);
    // If of_kind built another kind, the checks below would judge the wrong tool under this row's
    // name. The assertion therefore ends the whole test, while the two expectations after it let
    // the remaining rows run.
    ASSERT_EQ(options.kind(), static_cast<std::uint8_t>(row.kind)) << row.name;
    EXPECT_EQ(stencil_overlay_image(options), row.shown) << row.name;
    EXPECT_EQ(stencil_overlay_active(options), row.shown.has_value()) << row.name;
  }
}

// The interface asks for the active tool without waiting: no tool, or one
// held for writing this frame, answers false.
TEST(StencilOverlay, TheActiveToolAnswersUnlessItIsBusy) {
  EXPECT_FALSE(stencil_overlay_active(std::shared_ptr<tool::ToolPreset>()));
  // These are the options of the table's first row, which shows its stencil. The answer is true
  // while the tool is free, so the false one below can only come from the lock.
  auto brush = tool::ToolPreset::create(
      "Brush", options_of(ToolKind::PaintBrush, true, true, PaintColorSource::ActiveColor, false));
  EXPECT_TRUE(stencil_overlay_active(brush));
  // The lock is held by the same thread that asks next, so a query that waited for it would hang
  // here instead of failing. Declared after the tool, it is released before the tool goes away.
  std::unique_lock writing(brush->lock);
  EXPECT_FALSE(stencil_overlay_active(brush));
}

}  // namespace
}  // namespace core::state::viewport
