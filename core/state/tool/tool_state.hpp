#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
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
#include "core/state/tool/viewport_shape.hpp"
#include "mathlib/vec.hpp"

// Tool states: what one gesture of a tool works on. The interface edits the
// tools' options in one shared record (`ToolOptions`, inside `ToolState`,
// behind its lock); a press builds a fresh tool state from a copy of the
// selected tool's options, so option edits take effect at the next press
// and a stroke's jobs read options nobody changes. Copies of change-stamped
// options take new stamps; shared images are shared, not copied; the
// per-gesture fields start empty. Main thread.
//
// Sections: drag throttle and saved previews; the tool states; options and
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

/// Replaces `saved` by a copy of view 0's preview canvases; nothing without
/// a view.
void save_preview_canvases(SavedPreviewCanvases& saved, const ViewportQuery& query);
/// Replaces view 0's preview canvases by a copy of `saved`; nothing without
/// a view.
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

/// Per variant index of `Tool`, the one-byte tool code the interface and
/// the tool gallery name it by (0 paint brush, 1 eraser, 2 smooth, 3
/// smudge, 4 gradient, 5 shape clip, 6 pixel pencil, 7 sampler, 8 filter,
/// 9 stamp, 10 decal, 11 triangle selection, 12 symmetry, 13 partial
/// visibility, 14 fill).
inline constexpr std::array<std::uint8_t, 15> kToolKindCodes = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 3};

/// The tool code of `tool`.
std::uint8_t tool_kind_code(const Tool& tool);

// ---------------------------------------------------------------------------
// Options and construction

/// The options of the fill tool ("surface_paint_kernel.*",
/// "mesh_topology.element", "surface_influence_provider.*").
struct FillOptions {
  SurfacePaintKernel kernel;
  Tracked<TopologyElement> element{TopologyElement::UvIsland};
  SurfaceInfluenceProvider influence;
};
/// "pixel_pencil_tool.*".
struct PixelPencilOptions {
  Tracked<std::uint8_t> grow_shape{static_cast<std::uint8_t>(GrowShape::Square)};
  Tracked<std::int32_t> grow_pixels{0};
};
/// "sampler_tool.*".
struct SamplerOptions {
  Tracked<std::int32_t> average_radius{0};
  Tracked<std::uint8_t> source{static_cast<std::uint8_t>(SamplerSource::ActiveLayer)};
};

/// "mesh_topology.element", "selection_tool.operation" and the area's
/// "viewport_shape.*" of the triangle selection tool.
struct SelectionOptions {
  Tracked<TopologyElement> element{TopologyElement::UvIsland};
  Tracked<SelectionOperation> operation{SelectionOperation::Select};
  ViewportShapeState shape;
};

/// "brush_stroke_sampler.*": how far apart a brush stroke's dabs lie, as a
/// factor of the brush radius, and the most dabs one pointer sample places.
struct BrushStrokeSamplerOptions {
  Tracked<float> spacing_factor{0.2f};
  Tracked<std::int32_t> max_samples_per_event{20};
};

/// The shared record of the tools' options, one record per tool the
/// options of which are kept here.
struct ToolOptions {
  /// The paint brush's and the eraser's dab spacing.
  BrushStrokeSamplerOptions brush_stroke_sampler;
  FillOptions fill;
  PixelPencilOptions pixel_pencil;
  SamplerOptions sampler;
  SelectionOptions selection;
  /// The symmetry tool's gizmo: its handle groups and switches.
  gizmo::gizmo::TransformGizmo symmetry_gizmo = gizmo::gizmo::TransformGizmo::symmetry_origin();
  /// "mesh_topology.element" of partial visibility.
  Tracked<TopologyElement> partial_visibility_element{TopologyElement::UvIsland};
  /// The paint brush, eraser and the other tools that paint colour share
  /// these groups until their own records hold them.
  SurfacePaintKernel surface_paint_kernel;
  SurfaceInfluenceProvider surface_influence_provider;
  /// "gradient_module.*" of the gradient tool.
  GradientModule gradient_module;
  /// "viewport_shape.*" of the shape clip tool (its gesture stays empty).
  ViewportShapeState viewport_shape;
  /// "filter_tool.mode".
  Tracked<std::uint8_t> filter_mode{0};
  /// The decal's orientation mode (0 fixed, else following the pointer).
  Tracked<std::uint8_t> decal_orientation_mode{0};
};

/// The selected tool and the tools' options, shared between the interface
/// (which changes them under the write lock between frames) and the
/// interaction operation (which reads them under the read lock at a press).
class ToolState {
 public:
  /// The selected tool's code (see `kToolKindCodes`).
  std::uint8_t kind = 0;
  ToolOptions options;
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

/// The tool state of tool code `kind` built from `options` (read under the
/// caller's read lock); none for a code past the last tool.
std::optional<Tool> build_tool(std::uint8_t kind, const ToolOptions& options);

/// Whether a press of tool code `kind` renders the tool views first (every
/// tool but the paint brush, eraser, triangle selection, symmetry and
/// partial visibility).
bool needs_tool_blit(std::uint8_t kind);

}  // namespace core::state::tool
