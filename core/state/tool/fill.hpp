#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "application/tracked/tracked.hpp"
#include "core/state/history/canvas_recorder.hpp"
#include "core/state/tool/modules/influence.hpp"
#include "core/state/tool/modules/paint_kernel.hpp"
#include "core/state/tool/triangle_pick.hpp"

namespace core::model {
struct MeshSurface;
}

// The fill tool and the topology regions it shares with the selection and
// visibility tools: a press (and every drag) paints the whole region under
// the pointer (one triangle, its UV island or its connected part) in every
// symmetry copy with the paint kernel, at most once per stroke. Main
// thread; the painting runs as a triangle pass on the job pool.
namespace core::state::tool {

using application::tracked::Tracked;

struct ToolContext;

/// The fill tool's state: the stroke's undo step, then its options and the
/// triangles already filled in this stroke.
struct FillTool {
  /// Present between press and release.
  std::unique_ptr<history::CanvasRecorder> recorder;
  SurfacePaintKernel kernel;
  /// The tool's target filter and influence limits.
  SurfaceInfluenceProvider influence;
  /// "mesh_topology.element".
  Tracked<TopologyElement> element{TopologyElement::UvIsland};
  /// Source triangles filled in this stroke.
  TriangleSet filled;
};

/// Adds every member of `other` to `target`.
void union_with(TriangleSet& target, TriangleSet&& other);

/// The painted triangles of `surface` whose source triangle is in `set`, in
/// ascending order (members past the surface's source triangles are
/// ignored).
std::vector<std::uint32_t> paint_triangles_of(const model::MeshSurface& surface, const TriangleSet& set);

/// One fill step at viewport position (`x`, `y`): the region under the
/// pointer in every symmetry copy, less what this stroke filled already,
/// through the target filter, has its undo tiles recorded (failures
/// ignored), its display tiles marked for a `GpuForward` texture set (the
/// whole region), and is painted into every target by the paint kernel
/// weighted by the influence; the viewport is marked dirty every time.
/// Main thread; waits for the pass.
void fill_step(FillTool& tool, const ToolContext& context, float x, float y);

}  // namespace core::state::tool
