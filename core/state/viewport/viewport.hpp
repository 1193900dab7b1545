#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/model/dirty_region.hpp"
#include "core/model/layout.hpp"
#include "core/render/custom_draw_resources.hpp"
#include "core/render/draw_list_resources.hpp"
#include "core/state/viewport/render/framebuffer.hpp"
#include "core/state/viewport/render/gbuffer.hpp"
#include "core/state/tool/tool_blit_slot.hpp"
#include "core/state/viewport/render/ppll.hpp"
#include "core/state/viewport/gpu/tool_blit.hpp"
#include "mathlib/camera/camera.hpp"
#include "mathlib/vec.hpp"
#include "support/borrow_cell.hpp"

// The per-panel render state of the core: one `Viewport` per panel of the
// document's layout, at the same index. It keeps what the panel's drawing
// needs between frames: its render size and camera, its g-buffer targets
// and the CPU-computed g-buffer texels waiting for upload. Each GPU part sits
// in its own slot, emptied when the GPU resources are released and filled
// again by the next frame's GPU preparation. Main thread.
namespace core::state::viewport {

/// A rectangle of render-size pixels: x <= px < x + width, y <= py <
/// y + height.
struct RefreshRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;

  friend bool operator==(const RefreshRect&, const RefreshRect&) = default;
};

/// Adds `rect` to `list` by the display's region merge
/// (`model::DirtyRegion::add_rect`): an empty rectangle is ignored, one that
/// overlaps a listed one by more than half of the smaller area grows it,
/// of any other the parts no listed rectangle covers are appended; the
/// listed rectangles never overlap.
void add_refresh_rect(std::vector<RefreshRect>& list, RefreshRect rect);

/// Present while the g-buffer's colour and material targets are fed from
/// the CPU rather than drawn by the material pass.
struct GBufferRefresh {
  /// Regions whose CPU texels must be computed again.
  std::vector<RefreshRect> recompute;
  /// Regions whose texels are ready for upload; the GPU preparation writes
  /// them and empties the list.
  support::BorrowCell<std::vector<RefreshRect>> upload;
  /// Set whenever a region is added to `recompute`.
  bool recompute_requested = false;
  /// Set when the state is made or reset to the whole render size.
  bool full_refresh = false;
};

/// One screen pixel of the CPU-computed g-buffer: colour and alpha as four
/// u16 (0 .. 65535), then metalness, roughness and bump as bytes; the last
/// byte is not uploaded.
struct GBufferTexel {
  std::array<std::uint16_t, 4> color{};
  std::uint8_t metalness = 0;
  std::uint8_t roughness = 0;
  std::uint8_t bump = 0;
  std::uint8_t unused = 0;

  friend bool operator==(const GBufferTexel&, const GBufferTexel&) = default;
};
static_assert(sizeof(GBufferTexel) == 12);

/// The CPU g-buffer texels of a viewport, row-major (index y x width + x).
struct CpuGBufferTexels {
  std::vector<GBufferTexel> texels;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

/// The viewport-scale performance setting: how much smaller than the panel
/// its render targets are. Stable numbers.
enum class ViewportScale : std::uint8_t { Full = 0, Half = 1, Quarter = 2 };

/// One pixel of a viewport's pick map, the display blit's read-back: `x`
/// holds the texture-set code (the set's index and 63; 63 for nothing) in
/// bits 0 to 5 and bits 6 to 31 of the u coordinate's f32 pattern; `y` bits
/// 3 to 5 of u's pattern in bits 29 to 31 and bits 3 to 31 of v's in bits 0
/// to 28; `texture_set` the whole index of the set (0xFFFFFFFF for nothing),
/// which keeps sets past 63 apart.
struct PickTexel {
  std::uint32_t x = 63;
  std::uint32_t y = 0;
  std::uint32_t texture_set = 0xFFFFFFFFu;

  /// The texture set's index, none for nothing.
  std::optional<std::uint32_t> set() const {
    if (texture_set == 0xFFFFFFFFu || (x & 63u) != (texture_set & 63u)) return std::nullopt;
    return texture_set;
  }
  /// u and v: each keeps its sign, exponent and upper 20 mantissa bits.
  mathlib::Vec2 uv() const;

  friend bool operator==(const PickTexel&, const PickTexel&) = default;
};

struct DisplayBlitPipeline;

/// The render state of one panel.
struct Viewport {
  /// Width and height of every render target of the panel, in pixels: the
  /// logical size reduced by the viewport scale.
  mathlib::IVec2 render_size;
  /// The panel's size in whole pixels before the viewport-scale reduction.
  mathlib::IVec2 logical_size;
  /// The window's display scale as last given.
  float display_scale = 0.0f;
  /// The viewport-scale setting the render size was reduced by (0 Full, 1
  /// Half, 2 Quarter); the display blit keeps it equal to the setting.
  std::uint8_t viewport_scale = 0;
  /// The panel's framebuffer, made for the render size by its element.
  support::BorrowCell<std::optional<ViewportFramebuffer>> framebuffer;
  /// The panel's uniform buffers and bind groups (frame data bound at group
  /// 0 of every scene pass), made on first use.
  render::CustomDrawSlot custom_draw;
  /// The shapes and images drawn over the panel this frame, and the view
  /// their builders place them with (filled by the viewport update).
  render::OverlayListsCell overlay_lists;
  /// The lists' pipelines, buffers and bind groups, made on first upload.
  render::ShapeCanvasSlot shape_canvas;
  /// The linked lists of the 3D scene's transparency, for the render size.
  support::BorrowCell<std::optional<PpllBuffers>> ppll;
  /// Set by tool interactions: the display blit shows the first tool blit
  /// slot's screen canvases in place of the active layer.
  bool tool_preview = false;
  /// The screen-space tools' view of the panel, one slot per symmetry
  /// instance (slot 0 the plain view).
  std::vector<tool::ToolBlitSlot> tool_blit_slots;
  /// Set when the tool blit rendered the tool views for `tool_blit_camera`
  /// and `tool_blit_size`; cleared by redraw marks and at the end of a
  /// stroke. Views that are not ready are rendered again before a stroke
  /// and on hover.
  bool tool_blit_ready = false;
  mathlib::camera::Camera tool_blit_camera;
  mathlib::IVec2 tool_blit_size;
  /// The tool blit's programs, made on its first run in the viewport.
  support::BorrowCell<std::optional<ToolBlitPipelines>> tool_blit_pipelines;
  /// The render size the pick map and the CPU texels were made for.
  mathlib::IVec2 blit_size;
  /// The display blit's last read-back, blit width x height, row-major.
  std::vector<PickTexel> pick_map;
  /// The display blit's program, made on first use.
  support::BorrowCell<std::shared_ptr<DisplayBlitPipeline>> blit_pipeline;
  /// The panel's camera as the renderer and the tool blit read it.
  mathlib::camera::Camera render_camera = default_render_camera();
  /// The three g-buffer targets, made for the render size.
  support::BorrowCell<std::optional<ViewportGBuffer>> gbuffer;
  /// Texels the display blit computed on the CPU.
  CpuGBufferTexels cpu_texels;
  support::BorrowCell<std::optional<GBufferRefresh>> gbuffer_refresh;
  /// The screen rectangles a tool changed since the last display blit (a
  /// stroke's dabs, a preview): the tools add them through their viewport
  /// query, the display blit moves them into `recompute` (or drops them
  /// while the material pass draws the panel). Always present.
  support::BorrowCell<std::optional<model::DirtyRegion>> dirty{model::DirtyRegion{}};
  /// Where the brush stencil lies over the panel: its centre's offset from
  /// the panel's centre (pixels), its rotation (radians) and its height
  /// (pixels). Edited by the stencil modals, put back by the stencil resets.
  mathlib::Vec2 stencil_offset;
  float stencil_rotation = 0.0f;
  float stencil_scale = 200.0f;

  /// Empties every GPU slot of the viewport (the draw lists' resources
  /// too, and their CPU lists count as changed, so the next upload writes
  /// them again); the next GPU preparation makes them again. A viewport that shows CPU texels gets its whole area queued
  /// for computing and upload again (both lists become the one rectangle of
  /// the render size, both flags set). A slot or list borrowed at that
  /// moment is a broken invariant ("already borrowed"). Main thread.
  void release_gpu_resources();

  /// Takes the panel's size in logical units (1/256 pixel) and the display
  /// scale: the render size is each logical size shifted right (towards
  /// minus infinity) by 0 for `Full`, 1 for `Half`, 2 otherwise, then by 8.
  /// When it changes, the logical size (>> 8) is stored too and a present
  /// `GBufferRefresh` is reset to the whole new area (both flags set).
  /// Returns whether the render size changed. The display scale is stored
  /// in any case. A borrowed refresh state is a broken invariant.
  bool set_display_size(std::int32_t logical_width, std::int32_t logical_height, float scale);

  /// Makes the `GBufferRefresh` when absent: the whole render area to
  /// compute and upload, both flags set. A present one stays as it is.
  void ensure_targets();

  /// Removes the `GBufferRefresh`: the material pass draws the g-buffer's
  /// colour and material targets again.
  void release_gbuffer_refresh();

  /// A perspective camera of 32 degrees (0.5585053 radians) at (0, 0, 5)
  /// looking along -Z with +Y up, near 0.01 and far 100.
  static mathlib::camera::Camera default_render_camera();
};

/// `device` device pixels (the interface's shapes give a panel's size so)
/// back in logical units at display scale `scale`:
/// rounded to the nearest (halves away from zero), saturating to the signed
/// 32-bit range; 0 when the scale gives no number. Pure.
std::int32_t logical_units(std::int16_t device, float scale);

/// The camera the renderer and the tools read for `panel`: a 3D panel's
/// `camera_3d` camera; for a UV panel and a reference board an orthographic
/// camera over their 2D camera (width its size, position (x, y, 0), forward
/// (0, 0, -1), up (x, y, 0) from its up, near 0, far 1). Pure.
mathlib::camera::Camera panel_render_camera(const model::Panel& panel);

/// A viewport that shows CPU texels gets its whole render area queued for
/// computing again with `recompute_requested` set, and with `full` its
/// pick map redrawn as well (`full_refresh`); one without changes nothing.
void queue_whole_viewport(Viewport& viewport, bool full = false);
/// What the editor's layout operations call "refresh every viewport":
/// `queue_whole_viewport` for each.
void refresh_viewports(std::vector<Viewport>& viewports, bool full);

/// Drops the GPU resources of a viewport that depend on what its panel
/// shows, now `content`: the frame uniforms for a UV panel or a reference
/// board, the linked lists unless it shows the 3D scene, and for every
/// content the framebuffer and the display blit's program. The next frame
/// makes them again.
void release_content_resources(Viewport& viewport, model::ViewportSceneContent content);

/// The number of panels a layout shows: 1 for `Single`, 2 for `Split`.
std::size_t panel_count(const model::PanelLayout& layout);

/// Makes `viewports` follow `layout`: when it does not hold exactly
/// `panel_count` viewports, every viewport is dropped (with its GPU targets)
/// and that many fresh ones are made; then each viewport below both counts
/// takes its render camera from its panel: a 3D panel's `camera_3d`, or for
/// a UV panel and a reference board an orthographic camera over their 2D
/// camera (width its size, position (x, y, 0), forward (0, 0, -1), up
/// (x, y, 0) from its up, near 0, far 1). Main thread.
void sync_viewports_with_layout(const model::PanelLayout& layout, std::vector<Viewport>& viewports);

}  // namespace core::state::viewport
