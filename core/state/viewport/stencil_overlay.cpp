/*
 * Decides which tool image, if any, lies over the viewport. The options are first reduced to two
 * flags, then the tool kind settles which flags count and which one wins. The boolean forms reuse
 * that decision, and the shared-pointer form reads the options only while it holds the tool's
 * lock.
 */
#include "core/state/viewport/stencil_overlay.hpp"

#include <mutex>
#include <shared_mutex>
#include <variant>

#include "core/state/editor/editor_action.hpp"
#include "core/state/tool/tool_options.hpp"
#include "core/state/tool/tool_state.hpp"

namespace core::state::viewport {

using editor::ToolKind;
using tool::AssetSlotKind;
using tool::PaintColorSource;

namespace {

// The two tests on a tool's own fields; a tool without the field (or without
// asset slots) fails the test.
struct OverlayTests {
  bool stencil = false;
  bool color = false;
};

OverlayTests run_tests(const tool::ToolOptions& options) {
  OverlayTests out;
  const tool::AssetSlots* slots = options.asset_slots();
  if (!slots) return out;
  // The member checks are made at compile time for each record type: a record without the group
  // leaves its flag false, and a new record with a group of the same name joins the test with no
  // change here.
  std::visit(
      [&](const auto& record) {
        if constexpr (requires { record.surface_influence_provider; })
          out.stencil = *record.surface_influence_provider.use_stencil &&
                        slots->get(AssetSlotKind::StencilInfluence) != nullptr;
        if constexpr (requires { record.surface_paint_kernel; })
          out.color = *record.surface_paint_kernel.paint_color_source == PaintColorSource::Stencil &&
                      slots->get(AssetSlotKind::ColorImage) != nullptr;
      },
      options.tool);
  return out;
}

}  // namespace

std::optional<AssetSlotKind> stencil_overlay_image(const tool::ToolOptions& options) {
  const OverlayTests tests = run_tests(options);
  switch (static_cast<ToolKind>(options.kind())) {
    case ToolKind::PaintBrush:
    case ToolKind::Eraser:
    case ToolKind::Stamp:
    case ToolKind::Decal:
      // The order matters when both flags are set: color and stencil both true give ColorImage.
      if (tests.color) return AssetSlotKind::ColorImage;
      if (tests.stencil) return AssetSlotKind::StencilInfluence;
      return std::nullopt;
    case ToolKind::SmoothBrush:
    case ToolKind::SmudgeBrush:
    case ToolKind::Gradient:
    case ToolKind::ShapeClip:
    case ToolKind::Filter:
    case ToolKind::Fill:
      // The color flag may be true here too and is ignored.
      if (tests.stencil) return AssetSlotKind::StencilInfluence;
      return std::nullopt;
    case ToolKind::PixelPencil:
    case ToolKind::Sampler:
    case ToolKind::TriangleSelection:
    case ToolKind::SymmetryOrigin:
    case ToolKind::PartialVisibility:
      return std::nullopt;
  }
  // Reached only by a kind value that matches no case above.
  return std::nullopt;
}

bool stencil_overlay_active(const tool::ToolOptions& options) { return stencil_overlay_image(options).has_value(); }

bool stencil_overlay_active(const std::shared_ptr<tool::ToolPreset>& tool) {
  if (!tool) return false;
  std::shared_lock lock(tool->lock, std::try_to_lock);
  // The short circuit keeps the options unread when the lock was not obtained.
  return lock.owns_lock() && stencil_overlay_active(tool->options);
}

}  // namespace core::state::viewport
