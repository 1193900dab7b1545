#pragma once

#include <memory>
#include <string_view>

#include "core/state/history/history_recorder.hpp"
#include "core/state/tool/tool_context.hpp"
#include "core/state/tool/tool_state.hpp"
#include "toolkit/core/input_event.hpp"

// The tool controller: every pointer sample of a tool interaction that the
// camera, the gizmo and surface picking declined reaches the active tool
// here. It opens the tool's undo step when the tool needs it (at press for
// the tools that paint or select continuously, at release for those that
// apply their effect at once), keeps the recorder of an unfinished gesture
// in the tool state and hands the finished recorder back to the caller,
// which pushes it on the history and ends the interaction. Main thread.
namespace core::state::tool {

/// A pointer sample of a viewport panel: position in the panel's pixels (y
/// down), the pen fields the brush reads, the phase byte.
using ToolPointerSample = toolkit::core::PointerInput;

/// What a step gives back: the gesture goes on, or it is over with the
/// undo step (if any) for the caller to push.
struct ToolStepResult {
  bool finished = false;
  std::unique_ptr<history::HistoryRecorder> recorder;

  static ToolStepResult go_on() { return {}; }
  static ToolStepResult finish(std::unique_ptr<history::HistoryRecorder> recorder = nullptr) {
    return {true, std::move(recorder)};
  }
};

/// The tools' work that lives outside the controller: the brush strokes,
/// the preview tools' previews and commits, selection and the symmetry
/// origin. The controller calls it in gesture order with the recorder in
/// place. The preview defaults run the gradient, filter, shape clip, stamp
/// and decal (`commit_tools.hpp`); a preview tool's release without its
/// press commits nothing and gives no step. The other defaults do nothing.
/// Main thread.
class ToolSteps {
 public:
  virtual ~ToolSteps() = default;
  /// The whole gesture of the paint brush and the eraser. The default
  /// drives the tool's stroke: a press opens "history.tool.paint_brush"
  /// and starts the stroke (a stroke still running from a press without
  /// release is finished first and its step pushed on the context's
  /// history), every press, drag and release sample is painted, the
  /// release finishes the stroke (joining its worker) and hands its
  /// recording back. A stroke that saved no tile (it painted nothing) gives
  /// no step, in either case.
  virtual ToolStepResult paint_brush_step(PaintBrushTool& tool, const ToolContext& context,
                                          const ToolPointerSample& sample);
  /// One sample of the smooth or smudge brush, painting into canvases whose
  /// tiles it records into the tool's recorder.
  virtual void smooth_brush_step(SmoothBrushTool& tool, const ToolContext& context, const ToolPointerSample& sample);
  virtual void smudge_brush_step(SmudgeBrushTool& tool, const ToolContext& context, const ToolPointerSample& sample);
  /// The preview tools (gradient, shape clip, filter, stamp, decal): a
  /// press begins the preview, each handled drag updates it (the views'
  /// preview canvases were put back first), the release commits into a
  /// recorder around `entry` and returns it when the commit changed a
  /// texel (else none: no step).
  virtual void begin_preview(Tool& tool, const ToolContext& context, const ToolPointerSample& sample);
  virtual void update_preview(Tool& tool, const ToolContext& context, const ToolPointerSample& sample);
  virtual std::unique_ptr<history::HistoryRecorder> commit(Tool& tool, const ToolContext& context,
                                                           const ToolPointerSample& sample, history::HistoryEntry entry);
  /// Triangle selection, every phase; the symmetry origin, every phase;
  /// partial visibility at release.
  virtual ToolStepResult triangle_selection_step(TriangleSelectionTool& tool, const ToolContext& context,
                                                 const ToolPointerSample& sample);
  virtual ToolStepResult symmetry_step(SymmetryTool& tool, const ToolContext& context, const ToolPointerSample& sample);
  virtual ToolStepResult partial_visibility_release(PartialVisibilityTool& tool, const ToolContext& context,
                                                    const ToolPointerSample& sample);
};

/// The undo label of a tool's history key: its text in the current
/// language, or the key itself.
std::string tool_step_label(std::string_view key);

/// Drives `tool` with one sample. A hover changes nothing. A press of a
/// stroke tool (smooth, smudge, pixel pencil, fill) whose previous stroke
/// never saw its release first ends that stroke: its undo step is pushed on
/// the context's history (the paint it holds stays undoable), then a new
/// step opens. Whatever the tool, the viewport's views take the targets'
/// domains as the ones its preview paints (`mark_painted_domains`): the
/// display shows every other domain as the layer holds it. Main thread,
/// with the tool state held exclusively.
ToolStepResult dispatch_tool_step(Tool& tool, const ToolContext& context, const ToolPointerSample& sample,
                                  ToolSteps& steps);

}  // namespace core::state::tool
