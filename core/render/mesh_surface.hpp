#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "core/model/mesh_surface.hpp"
#include "core/model/texture_set.hpp"
#include "gfx/binding.hpp"
#include "gfx/resources.hpp"
#include "gpu/buffer.hpp"
#include "mathlib/vec.hpp"

namespace gfx {
class Device;
class Queue;
}  // namespace gfx

// A surface's GPU buffers and bind groups, the contract with the surface
// shaders: a non-indexed vertex buffer of three vertices per triangle, one
// display-state word per triangle, an 80-byte overlay uniform, the wire and
// UV wire index lists and the UV padding outline.
//
// Sections: layouts; packing (pure); the GPU record and its preparation.
namespace core::render {

// ---------------------------------------------------------------------------
// Layouts

/// One vertex (`StorageVertex` to the shaders): 52 bytes, tightly packed.
/// Vertex 3t + k is corner k of triangle t. Read as vertex input: stride 52,
/// location 0 position (offset 0), 1 flags (12), 2 normal (16), 3 tangent
/// (28), 4 uv (44); the wireframe shaders read the same buffer as storage.
struct StorageVertex {
  float position[3];
  /// Always 0.
  std::uint32_t flags;
  float normal[3];
  float tangent[4];
  float uv[2];
};
static_assert(sizeof(StorageVertex) == 52);

/// The overlay uniform (`OverlayData`), 80 bytes in uniform-buffer layout.
struct OverlayData {
  /// World to symmetry-local space, column-major.
  float symm_transform[16];
  /// Premultiplied RGBA8 laid over the shaded colour, red lowest.
  std::uint32_t color_modulate;
  /// Byte 0: the hovered symmetry axis (0 X, 1 Y, 2 Z, 4 none); bytes 1 to 3:
  /// 1 when mirroring along X, Y, Z is on.
  std::uint32_t hovered_axis;
  /// Height / width applied to UV drawing.
  float uv_aspect_ratio;
  std::uint32_t padding;
};
static_assert(sizeof(OverlayData) == 80);

/// Triangle display states as the shaders read them.
enum class TriangleDisplayState : std::uint32_t {
  /// Visible and selected: tinted by the active-selection overlay.
  Selected = 0,
  /// Visible, not selected: striped by the selection overlay.
  Unselected = 1,
  /// Hidden; its vertices are zero.
  Hidden = 2,
};

/// Bind group layouts the surface pipelines share (buffer bindings, no
/// dynamic offsets): surface data (0: read-only storage, vertex stage; 1:
/// uniform, vertex and fragment), wire (0 and 1: read-only storage, vertex),
/// padding (0: read-only storage, vertex).
gfx::BindGroupLayoutDescriptor surface_data_bind_group_layout_descriptor();
gfx::BindGroupLayoutDescriptor wire_bind_group_layout_descriptor();
gfx::BindGroupLayoutDescriptor padding_bind_group_layout_descriptor();

// ---------------------------------------------------------------------------
// Packing (pure; any thread)

/// The vertices of `mesh`, three per triangle: position by index, per-corner
/// normal, UV and tangent (`render_tangents` entry 3t + k while it holds more
/// than 3t + 2 entries, else (1, 0, 0, 1) for the whole triangle). A hidden
/// triangle (visibility byte 0) is three zero vertices. The mesh and states
/// must pass `check_surface_mesh`. Runs on oneTBB's pool.
std::vector<StorageVertex> pack_surface_vertices(const model::TriangleMesh& mesh,
                                                 std::span<const model::TriangleState> states,
                                                 std::span<const mathlib::Vec4> render_tangents);

/// One display state per entry of `states`.
std::vector<std::uint32_t> triangle_display_states(std::span<const model::TriangleState> states);

/// The inverse of the symmetry frame; the identity when the frame has no
/// finite inverse (a singular or non-finite matrix).
mathlib::Mat4 symmetry_transform(const mathlib::Mat4& local_space);

/// The flash colour at `strength`: each channel of `highlight_color` scaled
/// by strength / 0.6 and requantised (0.6 gives the colour itself); 0 for a
/// strength of 0 or less.
std::uint32_t flash_color_modulate(std::uint32_t highlight_color, float strength);

/// The UV aspect of the surface's texture set: 1 for `Square`, none, or a
/// set past the list (or of zero reference width); else reference height /
/// width.
float surface_uv_aspect_ratio(const model::MeshSurface& surface, std::span<const model::TextureSet> texture_sets);

/// The overlay right after a build: the symmetry transform, colour 0, axis
/// byte 4 with the mirror axes, aspect 1.
OverlayData initial_overlay(const model::MeshSurface& surface);

/// The overlay of a frame: symmetry, flash, hovered axis and aspect as they
/// are now. The surface must have its runtime state.
OverlayData current_overlay(const model::MeshSurface& surface, std::span<const model::TextureSet> texture_sets);

// ---------------------------------------------------------------------------
// The GPU record and its preparation

/// The surface's GPU resources, held in its GPU slot.
struct SurfaceGpuResources {
  gpu::GpuBuffer vertex_buffer;          // "MeshSurface_VertexBuffer"
  gpu::GpuBuffer triangle_state_buffer;  // "MeshSurface_TriangleStateBuffer"
  gfx::Buffer overlay_buffer;            // "MeshSurface_OverlayBuffer"
  gfx::BindGroup surface_data_bind_group;
  /// Corner count / 3.
  std::uint64_t triangle_count = 0;
  gpu::GpuBuffer wire_index_buffer;  // "MeshSurface_WireIndices"
  gfx::BindGroup wire_bind_group;
  std::uint64_t wire_segment_count = 0;
  gpu::GpuBuffer uv_wire_index_buffer;  // "MeshSurface_UvWireIndices"
  gfx::BindGroup uv_wire_bind_group;
  std::uint64_t uv_wire_segment_count = 0;
  gpu::GpuBuffer padding_uv_buffer;  // "MeshSurface_UvPaddingUvs"
  gfx::BindGroup padding_bind_group;
  std::uint64_t padding_segment_count = 0;
};

/// Why a surface gets no GPU buffers: a buffer would exceed the device's
/// maximum buffer size ("GPU buffer ... needs ..."), the device refused one,
/// or the surface's mesh is damaged.
struct SurfaceGpuError {
  std::string message;
};

/// Builds the surface's GPU resources when its slot is empty and then, with
/// a `queue`, rewrites the overlay uniform from the surface's current
/// symmetry, flash and texture set. A surface not built yet (no runtime
/// state) is left alone. The whole call holds the slot's write lock; a slot
/// whose holder failed is left as it is.
///
/// Errors: the build's (`SurfaceGpuError`); the slot then stays empty and is
/// not tried again until it is emptied (`invalidate_gpu`), so the error is
/// reported once. Main thread.
std::expected<void, SurfaceGpuError> prepare_gpu_buffers(model::MeshSurface& surface, const gfx::Device& device,
                                                         const gfx::Queue* queue,
                                                         std::span<const model::TextureSet> texture_sets);

}  // namespace core::render
