#pragma once

#include "core/state/viewport/tool/tool_blit.hpp"

namespace core::state::editor {

/// The GPU access the core state hands the editor with every action from
/// the interface: the shared GPU state that the tool blit locks. It answers
/// with no device until the window has prepared a frame (and in headless
/// runs), and the operations then skip their GPU work. Main thread.
struct GpuAccess {
  viewport::GpuStateAccess& gpu_state;
};

}  // namespace core::state::editor
