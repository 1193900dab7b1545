#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "application/tracked/tracked.hpp"
#include "core/state/history/canvas_recorder.hpp"
#include "core/state/tool/modules/influence.hpp"
#include "core/state/tool/modules/paint_kernel.hpp"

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

/// What a region is grown to from the picked triangle. Stable byte values;
/// values above 2 act as `Connected`.
enum class TopologyElement : std::uint8_t { SingleTriangle = 0, UvIsland = 1, Connected = 2 };

/// Source triangles of a surface.
using TriangleSet = std::unordered_set<std::uint32_t>;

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

/// The source triangles of `surface` in the region of `triangle`: itself
/// for `SingleTriangle` and for a triangle past the surface's topology;
/// every triangle of its UV island, or of its connected part, otherwise.
TriangleSet expand_topology_element(TopologyElement element, const model::MeshSurface& surface,
                                    std::uint32_t triangle);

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
