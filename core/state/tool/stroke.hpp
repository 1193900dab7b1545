#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "application/tracked/tracked.hpp"
#include "core/model/dirty_region.hpp"
#include "core/state/history/canvas_recorder.hpp"
#include "core/state/tool/brush_kernel.hpp"
#include "core/state/tool/brush_worker.hpp"
#include "core/state/tool/dab_jitter.hpp"
#include "core/state/tool/dab_spacing.hpp"
#include "core/state/tool/modules/influence.hpp"
#include "core/state/tool/modules/paint_kernel.hpp"
#include "core/state/tool/modules/stabilizer.hpp"
#include "core/state/tool/modules/tracing_pattern.hpp"
#include "core/state/tool/modules/wet_paint.hpp"
#include "core/state/tool/tool_blit_slot.hpp"
#include "core/state/tool/utils/raster_cache.hpp"
#include "mathlib/camera/camera.hpp"

namespace application::notification {
class Notifications;
}
namespace core::model {
struct DomainContainer;
struct MeshSurface;
struct TextureSet;
}  // namespace core::model

// The paint brush stroke: every pointer sample of a stroke is stabilised,
// optionally snapped to the tracing pattern, looked up on the surface,
// weighted by the pen's pressure, spaced into dabs (a stroke that ends
// without any lays one halfway at its last sample), copied into every
// symmetry instance, given wet paint and jitter, and painted: at once on
// the main thread for a texture set shown through display textures
// (`GpuForward`), or by the stroke's worker thread with a screen-space
// preview for one composed from screen-space canvases (`CpuDeferred`). The
// canvas tiles a dab may change are saved for undo before it is painted or
// sent.
namespace core::state::tool {

using application::tracked::Tracked;

/// A pen-pressure response: a cubic curve from `start` (pressure 0) to `end`
/// (pressure 1) whose inner control values are the y of `c1` and `c2` (the
/// x values only shape the editor's drawing of it).
struct PressureCurve {
  mathlib::Vec2 c1;
  mathlib::Vec2 c2;
  float start = 0.0f;
  float end = 1.0f;

  /// start u^3 + c1.y 3 u^2 t + c2.y 3 u t^2 + end t^3 with t = pressure
  /// clamped to [0, 1] and u = 1 - t.
  float evaluate(float pressure) const;

  /// Curves compare float by float (a NaN differs from everything).
  friend bool operator==(const PressureCurve&, const PressureCurve&) = default;
};

/// One target of the stroke: the active layer's canvas it paints and its
/// domain index (0 the mask domain, k >= 1 custom domain k - 1).
struct StrokeTarget {
  model::layer::CanvasStorage* canvas = nullptr;
  std::uint64_t domain = 0;
};

/// What the tool controller hands the stroke with every call. Borrowed for
/// the call; the surface, texture set and canvases must stay alive and in
/// place from the stroke's start until its end (the worker reads and
/// writes them meanwhile).
struct StrokeContext {
  /// The targets, in domain order.
  std::span<const StrokeTarget> targets;
  /// The panel's paint context (its views must be those of `views`).
  std::shared_ptr<const PaintContext> paint_context;
  /// The viewport: its tool blit views (the first one's domain canvases
  /// receive the preview), its size in pixels, its camera, the dirty
  /// rectangles the display blit recomposes and the redraw flag.
  std::span<ToolBlitSlot> views;
  mathlib::IVec2 viewport_size;
  mathlib::camera::Camera camera;
  model::DirtyRegion* dirty = nullptr;
  bool* redraw = nullptr;
  /// The painted surface, with its hierarchy and symmetry.
  const model::MeshSurface* surface = nullptr;
  const model::DomainContainer* domains = nullptr;
  model::TextureSet* texture_set = nullptr;
  /// Where the active layer lies, for the undo tiles.
  std::uint64_t texture_set_index = 0;
  std::uint64_t layer_index = 0;
  /// The active layer's resolution (width, height).
  mathlib::IVec2 texture_resolution;
  /// Where the user is told that a stroke could not be painted.
  std::shared_ptr<application::notification::Notifications> notifications;
};

/// The translation key of the notice shown when the worker fails ("The
/// stroke could not be painted completely and was ended; undo removes what
/// it painted").
inline constexpr const char* kStrokeFailedKey = "notification.tool.paint_stroke_failed";

/// The paint brush's stroke state. Main thread.
struct PaintBrushStroke {
  /// Present from `start` to `finish`: a stroke is in progress.
  std::optional<BrushWorker> worker;
  /// The targets' domains, copied at the start.
  std::vector<std::uint64_t> targets;
  /// The stroke's undo recording (tiles saved before their first change).
  std::unique_ptr<history::CanvasRecorder> recording;
  std::shared_ptr<RasterCache> raster_cache;

  // Settings, copied in by the tool controller before each step.
  PointerStabilizer stabilizer;
  /// The tracing pattern and the stroke's guide.
  TracingPattern pattern;
  SurfaceQuery query;
  WetPaint wet_paint;
  /// `brush_tip.custom_radius` / `custom_flow` when the tip selects them.
  std::optional<float> radius_override;
  std::optional<float> flow_override;
  BrushJitter jitter;
  BrushFalloff falloff;
  SurfacePaintKernel kernel;
  /// The influence settings with what was under the pointer at the start.
  SurfaceInfluenceProvider target_filter;
  /// `brush_input_dynamics.radius` and `.flow`.
  PressureCurve radius_curve{{0.33f, 0.665f}, {0.66f, 0.83f}, 0.5f, 1.0f};
  PressureCurve flow_curve{{0.33f, 0.33f}, {0.66f, 0.66f}, 0.0f, 1.0f};

  /// Starts a stroke at `pointer` (viewport pixels): takes `recording`, a
  /// new raster cache for the texture resolution, the targets, starts the
  /// worker (painting into the targets' canvases), captures the target
  /// filter under the pointer and forgets the last sample, so no dab joins
  /// this stroke to an earlier one. Callers `finish` a stroke still in
  /// progress first and keep its recording (it holds paint already made);
  /// one left in progress is finished here and its recording dropped. False, with no stroke in progress,
  /// when no thread could be started. `paint` replaces what the worker does
  /// with each dab (empty: the raster path into the targets). Main thread.
  bool start(const StrokeContext& ctx, std::unique_ptr<history::CanvasRecorder> recording, mathlib::Vec2 pointer,
             BrushWorker::Paint paint = {});

  /// Turns one pointer sample into paint (see the file comment); dabs are
  /// dropped when no stroke is in progress. A dab the worker can no longer
  /// take (it failed) ends the stroke: "paint brush worker send failed:
  /// SendError { .. }" on standard error, the user is told once, and the
  /// worker is joined; the recording stays for `finish`, so the history
  /// entry restores everything painted. Main thread.
  void step(StrokeContext& ctx, const PointerSample& sample);

  /// Ends the stroke: shuts the worker down and joins it (everything sent
  /// is painted by then; a failed worker also tells the user), releases the
  /// cache and returns the recording for the history (null when there was
  /// none). Main thread.
  std::unique_ptr<history::CanvasRecorder> finish();

  PaintBrushStroke() = default;
  PaintBrushStroke(PaintBrushStroke&&) = default;
  PaintBrushStroke& operator=(PaintBrushStroke&&) = default;
  /// Joins a worker still running.
  ~PaintBrushStroke() = default;

 private:
  // The settings the worker paints this stroke's dabs with (made at the
  // first send, after the start's capture).
  std::shared_ptr<const WorkerPaintSettings> worker_settings_;
  std::shared_ptr<application::notification::Notifications> notifications_;
  bool failure_told_ = false;
  // Whether this stroke has laid a dab; one that ends without any lays a
  // closing dab (`SurfaceQuery::closing_dab`) between its first and latest
  // points on the surface, which are kept until the first dab.
  bool laid_dab_ = false;
  std::optional<DabSample> bare_start_, bare_end_;

  void end_worker();
  void tell_failure();
  // Paints the symmetry copies of one dab (copy 0 first) together.
  void paint_dab(StrokeContext& ctx, std::vector<DabSample> copies);
};

/// The copy of `dab` in symmetry instance `index` with transform `m`:
/// positions as points, the direction and normal as vectors renormalised,
/// the view index set to `index`.
DabSample mirror_dab(const DabSample& dab, const Mat4& m, std::uint32_t index);

/// One copy of `dab` per symmetry instance of `surface` that has a view
/// (the first `views`), instance 0 first.
std::vector<DabSample> expand_dab_copies(const DabSample& dab, const model::MeshSurface& surface, std::size_t views);

}  // namespace core::state::tool
