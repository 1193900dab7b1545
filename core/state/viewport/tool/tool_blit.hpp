#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <vector>

#include "core/model/layout.hpp"
#include "core/state/tool/tool_blit_slot.hpp"
#include "core/state/viewport/gpu/tool_blit.hpp"
#include "mathlib/camera/camera.hpp"
#include "mathlib/vec.hpp"
#include "support/borrow_cell.hpp"

namespace gfx {
class Device;
class Queue;
}  // namespace gfx

namespace core::model {
struct Model;
struct MeshSurface;
namespace layer {
struct CanvasLayer;
}
}  // namespace core::model

// The tool blit run: renders the target surface of a viewport on the GPU,
// once per symmetry instance, reads the pick records back into the
// viewport's tool blit slots and samples the active layer into their screen
// canvases. Run by the display blit when a viewport's picture needs a
// refresh and by the interaction operation when a screen-space tool starts.
// Main thread, synchronous: it waits for the GPU.
namespace core::state::viewport {

/// What the tool blit keeps in a viewport.
struct ViewportToolBlit {
  /// One per symmetry instance of the target surface.
  std::vector<tool::ToolBlitSlot> tool_blit_slots;
  /// While set, the display blit takes the active layer's share of the
  /// picture from slot 0's canvases. Every run clears it.
  bool tool_preview = false;
  /// Made on the first run in the viewport; one borrower at a time.
  support::BorrowCell<std::optional<ToolBlitPipelines>> tool_blit_pipelines;
};

/// The shared GPU state held for writing: its device and queue, valid while
/// the lease holds the state's lock.
struct GpuLease {
  const gfx::Device* device = nullptr;
  const gfx::Queue* queue = nullptr;
  std::unique_lock<std::shared_mutex> lock;
};

/// The shared GPU state as the blits take it. The composition root adapts
/// the window's GPU cell; tests adapt a test device.
class GpuStateAccess {
 public:
  virtual ~GpuStateAccess() = default;
  /// The state's write lock taken without waiting, with the device and
  /// queue; none when the lock is held, broken, or no GPU context exists
  /// yet. Main thread.
  virtual std::optional<GpuLease> try_lock_for_writing() = 0;
};

/// How a run went.
enum class ToolBlitOutcome : std::uint8_t {
  /// No target: a reference board, no active surface, no texture set or no
  /// active layer (or an index past its list). Nothing changed.
  NoTarget,
  /// Every instance was rendered and read back (an empty viewport has
  /// nothing to render).
  Rendered,
  /// Some or all GPU work did not happen: the GPU state was busy or absent
  /// (nothing was rendered or sampled), the surface's GPU buffers were busy
  /// or absent, or a read-back failed. Pixels that were not read hold "no
  /// triangle" (or what the previous run read there).
  Skipped,
};

/// The viewport a run works on: its tool blit state, its render size in
/// pixels, its render camera and what its panel shows.
struct ToolBlitViewport {
  /// The viewport's tool blit slots, its preview switch and its pipelines.
  std::vector<tool::ToolBlitSlot>& tool_blit_slots;
  bool& tool_preview;
  support::BorrowCell<std::optional<ToolBlitPipelines>>& tool_blit_pipelines;
  mathlib::IVec2 render_size;
  const mathlib::camera::Camera& camera;
  model::ViewportSceneContent content = model::ViewportSceneContent::Scene3d;

  /// The viewport whose tool blit state is `blit`.
  static ToolBlitViewport of(ViewportToolBlit& blit, mathlib::IVec2 render_size, const mathlib::camera::Camera& camera,
                             model::ViewportSceneContent content) {
    return {blit.tool_blit_slots, blit.tool_preview, blit.tool_blit_pipelines, render_size, camera, content};
  }
};

struct ToolBlit {
  /// Renders the target of `viewport` (the active surface for a 3D panel,
  /// the UV plane for a UV panel) once per mirror transform of its
  /// symmetry into the viewport's slots (resized to their number), reads
  /// them back, and samples the active layer into each slot's canvases;
  /// clears `tool_preview`. Prints "[tool_blit] resolution: " W "x" H
  /// ", duration: " and the time per rendered instance on standard output,
  /// and one line on standard error per failed read-back. A second run
  /// while the pipeline cell is borrowed ends the program ("already
  /// borrowed"). Main thread.
  static ToolBlitOutcome run(const ToolBlitViewport& viewport, const model::Model& model, GpuStateAccess& gpu);

  /// What one instance pass needs besides its slot and transform.
  struct InstanceContext {
    mathlib::IVec2 render_size;
    const mathlib::camera::Camera& camera;
    const model::MeshSurface& surface;
    const model::layer::CanvasLayer& layer;
    /// The mask domain's format, then each custom domain's.
    std::span<const model::CanvasFormat> domain_formats;
    const gfx::Device& device;
    const gfx::Queue& queue;
    const ToolBlitPipelines& pipelines;
  };

  /// Runs the instance pass for each pair of slot and transform (as many as
  /// the shorter list has): sets the slot up and places its camera, renders
  /// and reads back, then samples the layer. Returns false when any pass
  /// was skipped or not fully read back.
  static bool render_instances(std::span<tool::ToolBlitSlot> slots, std::span<const mathlib::Mat4> transforms,
                               const InstanceContext& context);
};

/// Turns the read-back targets of one instance (row-major, one texel per
/// pixel) into pick records: target 0 holds the triangle's bits in red and
/// the snapped position, target 1 the weights of corners 0 and 1 and the
/// snapped UV. A pixel reads "no triangle" (every field 0) where red holds
/// 0xFFFFFFFF, where it names a triangle at or past `triangle_count`, and
/// everywhere when the read-back failed (`read_back` false). Pure.
void convert_pick_records(std::span<const mathlib::Vec4> target0, std::span<const mathlib::Vec4> target1,
                          bool read_back, std::uint64_t triangle_count, std::span<tool::ToolBlitPixel> out);

/// The view and projection of a symmetry instance `instance` of `camera`
/// for a `size` viewport: the camera's position, forward and up carried
/// through the instance, a right-handed look-to view, the reversed-depth
/// projection, flipped horizontally when the instance mirrors (negative
/// determinant) so that its pixels line up with the unmirrored view. Pure.
struct InstanceCamera {
  mathlib::Mat4 view;
  mathlib::Mat4 projection;
  mathlib::Vec3 eye;
};
InstanceCamera instance_camera(const mathlib::camera::Camera& camera, const mathlib::Mat4& instance,
                               mathlib::IVec2 size);

}  // namespace core::state::viewport
