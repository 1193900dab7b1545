#pragma once

#include <cstdint>

#include "core/model/layer/canvas.hpp"
#include "core/state/tool/modules/stabilizer.hpp"

// The smudge brush drags paint along the stroke: every texel under a dab
// mixes, by the brush weight times the flow, with the colour the viewport
// showed at the texel's screen position shifted back along the brush's
// screen motion (read from the dab's view's preview canvases), so what is
// smeared is what the user sees. After each dab its pixels of the preview
// canvases are refreshed from the changed layer, so the next dab picks up
// the smudged result. Main thread; the texels run on the job pool.
namespace core::state::tool {

struct BrushJitter;
struct SmudgeBrushTool;
struct ToolContext;

/// The pick-up colour `c` (premultiplied) varied by the colour amounts of
/// `jitter` with random numbers of `seed`: hue shifted by (r - 0.5) x hue
/// (wrapping), saturation and value by (2 r - 1) x amount (clamped); alpha
/// capped at 1; transparent black for alpha 0 or below. Unchanged when the
/// jitter is off or all three amounts are 0.
model::layer::Color smudge_jitter_color(model::layer::Color c, const BrushJitter& jitter, std::uint32_t seed);

/// One pointer sample of the smudge brush: stabilised, placed under the
/// pointer in view 0 (radius and flow from the tip or the global values
/// through the pressure curves), spaced into dabs and mirrored per symmetry
/// copy; each dab with a previous position records its triangles' tiles
/// into the tool's recorder and smudges them by its screen motion, then
/// refreshes its view's preview canvases over its pixels and marks them
/// dirty. A dab without previous position is skipped with a line on
/// standard error. Main thread.
void smudge_brush_step(SmudgeBrushTool& tool, const ToolContext& context, const PointerSample& sample);

}  // namespace core::state::tool
