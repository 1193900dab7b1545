/*
 * Turns each pointer sample into one phase of the active tool's gesture. `dispatch_tool_step`
 * marks the painted domains on the views, then picks a phase function by the tool's variant
 * position; that function calls the overridable `ToolSteps` or a free step function. Between
 * samples the gesture lives in the tool state: a recorder for the painting tools, saved canvases
 * and a `pressed` flag for the preview tools, a worker for the paint brush. The phase functions
 * count on press, drags and release in that order, and the paint brush, preview and
 * recorder-holding tools also cope with a gesture whose press or release went missing.
 */
#include "core/state/tool/tool_controller.hpp"

#include <algorithm>
#include <type_traits>

#include "core/i18n/translation.hpp"
#include "core/model/domain.hpp"
#include "core/model/layer/layer.hpp"
#include "core/model/mesh_surface.hpp"
#include "core/state/history/history.hpp"
#include "core/state/tool/commit_tools.hpp"
#include "core/state/tool/selection.hpp"
#include "core/state/tool/symmetry.hpp"
#include "core/state/tool/smooth_brush.hpp"
#include "core/state/tool/smudge_brush.hpp"
#include "core/state/tool/stroke.hpp"
#include "mathlib/camera/camera.hpp"
#include "core/state/tool/surface_view.hpp"
#include "core/state/tool/target_filter.hpp"
#include "core/state/tool/tool_target.hpp"

namespace core::state::tool {
namespace {

using history::CanvasRecorder;
using history::HistoryEntry;
using history::HistoryRecorder;

// ---------------------------------------------------------------------------
// Undo steps

// Opens a stroke's undo step in `slot`. A recorder still there belongs to
// a stroke whose release never came: its paint is in the canvases, so its
// step is kept on the history before the new one opens.
void open_stroke_step(std::unique_ptr<CanvasRecorder>& slot, std::string_view key, const ToolContext& context) {
  // The push must come before the assignment below, which would destroy a recorder still in the
  // slot and its undo step with it.
  if (slot && context.history) context.history->push(std::move(slot));
  slot = std::make_unique<CanvasRecorder>(HistoryEntry::make(tool_step_label(key)));
}

// A brush stroke's step when it saved a tile, else none: a stroke that
// saved no tile changed no canvas (a click on the background, or one that
// only closes a panel), and its step would be an undo that visibly does
// nothing and that empties the redo list.
std::unique_ptr<HistoryRecorder> painted_step(std::unique_ptr<CanvasRecorder> recording) {
  // A null recording passes through unchanged, so callers can hand over the result of `finish()`
  // without testing it first.
  if (recording && recording->recorded_tiles() == 0) recording.reset();
  return recording;
}

// Ends a gesture with its recorder. Moving it out empties the slot, so the next press does not
// take the finished stroke for one cut short and push it a second time.
ToolStepResult hand_back(std::unique_ptr<CanvasRecorder>& slot) {
  std::unique_ptr<HistoryRecorder> recorder = std::move(slot);
  return ToolStepResult::finish(std::move(recorder));
}

// Called at press only, so the drags that follow work with what lay under the first sample and not
// under the current one. Without a paint surface there is nothing to look up and `influence` stays
// as it was.
void capture_initial(SurfaceInfluenceProvider& influence, const ToolContext& context, const ToolPointerSample& s) {
  if (!context.paint_surface) return;
  capture_initial_targets(influence, context.query.views, SurfaceView::of(*context.paint_surface), {s.x, s.y});
}

// The sampler's reference colour: the primary colour of the first target
// naming a domain, else of the first edited domain whose layer storage is a
// canvas, else of the first colour or albedo domain; none without any.
std::optional<Color> reference_color(const ToolContext& context) {
  if (!context.domains) return std::nullopt;
  const model::DomainContainer& domains = *context.domains;
  const model::Domain* chosen = nullptr;
  // A target whose index names no domain sets `chosen` back to null and the search goes on, so
  // after the loop it is either the first match or null.
  for (const ToolTarget& target : context.targets)
    if ((chosen = domains.domain(static_cast<std::size_t>(target.domain)))) break;
  // Reached when no target named a domain. Storage index and domain index are the same number
  // here, as in `collect_tool_targets`.
  if (!chosen && context.layer) {
    const auto& storages = context.layer->domain_storages;
    for (std::size_t i = 0; i < storages.size() && !chosen; ++i) {
      const model::Domain* d = domains.domain(i);
      if (d && storages[i].canvas() && d->edit_enabled) chosen = d;
    }
  }
  // The last resort ignores the layer and the edit switch and goes by usage alone. `!chosen` in
  // the condition skips the loop when an earlier rule has already decided.
  for (std::size_t i = 0; i < domains.count() && !chosen; ++i) {
    const model::Domain* d = domains.domain(i);
    if (d->usage == model::DomainUsage::Color || d->usage == model::DomainUsage::Albedo) chosen = d;
  }
  if (!chosen) return std::nullopt;
  // The borrow lives until the end of this expression; the colour is copied into the returned
  // optional before it is released.
  return chosen->paint_color.borrow()->primary->rgba;
}

// ---------------------------------------------------------------------------
// Per-tool phases

template <class Brush, class Step>
ToolStepResult stroke_brush(Brush& tool, std::string_view key, const ToolContext& context,
                            const ToolPointerSample& sample, PointerPhase phase, Step step) {
  // The gesture shared by the smooth and smudge brushes. `step` paints the current sample and is
  // run for press, drag and release but not for hover; all else, from opening the recorder to
  // handing it back, is the same for both.
  switch (phase) {
    case PointerPhase::Press:
      // The recorder has to be in place before `step()`, which records the tiles it paints into
      // it.
      open_stroke_step(tool.recorder, key, context);
      capture_initial(tool.influence, context, sample);
      step();
      return ToolStepResult::go_on();
    case PointerPhase::Drag:
      step();
      return ToolStepResult::go_on();
    case PointerPhase::Hover:
      return ToolStepResult::go_on();
    case PointerPhase::Release:
      // The release position is painted too, and before the recorder leaves the tool, so its tiles
      // belong to the same undo step.
      step();
      return hand_back(tool.recorder);
  }
  return ToolStepResult::go_on();
}

// Runs the pencil stroke: the undo step opens at press, each press, drag and release sample is
// painted once per symmetry copy, and the recorder goes back at release.
ToolStepResult pixel_pencil(PixelPencilTool& tool, const ToolContext& context, const ToolPointerSample& s,
                            PointerPhase phase) {
  // The copy index runs from 0 to copies - 1: with two mirror axes on, one sample makes four
  // calls, 0 to 3. The count is read again for each sample.
  auto every_copy = [&] {
    const std::size_t copies = symmetry_copy_count(context);
    for (std::size_t i = 0; i < copies; ++i)
      pixel_pencil_step(tool, context, s.x, s.y, static_cast<std::uint32_t>(i));
  };
  switch (phase) {
    case PointerPhase::Press:
      open_stroke_step(tool.recorder, "history.tool.pixel_pencil", context);
      // Cleared here as well as at release, because a stroke cut short never reached its release
      // and would leave its texels to this one.
      tool.last_texel.clear();
      every_copy();
      return ToolStepResult::go_on();
    case PointerPhase::Drag:
      every_copy();
      return ToolStepResult::go_on();
    case PointerPhase::Hover:
      return ToolStepResult::go_on();
    case PointerPhase::Release:
      every_copy();
      // Cleared only after the last sample is painted, since `every_copy` still works with the
      // tool's state.
      tool.last_texel.clear();
      return hand_back(tool.recorder);
  }
  return ToolStepResult::go_on();
}

// Runs the fill stroke. `tool.filled` is kept across the drags and emptied at both ends, so what
// it holds belongs to one stroke; the clear at press covers a stroke whose release never came.
ToolStepResult fill(FillTool& tool, const ToolContext& context, const ToolPointerSample& s, PointerPhase phase) {
  switch (phase) {
    case PointerPhase::Press:
      tool.filled.clear();
      open_stroke_step(tool.recorder, "history.tool.fill", context);
      fill_step(tool, context, s.x, s.y);
      return ToolStepResult::go_on();
    case PointerPhase::Drag:
      fill_step(tool, context, s.x, s.y);
      return ToolStepResult::go_on();
    case PointerPhase::Hover:
      return ToolStepResult::go_on();
    case PointerPhase::Release:
      fill_step(tool, context, s.x, s.y);
      tool.filled.clear();
      return hand_back(tool.recorder);
  }
  return ToolStepResult::go_on();
}

// Samples at press, at each drag and at release. It opens no recorder, so the release ends the
// gesture without an undo step.
ToolStepResult sampler(SamplerTool& tool, const ToolContext& context, const ToolPointerSample& s, PointerPhase phase) {
  switch (phase) {
    case PointerPhase::Press:
      // Taken once per gesture, so all its samples work with the same reference even if the
      // domain's paint colour changes meanwhile.
      tool.reference_color = reference_color(context);
      sampler_step(tool, context, s.x, s.y);
      return ToolStepResult::go_on();
    case PointerPhase::Drag:
      sampler_step(tool, context, s.x, s.y);
      return ToolStepResult::go_on();
    case PointerPhase::Hover:
      return ToolStepResult::go_on();
    case PointerPhase::Release:
      sampler_step(tool, context, s.x, s.y);
      return ToolStepResult::finish();
  }
  return ToolStepResult::go_on();
}

// The gradient, shape clip, filter, stamp and decal: a throttled preview
// from press to release, the undo step opened and committed at release.
template <class Preview>
ToolStepResult preview_tool(Preview& state, std::string_view key, Tool& tool, const ToolContext& context,
                            const ToolPointerSample& s, PointerPhase phase, ToolSteps& steps) {
  // The throttle sees the sample before any phase does. A declined sample touches neither the
  // preview nor `pressed`, and the gesture simply goes on.
  if (!state.throttle.accept(phase, {s.x, s.y}, std::chrono::steady_clock::now())) return ToolStepResult::go_on();
  switch (phase) {
    case PointerPhase::Press:
      state.pressed = true;
      // The canvases must be saved before `begin_preview` paints on them: this copy is what each
      // later drag starts from.
      save_preview_canvases(state.saved_previews, context.query);
      capture_initial(state.influence, context, s);
      steps.begin_preview(tool, context, s);
      return ToolStepResult::go_on();
    case PointerPhase::Drag:
      // Without a press there are no canvases saved for this gesture, and restoring would bring
      // back those of an earlier one.
      if (!state.pressed) return ToolStepResult::go_on();
      // Putting the canvases back first makes each update replace the last preview; without it, a
      // gradient dragged through ten positions would show ten gradients on top of each other.
      restore_preview_canvases(state.saved_previews, context.query);
      steps.update_preview(tool, context, s);
      return ToolStepResult::go_on();
    case PointerPhase::Hover:
      return ToolStepResult::go_on();
    case PointerPhase::Release:
      // A release whose press went elsewhere has nothing to commit: an
      // empty step pushed on the history would only clear its redo list.
      if (!state.pressed) return ToolStepResult::finish();
      // Reset before the commit, so a second release without a new press finds nothing to commit.
      state.pressed = false;
      return ToolStepResult::finish(steps.commit(tool, context, s, HistoryEntry::make(tool_step_label(key))));
  }
  return ToolStepResult::go_on();
}

}  // namespace

// ---------------------------------------------------------------------------
// Defaults of the tool steps

ToolStepResult ToolSteps::paint_brush_step(PaintBrushTool& tool, const ToolContext& context,
                                           const ToolPointerSample& sample) {
  const PointerPhase phase = pointer_phase(sample.phase);
  // Hover leaves before the dirty cell is borrowed and the stroke context filled, as it uses
  // neither.
  if (phase == PointerPhase::Hover) return ToolStepResult::go_on();
  PaintBrushStroke& stroke = tool.stroke;
  // The stroke reads and writes the viewport's dirty rectangles during the
  // call; the cell stays borrowed until it returns.
  std::optional<support::BorrowCell<std::optional<model::DirtyRegion>>::RefMut> dirty;
  // The guard sits in an optional because the query may have no cell; it is released when this
  // function returns, on whichever path.
  if (context.query.dirty) dirty.emplace(context.query.dirty->borrow_mut());
  StrokeContext s;
  s.targets = context.targets;
  s.paint_context = context.paint;
  s.views = context.query.views;
  s.viewport_size = context.query.size;
  if (context.camera) s.camera = *context.camera;
  // Three layers are unwrapped: the optional guard, the guard itself and the optional region in
  // the cell. The stroke gets a pointer to the region, or null when the cell is absent or empty.
  s.dirty = dirty && (*dirty)->has_value() ? &***dirty : nullptr;
  s.redraw = context.query.preview_changed;
  s.surface = context.paint_surface;
  s.domains = context.domains;
  s.texture_set = context.texture_set;
  s.texture_set_index = context.texture_set_index;
  s.layer_index = context.layer_index;
  s.texture_resolution = context.layer_resolution;
  s.notifications = context.notifications;

  switch (phase) {
    case PointerPhase::Press: {
      // A stroke whose release never came has painted: keep its step.
      if (stroke.worker || stroke.recording) {
        // This has to happen before `start` below, which takes a new recording for the same stroke
        // object. Either a worker or a recording is enough to show that the old stroke was not
        // finished.
        std::unique_ptr<HistoryRecorder> cut = painted_step(stroke.finish());
        if (cut && context.history) context.history->push(std::move(cut));
      }
      // A stroke needs all three. The check comes after the old stroke was closed, so its paint
      // keeps its undo step even when no new one can start.
      if (!s.surface || !s.domains || !s.texture_set) return ToolStepResult::go_on();
      auto recording = std::make_unique<CanvasRecorder>(HistoryEntry::make(tool_step_label("history.tool.paint_brush")));
      // The press sample is painted only when the stroke did start.
      if (stroke.start(s, std::move(recording), {sample.x, sample.y})) stroke.step(s, sample);
      return ToolStepResult::go_on();
    }
    case PointerPhase::Drag:
      // The worker stands for a running stroke; a drag after a press that started none paints
      // nothing.
      if (stroke.worker) stroke.step(s, sample);
      return ToolStepResult::go_on();
    case PointerPhase::Release: {
      // The last sample goes in before `finish()` closes the stroke and gives up its recording.
      if (stroke.worker) stroke.step(s, sample);
      // The gesture ends here even if no stroke was running; `painted_step` then turns a missing
      // or empty recording into no undo step.
      return ToolStepResult::finish(painted_step(stroke.finish()));
    }
    // Hover has already returned above; the case is here so that the switch names every phase.
    case PointerPhase::Hover:
      break;
  }
  return ToolStepResult::go_on();
}
void ToolSteps::smooth_brush_step(SmoothBrushTool& tool, const ToolContext& context,
                                  const ToolPointerSample& sample) {
  // The `tool::` prefix selects the free function of the namespace. Without it the name would find
  // this member first and call itself. The parameter called `tool` does not get in the way, as a
  // name before `::` is never looked up as a variable.
  tool::smooth_brush_step(tool, context, sample);
}
void ToolSteps::smudge_brush_step(SmudgeBrushTool& tool, const ToolContext& context,
                                  const ToolPointerSample& sample) {
  tool::smudge_brush_step(tool, context, sample);
}
void ToolSteps::begin_preview(Tool& tool, const ToolContext& context, const ToolPointerSample& sample) {
  begin_tool_preview(tool, context, sample);
}
void ToolSteps::update_preview(Tool& tool, const ToolContext& context, const ToolPointerSample& sample) {
  update_tool_preview(tool, context, sample);
}
std::unique_ptr<HistoryRecorder> ToolSteps::commit(Tool& tool, const ToolContext& context,
                                                   const ToolPointerSample& sample, HistoryEntry entry) {
  return commit_tool(tool, context, sample, std::move(entry));
}
// Press and drag fall through to `go_on`; only the release ends the gesture, with whatever
// recorder the selection returns.
ToolStepResult ToolSteps::triangle_selection_step(TriangleSelectionTool& tool, const ToolContext& context,
                                                  const ToolPointerSample& sample) {
  const mathlib::Vec2 pointer{sample.x, sample.y};
  switch (pointer_phase(sample.phase)) {
    case PointerPhase::Press: triangle_selection_press(tool, context, pointer); break;
    case PointerPhase::Drag: triangle_selection_drag(tool, context, pointer); break;
    case PointerPhase::Hover: break;
    case PointerPhase::Release:
      return ToolStepResult::finish(triangle_selection_release(tool, context, pointer));
  }
  return ToolStepResult::go_on();
}
ToolStepResult ToolSteps::symmetry_step(SymmetryTool& tool, const ToolContext& context,
                                        const ToolPointerSample& sample) {
  const mathlib::Vec2 pointer{sample.x, sample.y};
  switch (pointer_phase(sample.phase)) {
    case PointerPhase::Press: symmetry_press(tool, context, pointer); break;
    case PointerPhase::Drag: symmetry_drag(tool, context, pointer); break;
    case PointerPhase::Hover: break;
    // The release passes no pointer on, so the last position the symmetry origin receives is that
    // of the latest press or drag.
    case PointerPhase::Release: return ToolStepResult::finish(symmetry_release(tool));
  }
  return ToolStepResult::go_on();
}
ToolStepResult ToolSteps::partial_visibility_release(PartialVisibilityTool& tool, const ToolContext& context,
                                                     const ToolPointerSample& sample) {
  return ToolStepResult::finish(tool::partial_visibility_release(tool, context, {sample.x, sample.y}));
}

// ---------------------------------------------------------------------------
// Dispatch

std::string tool_step_label(std::string_view key) { return core::i18n::translate_key(key); }

// Routes one sample to its tool. The views are marked before the switch, so a preview begun by
// this same sample already finds the right domains on them.
ToolStepResult dispatch_tool_step(Tool& tool, const ToolContext& context, const ToolPointerSample& sample,
                                  ToolSteps& steps) {
  const PointerPhase phase = pointer_phase(sample.phase);
  // A preview paints its targets' domains, and only those.
  const std::vector<std::uint64_t> painted = target_domains(context.targets);
  for (ToolBlitSlot& view : context.query.views) mark_painted_domains(view, painted);
  // The numbers are positions in the `Tool` variant, so reordering its alternatives means
  // reordering these cases. Positions are used rather than types because alternatives 0 and 1 both
  // go to the paint brush step.
  switch (tool.index()) {
    case 0: return steps.paint_brush_step(std::get<0>(tool), context, sample);
    case 1: return steps.paint_brush_step(std::get<1>(tool), context, sample);
    case 2: {
      auto& t = std::get<2>(tool);
      return stroke_brush(t, "history.tool.smooth_brush", context, sample, phase,
                          [&] { steps.smooth_brush_step(t, context, sample); });
    }
    // The preview tools are passed twice: as the concrete alternative, whose throttle and saved
    // canvases are used, and as the whole variant, which `ToolSteps` takes.
    case 3: return preview_tool(std::get<3>(tool), "history.tool.gradient", tool, context, sample, phase, steps);
    case 4: return preview_tool(std::get<4>(tool), "history.tool.shape_clip", tool, context, sample, phase, steps);
    case 5: return pixel_pencil(std::get<5>(tool), context, sample, phase);
    case 6: return sampler(std::get<6>(tool), context, sample, phase);
    case 7: return preview_tool(std::get<7>(tool), "history.tool.filter", tool, context, sample, phase, steps);
    case 8: return preview_tool(std::get<8>(tool), "history.tool.anchor", tool, context, sample, phase, steps);
    case 9: return preview_tool(std::get<9>(tool), "history.tool.anchor", tool, context, sample, phase, steps);
    case 10: return steps.triangle_selection_step(std::get<10>(tool), context, sample);
    case 11: return steps.symmetry_step(std::get<11>(tool), context, sample);
    // Press, drag and hover do nothing for this tool; its whole effect happens at release.
    case 12:
      return phase == PointerPhase::Release ? steps.partial_visibility_release(std::get<12>(tool), context, sample)
                                            : ToolStepResult::go_on();
    case 13: return fill(std::get<13>(tool), context, sample, phase);
    case 14: {
      auto& t = std::get<14>(tool);
      return stroke_brush(t, "history.tool.smudge_brush", context, sample, phase,
                          [&] { steps.smudge_brush_step(t, context, sample); });
    }
  }
  // Reached when the index matches no case, as for a variant left without a value: the sample is
  // ignored and the gesture stays open.
  return ToolStepResult::go_on();
}

}  // namespace core::state::tool
