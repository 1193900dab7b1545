/*
 * Turns a surface's mesh and runtime lists into the GPU buffers and bind groups its shaders read,
 * and keeps the overlay uniform current. The way in is prepare_gpu_buffers: under the slot's lock,
 * and when the slot is empty, it has build_resources check the mesh, pack it with the pure
 * helpers, upload the lists and bind them, then stores the complete record. While that record
 * stays, further calls touch only the overlay, recomputed by current_overlay and written through
 * the queue. The slot's refused and poisoned flags carry a failure over to later calls.
 */
#include "core/render/mesh_surface.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/model/layer/canvas.hpp"
#include "core/model/surface/mesh_check.hpp"
#include "core/model/surface/runtime.hpp"
#include "gfx/device.hpp"
#include "gpu/write_buffer_padded.hpp"

namespace core::render {
namespace {

using mathlib::Mat4;
using mathlib::Vec4;
using model::MeshSurface;
using model::SurfaceRuntime;

// The strength at which flash_color_modulate leaves the highlight colour unscaled.
constexpr float kFlashStrength = 0.6f;
constexpr std::uint8_t kNoHoveredAxis = 4;

// Each byte is widened to 32 bits before its shift. Hovered 4 with only X mirroring on packs to
// 0x00000104.
std::uint32_t axis_bytes(const model::SymmetryConfig& symmetry, std::uint8_t hovered) {
  return std::uint32_t{hovered} | std::uint32_t{symmetry.axis[0]} << 8 | std::uint32_t{symmetry.axis[1]} << 16 |
         std::uint32_t{symmetry.axis[2]} << 24;
}

// Element (r, c) goes to index 4c + r, so row 1 of column 3 lands at 13, the column-major order
// the uniform expects.
void store_matrix(const Mat4& m, float (&out)[16]) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) out[c * 4 + r] = m.at(r, c);
}

gfx::BindGroupLayoutEntry buffer_entry(std::uint32_t binding, gfx::ShaderStages stages, gfx::BufferBindingType type) {
  return {binding, stages, gfx::BufferBindingLayout{type, false}};
}

// Everything a build makes; the slot takes it only when all of it exists.
std::expected<SurfaceGpuResources, SurfaceGpuError> build_resources(const MeshSurface& surface,
                                                                    const SurfaceRuntime& rt,
                                                                    const gfx::Device& device) {
  using gfx::BufferUsage;
  auto fail = [](std::string message) { return std::unexpected(SurfaceGpuError{std::move(message)}); };
  // Must come before any packing: pack_surface_vertices indexes positions, normals, UVs and states
  // without bounds checks and relies on this one.
  if (auto checked = model::surface::check_surface_mesh(surface); !checked) {
    return fail("surface '" + surface.name + "': " + std::string(checked.error().message()));
  }
  const model::TriangleMesh& mesh = surface.source_mesh;
  SurfaceGpuResources r;

  const std::vector<StorageVertex> vertices =
      pack_surface_vertices(mesh, surface.source_triangle_states, rt.render_tangents.span());
  // Storage usage is needed beside Vertex because both wire bind groups below bind this same
  // buffer.
  auto vertex_buffer = gpu::GpuBuffer::create_filled(device, "MeshSurface_VertexBuffer", vertices.size(),
                                                     sizeof(StorageVertex), std::as_bytes(std::span(vertices)),
                                                     BufferUsage::Vertex | BufferUsage::Storage);
  if (!vertex_buffer) return fail(vertex_buffer.error().message);
  r.vertex_buffer = std::move(*vertex_buffer);

  const std::vector<std::uint32_t> states = triangle_display_states(surface.source_triangle_states);
  auto state_buffer =
      gpu::GpuBuffer::from_u32_slice(device, states, BufferUsage::Storage, "MeshSurface_TriangleStateBuffer");
  if (!state_buffer) return fail(state_buffer.error().message);
  r.triangle_state_buffer = std::move(*state_buffer);

  // The build has no texture sets at hand, so the uniform starts from neutral values. CopyDst is
  // what lets prepare_gpu_buffers rewrite it later.
  const OverlayData overlay = initial_overlay(surface);
  auto overlay_buffer = device.create_buffer_init("MeshSurface_OverlayBuffer", std::as_bytes(std::span(&overlay, 1)),
                                                  BufferUsage::Uniform | BufferUsage::CopyDst);
  if (!overlay_buffer) return fail("GPU buffer MeshSurface_OverlayBuffer: " + overlay_buffer.error().message);
  r.overlay_buffer = std::move(*overlay_buffer);

  auto surface_layout = device.create_bind_group_layout(surface_data_bind_group_layout_descriptor());
  auto wire_layout = device.create_bind_group_layout(wire_bind_group_layout_descriptor());
  auto padding_layout = device.create_bind_group_layout(padding_bind_group_layout_descriptor());
  if (!surface_layout || !wire_layout || !padding_layout) return fail("surface bind group layouts refused");

  // Puts the group's label in front of the device's message, so that a refusal names the group
  // that failed.
  auto group = [&](const char* label, const gfx::BindGroupLayout& layout,
                   std::vector<gfx::BindGroupEntry> entries) -> std::expected<gfx::BindGroup, SurfaceGpuError> {
    auto made = device.create_bind_group({label, layout, std::move(entries)});
    if (!made) return fail(std::string(label) + ": " + made.error().message);
    return *made;
  };
  auto surface_group = group("MeshSurface_SurfaceDataBindGroup", *surface_layout,
                             {{0, gfx::BufferBinding{r.triangle_state_buffer.buffer}},
                              {1, gfx::BufferBinding{r.overlay_buffer}}});
  if (!surface_group) return std::unexpected(surface_group.error());
  r.surface_data_bind_group = *surface_group;

  // A wire list and its group over the vertex buffer (mesh and UV wires
  // share the layout).
  auto wire_list = [&](std::span<const std::uint32_t> list, const char* label, const char* group_label,
                       gpu::GpuBuffer& buffer, gfx::BindGroup& bind_group) -> std::expected<void, SurfaceGpuError> {
    // The buffer is moved into the record before the group is made, since the group binds it from
    // there. If the group then fails, the whole local record is dropped with it and the slot never
    // sees it.
    auto made = gpu::GpuBuffer::from_u32_slice(device, list, BufferUsage::Storage, label);
    if (!made) return fail(made.error().message);
    buffer = std::move(*made);
    auto bound = group(group_label, *wire_layout,
                       {{0, gfx::BufferBinding{r.vertex_buffer.buffer}}, {1, gfx::BufferBinding{buffer.buffer}}});
    if (!bound) return std::unexpected(bound.error());
    bind_group = *bound;
    return {};
  };
  if (auto made = wire_list(rt.wire_indices.span(), "MeshSurface_WireIndices", "MeshSurface_WireBindGroup",
                            r.wire_index_buffer, r.wire_bind_group);
      !made) {
    return std::unexpected(made.error());
  }
  if (auto made = wire_list(rt.uv_wire_indices.span(), "MeshSurface_UvWireIndices", "MeshSurface_UvWireBindGroup",
                            r.uv_wire_index_buffer, r.uv_wire_bind_group);
      !made) {
    return std::unexpected(made.error());
  }

  // The outline is a flat list of points, two to a segment: 8 points make 4 segments.
  const std::span<const mathlib::Vec2> outline = rt.visibility_query.padding_outline.span();
  auto padding = gpu::GpuBuffer::create_filled(device, "MeshSurface_UvPaddingUvs", outline.size(),
                                               sizeof(mathlib::Vec2), std::as_bytes(outline), BufferUsage::Storage);
  if (!padding) return fail(padding.error().message);
  r.padding_uv_buffer = std::move(*padding);
  auto padding_group =
      group("MeshSurface_UvPaddingBindGroup", *padding_layout, {{0, gfx::BufferBinding{r.padding_uv_buffer.buffer}}});
  if (!padding_group) return std::unexpected(padding_group.error());
  r.padding_bind_group = *padding_group;

  // Counts come from the source lists: three indices to a triangle, two to a wire segment, so 12
  // mesh indices give 4 triangles and 10 wire indices give 5 segments.
  r.triangle_count = mesh.indices.size() / 3;
  r.wire_segment_count = rt.wire_indices.size() / 2;
  r.uv_wire_segment_count = rt.uv_wire_indices.size() / 2;
  r.padding_segment_count = outline.size() / 2;
  return r;
}

}  // namespace

// The binding numbers must agree with the entries build_resources supplies: 0 the triangle states,
// 1 the overlay.
gfx::BindGroupLayoutDescriptor surface_data_bind_group_layout_descriptor() {
  using gfx::ShaderStage;
  return {"render::mesh_surface::surface_data_bind_group_layout",
          {buffer_entry(0, ShaderStage::Vertex, gfx::BufferBindingType::ReadOnlyStorage),
           buffer_entry(1, ShaderStage::Vertex | ShaderStage::Fragment, gfx::BufferBindingType::Uniform)}};
}

// Serves both the mesh wires and the UV wires: binding 0 is the shared vertex buffer, binding 1
// the index list that tells them apart.
gfx::BindGroupLayoutDescriptor wire_bind_group_layout_descriptor() {
  using gfx::ShaderStage;
  return {"render::mesh_surface::wire_bind_group_layout",
          {buffer_entry(0, ShaderStage::Vertex, gfx::BufferBindingType::ReadOnlyStorage),
           buffer_entry(1, ShaderStage::Vertex, gfx::BufferBindingType::ReadOnlyStorage)}};
}

gfx::BindGroupLayoutDescriptor padding_bind_group_layout_descriptor() {
  using gfx::ShaderStage;
  return {"render::mesh_surface::padding_bind_group_layout",
          {buffer_entry(0, ShaderStage::Vertex, gfx::BufferBindingType::ReadOnlyStorage)}};
}

std::vector<StorageVertex> pack_surface_vertices(const model::TriangleMesh& mesh,
                                                 std::span<const model::TriangleState> states,
                                                 std::span<const Vec4> render_tangents) {
  const std::size_t triangles = mesh.indices.size() / 3;
  std::vector<StorageVertex> out(3 * triangles);
  // Padding bytes too are zero, as the GPU buffer holds them; a surface
  // without triangles has no storage to clear (memset takes no null).
  if (!out.empty()) std::memset(out.data(), 0, out.size() * sizeof(StorageVertex));
  // Each triangle writes only its own three slots of a vector sized beforehand, so the tasks need
  // no lock. Ranges of 8192 triangles or fewer are not split, which keeps a small mesh in one
  // task.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, triangles, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t t = r.begin(); t != r.end(); ++t) {
      // Skipping relies on the memset above. Three equal positions span no area, so the triangle
      // keeps its place in the buffer, and the 3t + k numbering holds, without drawing any pixels.
      if (states[t].visible == 0) continue;
      // Decided per triangle so that its corners never mix real and default tangents. With 7
      // entries, triangles 0 and 1 (needing 3 and 6) use them and triangle 2 (needing 9) falls
      // back.
      const bool has_tangents = render_tangents.size() > 3 * t + 2;
      for (std::size_t k = 0; k < 3; ++k) {
        const std::size_t c = 3 * t + k;
        // Positions are shared and looked up through the index list, while normals and UVs are
        // stored per corner. Corners at one position can thus differ in normal or UV, which is why
        // the output is not indexed.
        const mathlib::Vec3 p = mesh.positions[mesh.indices[c]];
        const mathlib::Vec3 n = mesh.normals[c];
        const Vec4 tangent = has_tangents ? render_tangents[c] : Vec4{1, 0, 0, 1};
        const mathlib::Vec2 uv = mesh.uvs[c];
        out[c] = {{p.x, p.y, p.z}, 0, {n.x, n.y, n.z}, {tangent.x, tangent.y, tangent.z, tangent.w}, {uv.x, uv.y}};
      }
    }
  });
  return out;
}

std::vector<std::uint32_t> triangle_display_states(std::span<const model::TriangleState> states) {
  std::vector<std::uint32_t> words;
  words.reserve(states.size());
  for (const model::TriangleState& s : states) {
    // Visibility is tested first, so a hidden triangle that is still marked selected reports
    // Hidden.
    const TriangleDisplayState d = s.visible == 0    ? TriangleDisplayState::Hidden
                                   : s.selected != 0 ? TriangleDisplayState::Selected
                                                     : TriangleDisplayState::Unselected;
    words.push_back(static_cast<std::uint32_t>(d));
  }
  return words;
}

Mat4 symmetry_transform(const Mat4& local_space) {
  // A singular frame (say, a zero scale) has no inverse; its cofactors over
  // a zero determinant would put infinities and NaN into every shader that
  // mirrors through it.
  const float det = mathlib::determinant(local_space);
  if (!std::isfinite(det) || det == 0.0f) return Mat4::identity();
  const Mat4 inverse = mathlib::inverse(local_space);
  // A finite, non-zero determinant is not enough: the reciprocal of one near 1e-39 already exceeds
  // the float range. The result is therefore checked element by element, and one bad value rejects
  // the whole matrix.
  for (const Vec4& column : inverse.cols) {
    for (int r = 0; r < 4; ++r) {
      if (!std::isfinite(column[r])) return Mat4::identity();
    }
  }
  return inverse;
}

std::uint32_t flash_color_modulate(std::uint32_t highlight_color, float strength) {
  // Written as a negated comparison so that a NaN strength also gives 0.
  if (!(strength > 0.0f)) return 0;
  std::uint32_t packed = 0;
  for (int channel = 0; channel < 4; ++channel) {
    const float c = static_cast<float>((highlight_color >> (8 * channel)) & 0xFF) / 255.0f;
    // All four channels, alpha included, take the same factor, which keeps a premultiplied colour
    // consistent. At strength 0.3 a byte of 255 becomes 1.0 * 0.5 = 0.5 before it is quantised.
    packed |= std::uint32_t{model::layer::quantize_unit_byte(c * (strength / kFlashStrength))} << (8 * channel);
  }
  return packed;
}

float surface_uv_aspect_ratio(const MeshSurface& surface, std::span<const model::TextureSet> texture_sets) {
  // The index is tested for presence before it is compared, and a stale index past the list falls
  // back to a square aspect.
  if (!surface.texture_set_idx || *surface.texture_set_idx >= texture_sets.size()) return 1.0f;
  return texture_sets[*surface.texture_set_idx].uv_aspect();
}

// Reads only the surface itself, not its runtime state or the texture sets, so it depends on
// nothing that changes from frame to frame.
OverlayData initial_overlay(const MeshSurface& surface) {
  OverlayData o{};
  store_matrix(symmetry_transform(surface.symmetry.local_space), o.symm_transform);
  o.color_modulate = 0;
  o.hovered_axis = axis_bytes(surface.symmetry, kNoHoveredAxis);
  o.uv_aspect_ratio = 1.0f;
  o.padding = 0;
  return o;
}

OverlayData current_overlay(const MeshSurface& surface, std::span<const model::TextureSet> texture_sets) {
  // Dereferenced without a null check; prepare_gpu_buffers gets here only after it has seen a
  // non-null runtime.
  const SurfaceRuntime& rt = *model::surface::find_surface_runtime(surface);
  OverlayData o{};
  store_matrix(symmetry_transform(surface.symmetry.local_space), o.symm_transform);
  o.color_modulate = flash_color_modulate(rt.highlight_color, rt.highlight_strength);
  o.hovered_axis = axis_bytes(surface.symmetry, rt.hovered_symmetry_axis);
  o.uv_aspect_ratio = surface_uv_aspect_ratio(surface, texture_sets);
  o.padding = 0;
  return o;
}

std::expected<void, SurfaceGpuError> prepare_gpu_buffers(MeshSurface& surface, const gfx::Device& device,
                                                         const gfx::Queue* queue,
                                                         std::span<const model::TextureSet> texture_sets) {
  SurfaceRuntime* rt = surface.runtime.get();
  if (rt == nullptr) return {};
  model::surface::SurfaceGpuSlot& slot = rt->gpu;
  std::unique_lock lock(slot.lock);
  // Reports success although nothing was prepared, as does a slot refused earlier. Callers must
  // look at the slot's resources, not at this result, to know whether the surface can be drawn.
  if (slot.poisoned) return {};
  try {
    if (!slot.resources.has_value() && !slot.refused) {
      auto built = build_resources(surface, *rt, device);
      if (!built) {
        // Set before the error returns, so the next call skips the build instead of repeating the
        // packing and uploads each frame.
        slot.refused = true;
        return std::unexpected(built.error());
      }
      // The slot receives the record in one step, so it holds either nothing or a complete set.
      slot.resources.set(std::make_unique<SurfaceGpuResources>(std::move(*built)));
    }
    // Also runs in the call that built the resources, replacing the neutral overlay at once.
    // Without a queue the uniform keeps what it last held.
    if (queue != nullptr && slot.resources.has_value()) {
      const OverlayData overlay = current_overlay(surface, texture_sets);
      // A failed write does not mark the slot refused: the resources stay, and the next call with
      // a queue tries the write again.
      auto written = gpu::write_buffer_padded(*queue, slot.resources.get()->overlay_buffer, 0,
                                              std::as_bytes(std::span(&overlay, 1)));
      if (!written) return std::unexpected(SurfaceGpuError{"MeshSurface_OverlayBuffer: " + written.error().message});
    }
  } catch (...) {
    // Whatever the slot holds now may be half made; leave it for good.
    slot.poisoned = true;
    // The lock is declared outside the try block, so the flag is set while it is still held. The
    // caller sees the exception once; later calls stop at the poisoned test.
    throw;
  }
  return {};
}

}  // namespace core::render
