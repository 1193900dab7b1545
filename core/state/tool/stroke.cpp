#include "core/state/tool/stroke.hpp"

#include <algorithm>
#include <cmath>

#include "application/notification/notifications.hpp"
#include "core/i18n/translation.hpp"
#include "core/model/mesh_surface.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/model/surface/symmetry.hpp"
#include "core/model/texture_set.hpp"
#include "core/model/tile_coverage.hpp"
#include "core/state/tool/paint_context.hpp"
#include "core/state/tool/preview_job.hpp"
#include "core/state/tool/target_filter.hpp"
#include "core/state/tool/tool_state.hpp"
#include "toolkit/core/diagnostics.hpp"

namespace core::state::tool {
namespace {

using mathlib::Mat4;
using mathlib::Vec2;
using mathlib::Vec3;

std::vector<std::uint64_t> domains_of(std::span<const StrokeTarget> targets) {
  std::vector<std::uint64_t> out;
  out.reserve(targets.size());
  for (const StrokeTarget& t : targets) out.push_back(t.domain);
  return out;
}

std::vector<model::layer::CanvasStorage*> canvases_of(std::span<const StrokeTarget> targets) {
  std::vector<model::layer::CanvasStorage*> out;
  out.reserve(targets.size());
  for (const StrokeTarget& t : targets) out.push_back(t.canvas);
  return out;
}

// Snaps (x, y) onto the tracing pattern, fitting the guide at a stroke's
// first sample (or when none is fitted).
Vec2 trace_pattern(TracingPattern& pattern, Vec2 p, bool first) {
  if (!pattern.enabled.get()) {
    pattern.clear_stroke();
    return p;
  }
  if (first || !pattern.guide) {
    pattern.guide = pattern.fit(p);
    const float t0 = pattern.guide->project(p);
    pattern.start = t0;
    pattern.current = t0;
    pattern.last_dab.reset();
    pattern.segment = pattern.endpoint_segment(*pattern.guide, t0);
  }
  float t = pattern.guide->project(p);
  if (pattern.guide->kind == PatternGuideKind::Ellipse && pattern.current) t = unwrap_angle(t, *pattern.current);
  if (pattern.segment) t = std::clamp(t, pattern.segment->first, pattern.segment->second);
  pattern.current = t;
  return pattern.guide->point_at(t);
}

// Lays the dabs of this step along the guide instead of the surface
// segment; dabs whose guide point shows no surface are dropped.
void place_along_pattern(TracingPattern& pattern, std::vector<DabSample>& dabs, const ToolBlitSlot& view,
                         const model::MeshSurface& surface) {
  const float start = *pattern.start, current = *pattern.current;
  const auto n = static_cast<float>(dabs.size());
  std::uint32_t counter = 0;
  std::vector<DabSample> kept;
  for (DabSample& dab : dabs)
    if (next_pattern_dab(counter, *pattern.guide, start, current - start, n + 1.0f, view, surface, pattern.last_dab,
                         dab))
      kept.push_back(std::move(dab));
  dabs = std::move(kept);
  pattern.start = start + n * (current - start) / (n + 1.0f);
}

}  // namespace

float PressureCurve::evaluate(float pressure) const {
  const float t = std::clamp(pressure, 0.0f, 1.0f), u = 1.0f - t;
  return start * u * u * u + c1.y * 3.0f * u * u * t + c2.y * 3.0f * u * t * t + end * t * t * t;
}

bool PaintBrushStroke::start(const StrokeContext& ctx, std::unique_ptr<history::CanvasRecorder> new_recording,
                             Vec2 pointer, BrushWorker::Paint paint) {
  // A stroke that never got its end: its worker is joined and its undo
  // data dropped.
  if (worker) finish();
  recording.reset();
  targets = domains_of(ctx.targets);
  raster_cache = RasterCache::for_new_stroke(ctx.texture_resolution);
  worker_settings_.reset();
  notifications_ = ctx.notifications;
  failure_told_ = false;
  laid_dab_ = false;
  bare_start_.reset();
  bare_end_.reset();
  if (!paint && ctx.surface && ctx.texture_set)
    paint = raster_path_paint(*ctx.surface, *ctx.texture_set, canvases_of(ctx.targets), raster_cache);
  if (paint) worker = BrushWorker::start(std::move(paint));
  if (worker) {
    recording = std::move(new_recording);
  } else {
    raster_cache.reset();
  }
  if (ctx.surface) capture_initial_targets(target_filter, ctx.views, SurfaceView::of(*ctx.surface), pointer);
  query.last.reset();
  return worker.has_value();
}

std::unique_ptr<history::CanvasRecorder> PaintBrushStroke::finish() {
  if (worker) end_worker();
  raster_cache.reset();
  worker_settings_.reset();
  return std::move(recording);
}

void PaintBrushStroke::end_worker() {
  const WorkerEnd end = worker->shutdown_and_join();
  worker.reset();
  if (end == WorkerEnd::Failed) tell_failure();
}

void PaintBrushStroke::tell_failure() {
  if (failure_told_ || !notifications_) return;
  failure_told_ = true;
  notifications_->add_error_text(core::i18n::translate_key(kStrokeFailedKey));
}

void PaintBrushStroke::step(StrokeContext& ctx, const PointerSample& sample) {
  if (!ctx.surface || !ctx.domains || !ctx.texture_set || !ctx.paint_context) return;
  const model::MeshSurface& surface = *ctx.surface;
  const PaintContext& paint = *ctx.paint_context;
  const std::vector<std::uint64_t> domains = domains_of(ctx.targets);

  // 1-2: stabiliser and tracing pattern.
  const PointerSample s = stabilizer.apply(sample);
  const Vec2 p = trace_pattern(pattern, {s.x, s.y}, s.phase == 0);

  // 3-5: the surface under the pointer, weighted by the pressure, spaced
  // into dabs.
  std::optional<DabSample> point = SurfaceQuery::sample_texel(p.x, p.y, surface, ctx.views, domains, *ctx.domains);
  if (point) {
    const float radius = radius_override ? *radius_override : paint.brush_radius_value();
    const float flow = flow_override ? *flow_override : paint.flow.get();
    point->radius = radius * radius_curve.evaluate(s.pressure);
    point->flow = flow * flow_curve.evaluate(s.pressure);
  }
  // Until its first dab the stroke keeps its first and latest points on the
  // surface: a stroke that ends without any lays one halfway between them,
  // even when it ends off the model.
  if (!laid_dab_ && point) {
    if (!bare_start_) bare_start_ = point;
    bare_end_ = point;
  }
  std::vector<DabSample> dabs = query.update(std::move(point));
  if (!laid_dab_ && dabs.empty() && bare_start_ && pointer_phase(s.phase) == PointerPhase::Release)
    if (std::optional<DabSample> closing = query.closing_dab(*bare_start_, *bare_end_))
      dabs.push_back(std::move(*closing));
  if (!dabs.empty() && !laid_dab_) {
    laid_dab_ = true;
    bare_start_.reset();
    bare_end_.reset();
  }

  // 6: along the tracing pattern's guide.
  if (pattern.enabled.get() && pattern.guide && pattern.start && pattern.current && !dabs.empty() &&
      !ctx.views.empty())
    place_along_pattern(pattern, dabs, ctx.views[0], surface);

  // 7: one copy per symmetry instance that has a view (the views are the
  // instances the tool blit rendered; a dab of any other would have no
  // camera to be weighed by); a dab's copies are painted together.
  for (const DabSample& dab : dabs) paint_dab(ctx, expand_dab_copies(dab, surface, paint.view_projections.size()));
}

void PaintBrushStroke::paint_dab(StrokeContext& ctx, std::vector<DabSample> copies) {
  const model::MeshSurface& surface = *ctx.surface;
  const std::vector<std::uint64_t> domains = domains_of(ctx.targets);

  // 8.1-8.3: wet paint and jitter; no stroke, no paint.
  for (DabSample& dab : copies) {
    if (wet_paint.enabled.get() && wet_paint.mix.get() != 0.0f)
      pick_up_wet_paint(dab, wet_paint, ctx.views, ctx.viewport_size, domains, *ctx.domains);
    apply_jitter(jitter, dab);
  }
  if (!worker || copies.empty()) return;

  const SurfaceView view = SurfaceView::of(surface);
  std::vector<PaintJob> jobs;
  jobs.reserve(copies.size());
  for (const DabSample& dab : copies) {
    // 8.4: the painted triangles the copy may touch that the filter accepts.
    PaintJob& job = jobs.emplace_back();
    job.sample = dab;
    if (const model::SurfaceRuntime* rt = model::surface::find_surface_runtime(surface))
      for (std::uint32_t t : rt->visibility_query.hierarchy.query(dab.position, dab.radius))
        if (t < view.source_faces.size() &&
            ToolTargetFilter::accepts_triangle(target_filter, *ctx.paint_context, view, view.source_faces[t]))
          job.triangles.push_back(t);

    // 8.5: every tile those triangles may change, saved before it changes.
    if (recording)
      for (std::uint32_t t : job.triangles) {
        if (!view.has_triangle(t)) continue;
        for (std::uint64_t tile : model::tiles_covering_uv_triangle(view.triangle_uvs(t), ctx.texture_resolution.x,
                                                                    ctx.texture_resolution.y, history::kTileSize))
          for (const StrokeTarget& target : ctx.targets)
            if (target.canvas)
              (void)recording->record_tile(ctx.texture_set_index, ctx.layer_index, target.domain,
                                           ctx.texture_resolution.x, ctx.texture_resolution.y, *target.canvas, tile);
      }
  }

  // 8.6: a texture set shown through display textures is painted here and
  // now (the raster path marks its display tiles).
  if (ctx.texture_set->display_mode == model::TextureSetDisplayMode::GpuForward) {
    const std::vector<model::layer::CanvasStorage*> canvases = canvases_of(ctx.targets);
    run_raster_path(std::move(jobs), surface, *ctx.texture_set, {falloff, target_filter, kernel}, ctx.paint_context,
                    raster_cache, canvases);
    return;
  }

  // 8.7: otherwise the worker paints it and the viewport shows a preview.
  if (!worker_settings_)
    worker_settings_ = std::make_shared<const WorkerPaintSettings>(
        WorkerPaintSettings{ctx.paint_context, falloff, target_filter, kernel});
  if (auto sent = worker->send({std::move(jobs), worker_settings_}); !sent) {
    toolkit::core::print_line(toolkit::core::Stream::Err,
                              "paint brush worker send failed: " + sent.error().debug_text());
    // The worker has stopped: the stroke ends here, keeping its recording,
    // which holds every tile sent so far.
    tell_failure();
    end_worker();
    return;
  }
  if (ctx.views.empty()) return;
  std::vector<BrushDab> brushes;
  std::vector<model::IRect> rects;
  for (const DabSample& dab : copies) {
    std::optional<BrushDab> brush = BrushDab::from_sample(dab, surface);
    if (!brush) continue;
    const mathlib::camera::PixelRect r =
        ctx.camera.sphere_pixel_rect({ctx.viewport_size.x, ctx.viewport_size.y}, dab.position, dab.radius);
    brushes.push_back(std::move(*brush));
    rects.push_back({r.x, r.y, r.width, r.height});
  }
  if (brushes.empty()) return;
  // The copies are previewed together, as the worker paints them.
  const PreviewJob preview{*ctx.paint_context, ctx.views[0], view, domains, target_filter, brushes, falloff, kernel};
  preview_rects(preview, rects, ctx.viewport_size);
  if (ctx.dirty)
    for (const model::IRect& r : rects) ctx.dirty->add_rect(r);
  if (ctx.redraw) *ctx.redraw = true;
}

DabSample mirror_dab(const DabSample& dab, const Mat4& m, std::uint32_t index) {
  DabSample c = dab;
  c.position = mathlib::transform_point(m, dab.position);
  if (dab.previous_position) c.previous_position = mathlib::transform_point(m, *dab.previous_position);
  if (dab.direction) c.direction = mathlib::normalize_or_zero(mathlib::transform_vector(m, *dab.direction));
  c.normal = mathlib::normalize_or_zero(mathlib::transform_vector(m, dab.normal));
  c.view_index = index;
  return c;
}

std::vector<DabSample> expand_dab_copies(const DabSample& dab, const model::MeshSurface& surface, std::size_t views) {
  const std::vector<Mat4> instances = model::surface::mirror_transforms(surface.symmetry);
  const std::size_t count = std::min(instances.size(), views);
  std::vector<DabSample> copies;
  copies.reserve(count);
  for (std::size_t i = 0; i < count; ++i) copies.push_back(mirror_dab(dab, instances[i], static_cast<std::uint32_t>(i)));
  return copies;
}

}  // namespace core::state::tool
