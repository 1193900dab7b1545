#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "application/tracked/tracked.hpp"
#include "core/model/layer/canvas.hpp"
#include "core/state/history/canvas_recorder.hpp"
#include "core/state/tool/decal.hpp"
#include "core/state/tool/fill.hpp"
#include "core/state/tool/gradient.hpp"
#include "core/state/tool/modules/influence.hpp"
#include "core/state/tool/modules/paint_kernel.hpp"
#include "core/state/tool/pixel_pencil.hpp"
#include "core/state/tool/sampler.hpp"
#include "core/state/tool/selection.hpp"
#include "core/state/tool/smooth_smudge_stroke.hpp"
#include "core/state/tool/symmetry.hpp"
#include "core/state/tool/stroke.hpp"
#include "core/state/tool/tool_options.hpp"
#include "core/state/tool/viewport_shape.hpp"
#include "mathlib/vec.hpp"

// Tool states: what one gesture of a tool works on, and the tool presets.
// The interface edits a preset's options (`ToolOptions`, inside
// `ToolPreset`, behind its lock); a press builds a fresh tool state from a
// copy of the active preset's options, so option edits take effect at the
// next press and a stroke's jobs read options nobody changes. Copies of change-stamped
// options take new stamps; shared images are shared, not copied; the
// per-gesture fields start empty. Main thread.
//
// Sections: drag throttle and saved previews; the tool states; presets and
// construction.
namespace core::state::tool {

using application::tracked::Tracked;

// ---------------------------------------------------------------------------
// Drag throttle and saved previews

/// The phase of a pointer sample. The values are those of the pointer
/// records the viewport sends; 4 and 5 (cancelled contacts) end a gesture
/// like `Release`.
enum class PointerPhase : std::uint8_t { Press = 0, Drag = 1, Hover = 2, Release = 3 };

/// The phase of a raw phase byte.
PointerPhase pointer_phase(std::uint8_t phase);

/// Drops drag samples of the preview tools that come both too soon and too
/// close after the last processed one.
struct DragThrottle {
  std::chrono::nanoseconds min_interval{0};
  mathlib::Vec2 last_position;
  std::optional<std::chrono::steady_clock::time_point> last_time;
  /// Pixels squared.
  float min_distance_squared = 0.0f;

  /// Whether a sample of `phase` at `position` and time `now` is to be
  /// handled: a drag within both limits of the last processed sample is
  /// not (and changes nothing); any other sample is, and becomes the last
  /// processed one.
  bool accept(PointerPhase phase, mathlib::Vec2 position, std::chrono::steady_clock::time_point now);
};

/// The throttle of the gradient and shape clip tools: 20 ms and 3 pixels.
DragThrottle gradient_drag_throttle();

/// A copy of the first tool view's preview canvases, one per domain, taken
/// when a preview tool's gesture begins and written back before each
/// preview frame.
using SavedPreviewCanvases = std::vector<model::layer::CanvasStorage>;

/// Replaces `saved` by a copy of view 0's preview canvases and starts its
/// `preview_drawn` afresh; nothing without a view.
void save_preview_canvases(SavedPreviewCanvases& saved, const ViewportQuery& query);
/// Puts view 0's preview canvases back to `saved`: where the preview passes
/// drew since (its `preview_drawn`), which is then empty and queued on the
/// query's dirty rectangles; canvases that no longer match `saved` in number,
/// kind or size are replaced whole and the whole viewport is queued. Nothing
/// without a view.
void restore_preview_canvases(const SavedPreviewCanvases& saved, const ViewportQuery& query);

// ---------------------------------------------------------------------------
// The tool states
//
// The states below hold what the tool controller itself keeps over a
// gesture; the tools' own strokes, previews and commits add their state
// beside it.

/// Paint brush and eraser: the brush engine's stroke, with its settings
/// and its undo recording from press to release.
struct PaintBrushTool {
  PaintBrushStroke stroke;
};
struct SmoothBrushTool {
  std::unique_ptr<history::CanvasRecorder> recorder;
  SurfaceInfluenceProvider influence;
  ScreenBrushStroke stroke;
  /// "smooth_kernel.smooth_radius_px": the blur radius on screen at flow 1
  /// (5 for a new brush).
  Tracked<std::uint32_t> smooth_radius_px{5};
};
struct SmudgeBrushTool {
  std::unique_ptr<history::CanvasRecorder> recorder;
  SurfaceInfluenceProvider influence;
  ScreenBrushStroke stroke;
  BrushJitter jitter;
};
struct GradientTool {
  SavedPreviewCanvases saved_previews;
  /// The ramp's ends: absent until taken; the first is the start.
  std::optional<GradientPoint> start;
  std::optional<GradientPoint> end;
  DragThrottle throttle = gradient_drag_throttle();
  GradientModule module;
  SurfacePaintKernel kernel;
  SurfaceInfluenceProvider influence;
  /// Set by the press; a release without one commits nothing.
  bool pressed = false;
};
struct ShapeClipTool {
  /// The shape's settings and its gesture: the lasso's points, or the drag
  /// of the two-point shapes (rectangle, circle, star, polygon).
  ViewportShapeState shape;
  SavedPreviewCanvases saved_previews;
  std::vector<mathlib::Vec2> outline;
  DragThrottle throttle = gradient_drag_throttle();
  SurfacePaintKernel kernel;
  SurfaceInfluenceProvider influence;
  bool pressed = false;
};
struct FilterTool {
  SavedPreviewCanvases saved_previews;
  std::optional<float> drag_start_x;
  std::optional<float> current_x;
  DragThrottle throttle;
  SurfaceInfluenceProvider influence;
  /// "filter_tool.mode": a `FilterMode` byte.
  Tracked<std::uint8_t> mode{0};
  bool pressed = false;
};
struct StampTool {
  SavedPreviewCanvases saved_previews;
  DragThrottle throttle;
  SurfaceInfluenceProvider influence;
  bool pressed = false;
  StampAnchor anchor;
  SurfacePaintKernel kernel;
  BrushFalloff falloff;
};
struct DecalTool {
  SavedPreviewCanvases saved_previews;
  DragThrottle throttle;
  SurfaceInfluenceProvider influence;
  bool pressed = false;
  DecalDirection direction;
  SurfacePaintKernel kernel;
  BrushFalloff falloff;
};

/// The state of one tool gesture. The variants' order is not the order of
/// the tool codes: `kToolKindCodes` maps one to the other.
using Tool = std::variant<PaintBrushTool, PaintBrushTool, SmoothBrushTool, GradientTool, ShapeClipTool,
                          PixelPencilTool, SamplerTool, FilterTool, StampTool, DecalTool, TriangleSelectionTool,
                          SymmetryTool, PartialVisibilityTool, FillTool, SmudgeBrushTool>;

/// The tool code of `tool`.
std::uint8_t tool_kind_code(const Tool& tool);

// ---------------------------------------------------------------------------
// Presets and construction

/// One tool preset: a tool's options and the preset's name. Shared by
/// reference count between the editor's preset list, its selected and
/// active tool, the tool slots and the interface, behind its own
/// reader-writer lock: the property change handler edits `options` under
/// the write lock between frames; a press (building a tool), the refresh
/// pass (rendering the preview) and the interface (showing the options)
/// read under the read lock. A paint brush's preview has a lock of its own,
/// always taken after this one.
class ToolPreset {
 public:
  /// A preset named `name` (copied into a shared text that never changes).
  ToolPreset(std::string_view name, ToolOptions options);
  /// A shared preset, as the preset list holds it.
  static std::shared_ptr<ToolPreset> create(std::string_view name, ToolOptions options);

  /// The tool code of the options (`kToolKindCodes`); the caller holds the
  /// lock (a preset's tool never changes, only its options do).
  std::uint8_t kind() const { return options.kind(); }

  ToolOptions options;
  /// The translated name, fixed when the preset was built.
  const std::shared_ptr<const std::string> name;
  mutable std::shared_mutex lock;
};

/// The target filter of a new gesture: the influence options copied with
/// fresh stamps, nothing captured yet.
SurfaceInfluenceProvider new_target_filter(const SurfaceInfluenceProvider& options);

/// A fill gesture: the options copied (fresh stamps), no recorder, nothing
/// filled.
FillTool new_fill_tool(const FillOptions& options);
PixelPencilTool new_pixel_pencil_tool(const PixelPencilOptions& options);
SamplerTool new_sampler_tool(const SamplerOptions& options);

/// The tool state of a gesture of the tool `options` belong to (read under
/// the caller's read lock): every option group copied into the tool and
/// its stroke (fresh stamps; run-time state of the stabiliser and the
/// tracing pattern starts empty), nothing of a gesture yet.
Tool build_tool(const ToolOptions& options);

/// Whether a press of tool code `kind` renders the tool views first (every
/// tool but the paint brush, eraser, triangle selection, symmetry and
/// partial visibility).
bool needs_tool_blit(std::uint8_t kind);

}  // namespace core::state::tool
