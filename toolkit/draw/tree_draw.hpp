#pragma once

#include <cstdint>
#include <optional>

#include "toolkit/core/node.hpp"
#include "toolkit/core/node_path.hpp"
#include "toolkit/draw/painter.hpp"

namespace toolkit::draw {

/// The box of a node as the painter sees it: absolute position and size.
NodeBox node_box(const core::Node& node);

/// The main pass over a layer's tree: walks from `root` with an explicit stack,
/// culling nodes outside the current clip, entering identity scopes for nodes with
/// ids, calling `draw` (active value 0), the paint callbacks (in a scope of id hash
/// + 1), pushing each node's clip for its children and calling
/// `draw_after_children` on the way out. Records each drawn node's clip count and
/// bitmask in its `recorded_clip`; keeps clip records and draw events in the
/// painter's buffer. `focus` marks the node whose address path equals it as the
/// painter's target. Main thread; fatal "Unbalanced clip stack" on a broken walk.
void paint_tree(Painter& painter, core::Node& root, const std::optional<core::NodePath>& focus);

/// Redraws the subtree at `path` of `root` into `buffer` above the main pass: the
/// target is drawn only when it paints, takes the pointer (`pointer_mode` not 0) and
/// is raised when active. Ancestors' clips are pushed for culling, the target starts
/// with the clip state it had in the main pass, `active` (1 hovered, 2 under an
/// active pointer) goes to the target's `draw` only. Afterwards the buffer's clip
/// data is cleared and its draw events stripped. An out-of-range path leaves the
/// buffer unchanged. Returns the buffer. Main thread.
ShapeBuffer draw_subtree_at(ShapeBuffer buffer, const core::ToolkitContext& toolkit,
                            const core::Node& root, const core::NodePath& path, int active,
                            const std::optional<core::NodePath>& focus,
                            const TextDrawer* text = nullptr);

}  // namespace toolkit::draw
