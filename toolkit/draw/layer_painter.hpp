#pragma once

#include <optional>
#include <span>
#include <vector>

#include "toolkit/core/application.hpp"
#include "toolkit/core/layer.hpp"
#include "toolkit/draw/painter.hpp"
#include "toolkit/draw/renderer/layer_shapes.hpp"

namespace toolkit::draw {

/// The layer's shape state, created on first use (a layer's `graphics`).
LayerShapes& layer_shapes(core::Layer& layer);
/// The layer's shape state, or null when it has never been painted.
const LayerShapes* find_layer_shapes(const core::Layer& layer);

/// Paints a layer: walks its tree with a painter recording into the scratch
/// buffer (first, when the layer has a backdrop and its root has children, the
/// backdrop over the whole window, (0, 0) to `pass.window`), marks the node at
/// `pass.focus_target` as the target, checks the recording ("Missing shape
/// identities", "Too many shapes"), gives it a clip page and runs the animation
/// upkeep with the pass's rebuilt and relaid-out marks. A layer without a tree
/// records nothing, so its shapes fade out. Main thread.
void paint_layer(core::Layer& layer, const core::ToolkitContext& toolkit, const core::PaintPass& pass,
                 const TextDrawer* text = nullptr);

/// The per-frame overlay pass: redraws the hovered node and the nodes under active
/// pointers above everything, collects every painting widget's `draw_overlay`
/// shapes, and replaces a layer's overlay shapes (raising its overlay-dirty marks
/// and its `overlay_dirty` and `redraw` flags) only when they changed. Fatal
/// "Overlay shapes cannot contain draw events" / "... clip rects" on a broken
/// invariant. Main thread.
void overlay_pass(std::span<core::Layer> layers, const core::ToolkitContext& toolkit,
                  const core::InteractionState& input, const TextDrawer* text = nullptr);

/// The drawing side of the frame driver: paints layers into shape recordings,
/// animates them and runs the overlay pass. Main thread.
class ShapeLayerPainter : public core::LayerPainter {
 public:
  /// `text` (borrowed) draws the widgets' text; null: the fonts and text atlas of
  /// the toolkit context's resource database, when it has text.
  explicit ShapeLayerPainter(const TextDrawer* text = nullptr) : text_(text) {}

  Outcome paint(core::Layer& layer, const core::ToolkitContext& tk, const core::PaintPass& pass) override;
  bool has_animation(const core::Layer& layer) const override;
  void overlay_pass(std::span<core::Layer> layers, const core::ToolkitContext& tk,
                    const core::InteractionState& input) override;
  void draw_event_hooks(std::span<core::Layer> layers, core::AppState& state, float scale) override;

 private:
  const TextDrawer* text_;
};

}  // namespace toolkit::draw
