#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/state/tool/stroke.hpp"

namespace core::state::tool {

/// One domain a tool paints: the active layer's canvas of that domain (its
/// storage holds a canvas and the domain's editing is on) and the domain
/// index (0 the mask domain, k custom domain k - 1), which also picks the
/// domain's preview canvas in a tool view; the same record a paint stroke
/// paints. The canvas is borrowed for the tool step.
using ToolTarget = StrokeTarget;

/// The domain indices of `targets`, in order.
std::vector<std::uint64_t> target_domains(std::span<const ToolTarget> targets);

}  // namespace core::state::tool
