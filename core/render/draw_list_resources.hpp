#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/render/custom_draw_resources.hpp"
#include "draw/gpu_buffer.hpp"
#include "draw/image_draw_list.hpp"
#include "draw/shape_draw_list.hpp"
#include "gfx/binding.hpp"
#include "gfx/pipeline.hpp"
#include "gfx/types.hpp"
#include "mathlib/camera/camera.hpp"
#include "support/borrow_cell.hpp"

namespace gfx {
class Device;
class Queue;
class RenderPass;
}  // namespace gfx

// The GPU side of a viewport panel's three draw lists (the 3D shape list in
// world space, tested against the scene's depth in its fragment program; the
// 2D shape list in panel units; the image list of textured quads): their
// layouts, programs, pipelines, growable buffers and bind groups, the upload
// of the lists that changed, and their drawing over the panel. Main thread.
namespace core::render {

/// A panel's CPU draw lists, filled by the viewport update and the hover
/// highlight; each list's `changed` flag asks for an upload. The view the
/// builders place shapes with is copied in by the panel's draw-list object
/// every frame, before the viewport update runs.
struct OverlayLists {
  /// Shapes in world space, hidden behind the scene where they ask for it.
  draw::ShapeDrawList scene{draw::ShapeListKind::Scene};
  /// Shapes in the panel's logical units.
  draw::ShapeDrawList viewport{draw::ShapeListKind::Viewport};
  /// Textured quads in the panel's logical units.
  draw::ImageDrawList images;
  /// The viewport's render width and height in pixels.
  std::array<std::uint32_t, 2> render_size{};
  /// The viewport's render camera.
  mathlib::camera::Camera camera;
  /// Device pixels per logical pixel; line and outline widths scale by it.
  float display_scale = 1.0f;

  /// Empties the three lists and sets their `changed` flags; the view stays.
  void clear();
};

/// A panel's lists behind their borrow flag: the viewport update holds them
/// for change while it builds, the upload and the draw read them.
using OverlayListsCell = support::BorrowCell<OverlayLists>;

/// One list's GPU resources. Labels put the list's name ("Scene Draw List
/// Resources", "Viewport Draw List Resources", "Image Draw List Resources")
/// into "draw::{}::viewport_bindings_layout", "draw::{}::buffer_bindings_layout",
/// "draw::{}::texture_bindings_layout" (image list), "draw::{}::shader",
/// "draw::{}::pipeline_layout", "draw::{}::pipeline" and "draw::{}::bind_group".
struct DrawListGpu {
  gfx::BindGroupLayout viewport_layout;  ///< group 0: the custom draw uniforms
  gfx::BindGroupLayout buffer_layout;    ///< group 1: records (and points, planes)
  /// Group 2: the scene's depth (3D list) or an image's texture (image list).
  gfx::BindGroupLayout extra_layout;
  gfx::ShaderModule vertex;
  gfx::ShaderModule fragment;
  gfx::PipelineLayout pipeline_layout;
  gfx::RenderPipeline pipeline;
  /// "ShapeDrawList_ParamsBuffer" (112-byte records) or
  /// "ImageDrawList_ParamsBuffer" (80-byte records).
  gpu::GrowableGpuBuffer records;
  /// "ShapeDrawList_VertexBuffer" (16-byte 3D or 8-byte 2D points); absent
  /// for the image list.
  std::optional<gpu::GrowableGpuBuffer> points;
  /// Group 1; absent until the list first changes, re-made when a buffer is.
  std::optional<gfx::BindGroup> bind_group;
};

/// The three lists' resources, made on a panel's first sync and kept until
/// the GPU resources are released.
struct ShapeCanvasResources {
  DrawListGpu scene;     ///< "Scene Draw List Resources"
  DrawListGpu viewport;  ///< "Viewport Draw List Resources"
  DrawListGpu images;    ///< "Image Draw List Resources"

  /// Makes the layouts, programs, pipelines (drawing into `target_format`
  /// with premultiplied "over" blending, no depth-stencil state) and the
  /// one-element buffers of each list, in that order. A device that refuses
  /// any of them ends the program (the frame cannot draw its overlays).
  static ShapeCanvasResources create(const gfx::Device& device, gfx::TextureFormat target_format);
};

using ShapeCanvasSlot = support::BorrowCell<std::optional<ShapeCanvasResources>>;

/// Uploads the panel's changed draw lists: makes the resources when the slot
/// is empty, then, while the panel's custom draw resources exist and its
/// lists are free, writes each changed list's records and points (growing a
/// buffer by powers of two when they outgrow it; an empty list writes
/// nothing), re-makes its bind group when a buffer was replaced or none
/// exists (the 3D list's holds the panel's project constants), and clears
/// the list's `changed` flag. A busy slot prints "Failed to borrow shape
/// canvas resources" on standard error and uploads nothing (the lists keep
/// last frame's content). Called by the 3D and UV panels in their prepare
/// step, after their custom draw resources exist. Main thread.
void sync_viewport_draw_lists(ShapeCanvasSlot& slot, const CustomDrawSlot& custom_draw, OverlayListsCell& lists,
                              const gfx::Device& device, const gfx::Queue& queue, gfx::TextureFormat target_format);

/// Draws the lists inside the panel's render pass: group 0 the custom draw
/// bind group; the 3D list (group 2 the framebuffer's depth bind group), then
/// the 2D list, one instance per record of 3 x its triangle count vertices;
/// then the image list, 6 vertices per image with its texture at group 2. A
/// list without a bind group draws nothing, nor does the 3D list without a
/// depth bind group (a panel without a framebuffer: its depth test would
/// read an unbound texture). Main thread.
void draw_viewport_draw_lists(gfx::RenderPass& pass, const ShapeCanvasResources& resources,
                              const gfx::BindGroup& custom_draw_bind_group, const gfx::BindGroup* depth_bind_group,
                              const OverlayLists& lists);

}  // namespace core::render
