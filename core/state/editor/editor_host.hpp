#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "core/model/layout.hpp"
#include "core/state/editor/editor_action.hpp"
#include "core/state/tool/stencil_placement.hpp"
#include "mathlib/camera/camera.hpp"
#include "mathlib/data/bvh/aabb.hpp"
#include "mathlib/vec.hpp"

// What the editor asks of the parts of the core state built above it: the
// runtime viewports and their cameras, the display blit, the post-action
// pass, the lighting environment and the active tool. The core state
// implements `EditorHost`; tests pass fakes.
namespace core::state::tool {
struct ViewportQuery;
}

namespace core::state::editor {

struct AssetRef;

/// The frame's access to the GPU, passed by the application's message
/// handler to the dispatcher and on to the operations that draw or read the
/// viewports. The editor only passes it on: the composition root that owns
/// the GPU context defines it.
struct GpuAccess;

/// The values of the one-time lighting preparation an environment carries:
/// the mip levels of the prefiltered cube (0: from its size), the
/// prefiltered cube's face size, the importance samples per prefiltered
/// texel and the blur of the background copy. Every environment the editor
/// sets carries the defaults below.
struct EnvironmentProcessing {
  std::uint32_t prefiltered_mip_count = 0;
  std::uint32_t prefiltered_size = 256;
  std::uint32_t sample_count = 512;
  float blur_sigma = 5.0f;

  friend bool operator==(const EnvironmentProcessing&, const EnvironmentProcessing&) = default;
};

/// An equirectangular HDR picture from which the lighting environment is
/// built: its size and a reader of its pixels (column, row from the top) as
/// RGBA f32, used as stored. The reader is valid only during the call it is
/// passed to.
struct EnvironmentPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::function<mathlib::Vec4(std::uint32_t column, std::uint32_t row)> pixel;
  EnvironmentProcessing processing;
};

/// What a runtime viewport shows the scene through, as picking reads it: its
/// render camera and its render size in pixels.
struct ViewportRayCamera {
  mathlib::camera::Camera camera;
  mathlib::IVec2 render_size;
};

/// The tool settings the modal interactions follow.
struct ModalSettings {
  /// "OnPoinerDown": a pointer release ends a pointer-driven modal. False
  /// for "OnShortcutPress": only the shortcut's release or the end of the
  /// tweak ends it.
  bool ends_on_pointer_release = true;
  /// "Vertical": drags measure upwards. False for "Horizontal": to the right.
  bool vertical = false;
};

/// The core state's side of the editor's calls. Main thread, while the
/// caller holds the core state exclusively.
class EditorHost {
 public:
  virtual ~EditorHost() = default;

  /// The viewport part of a redraw: for every runtime viewport in order,
  /// clears its tool-blit-ready flag and, when it has a dirty-region tracker,
  /// adds the whole viewport rectangle and sets its redraw flag.
  virtual void mark_runtime_viewports_for_redraw() = 0;

  /// For every runtime viewport that has a dirty-region tracker: adds the
  /// whole viewport rectangle and sets its redraw flag, and its full-redraw
  /// flag as well when `full`.
  virtual void refresh_viewports(bool full) = 0;

  /// Makes the runtime viewports follow the document's panel layout: one per
  /// shown panel (1 for Single, 2 for Split), the whole list rebuilt when
  /// the count differs.
  virtual void sync_viewport_states() = 0;

  /// Releases the cached GPU resources of panel `panel`'s runtime viewport
  /// that depend on what the panel shows, now `content`; the next frame's
  /// preparation makes them again. A panel without a viewport: nothing.
  virtual void release_viewport_content_resources(std::size_t panel, core::model::ViewportSceneContent content) = 0;

  /// Frames the panels' cameras: for each panel paired with the runtime
  /// viewport of the same index (as many pairs as the shorter list has),
  /// when `boxes` holds a box at that index, the camera of the panel's
  /// current content starts a travel that frames it (margin 1.2); then that
  /// camera gets its depth range refreshed from the scene and is copied
  /// into the viewport's camera record. Indices past `boxes` frame nothing.
  virtual void frame_panel_cameras(std::span<const std::optional<mathlib::data::bvh::Aabb>> boxes) = 0;

  /// Builds the lighting environment from `picture` (cube faces and
  /// irradiance, `picture.processing` kept for the one-time preparation of
  /// the next rendered frame), releases the current environment's GPU
  /// resources and puts the new one in its place.
  virtual void set_environment(const EnvironmentPicture& picture) = 0;

  /// When a tool is selected and its kind has asset slots: under the tool's
  /// write lock, its slot `slot` (0 paint colour, 1 brush alpha, 2 stencil,
  /// 3 triplanar) takes `asset`. The selected tool, which the inspector
  /// shows, also while an override makes another tool active; for slot 0, state derived from the paint
  /// colour is flagged for rebuilding. Otherwise nothing.
  virtual void set_tool_asset_slot(std::uint8_t slot, const AssetRef& asset) = 0;
  /// When a tool is selected and its kind has asset slots: under the tool's
  /// write lock, its slot `slot` is cleared. Otherwise nothing.
  virtual void clear_tool_asset_slot(std::uint8_t slot) = 0;

  /// Every runtime viewport's brush stencil: offset (0, 0), rotation 0 or
  /// scale 200.
  virtual void reset_stencil_position() = 0;
  virtual void reset_stencil_rotation() = 0;
  virtual void reset_stencil_scale() = 0;

  /// The render camera and render size of panel `panel`'s runtime viewport;
  /// none when the panel has no viewport (the default, for hosts without
  /// viewports).
  virtual std::optional<ViewportRayCamera> viewport_ray_camera(std::size_t panel) const {
    (void)panel;
    return std::nullopt;
  }

  /// Renders the viewports' display images for the current state at once.
  virtual void render_display(GpuAccess& gpu) = 0;

  /// The post-action pass of the core state, run after every action.
  virtual void refresh() = 0;

  /// The render size (width, height in pixels) of panel `panel`'s runtime
  /// viewport; none when the panel has no viewport. The default: none.
  virtual std::optional<mathlib::IVec2> viewport_render_size(std::size_t panel) const {
    (void)panel;
    return std::nullopt;
  }

  // --- the viewport interaction, the modals and the camera navigation.
  // The defaults are those of a host without viewports: nothing is claimed,
  // nothing is found, nothing changes.

  /// The modal settings of the settings record (defaults when it is
  /// borrowed for writing).
  virtual ModalSettings modal_settings() const { return {}; }

  /// Writes one line on standard output (the modals' diagnostic lines).
  virtual void print_line(std::string_view line) { (void)line; }

  /// Whether panel `panel`'s camera controller claims pointer samples now:
  /// its navigation binding is held (asked of the platform input state,
  /// which must exist: "Platform input state not initialized"), a
  /// navigation mode is engaged, or a pointer or widget navigation runs.
  virtual bool camera_claims_pointer(std::size_t panel) {
    (void)panel;
    return false;
  }

  /// For every panel with a viewport: the depth range from the visible
  /// surfaces, and the panel's camera copied into the viewport's ray camera.
  virtual void sync_panel_cameras() {}

  /// Before an interaction of panel `panel` takes the pointer: a camera of
  /// that panel still coasting after a rotation stops where it is (the
  /// interaction works on the view the user sees), then every panel's
  /// camera is synced as `sync_panel_cameras` does.
  virtual void camera_interaction_hook(std::size_t panel) {
    (void)panel;
    sync_panel_cameras();
  }

  /// The brush stencil of panel `panel`'s viewport; none without one.
  virtual std::optional<core::state::tool::StencilPlacement> viewport_stencil(std::size_t panel) const {
    (void)panel;
    return std::nullopt;
  }
  /// Sets the brush stencil of panel `panel`'s viewport; nothing without one.
  virtual void set_viewport_stencil(std::size_t panel, const core::state::tool::StencilPlacement& stencil) {
    (void)panel, (void)stencil;
  }

  /// The world position of the surface point the pick records of panel
  /// `panel`'s viewport show at pixel (`x`, `y`); none without a viewport,
  /// outside its records or where no triangle lies.
  virtual std::optional<mathlib::Vec3> pick_position(std::size_t panel, std::int32_t x, std::int32_t y) const {
    (void)panel, (void)x, (void)y;
    return std::nullopt;
  }

  /// Before a tool stroke in panel `panel` (showing `content`): the
  /// viewport's render targets made when absent, its tool-blit-ready flag
  /// cleared, and with `run_tool_blit` the tool blit run through `gpu`.
  /// False without a viewport or when the tool blit did not render.
  virtual bool prepare_tool_views(std::size_t panel, core::model::ViewportSceneContent content, bool run_tool_blit,
                                  GpuAccess& gpu) {
    (void)panel, (void)content, (void)run_tool_blit, (void)gpu;
    return false;
  }

  /// While the pointer hovers panel `panel` (showing `content`): its tool
  /// views rendered again through `gpu` when they are not ready for the
  /// current camera and size, so the cursors find the surface under the
  /// pointer. Nothing without a viewport or a GPU.
  virtual void refresh_tool_views(std::size_t panel, core::model::ViewportSceneContent content, GpuAccess& gpu) {
    (void)panel, (void)content, (void)gpu;
  }

  /// Fills `query` with panel `panel`'s viewport as the tools see it (its
  /// tool views, size and preview flag) and returns its ray camera; null
  /// without a viewport. Both stay valid until the viewports change.
  virtual const mathlib::camera::Camera* tool_viewport(std::size_t panel, core::state::tool::ViewportQuery& query) {
    (void)panel, (void)query;
    return nullptr;
  }

  /// After a tool stroke: every viewport's tool preview and preview regions
  /// reset, every texture set's per-stroke caches dropped; with
  /// `refresh_all` every viewport redrawn in full as well.
  virtual void reset_tool_previews(bool refresh_all) { (void)refresh_all; }

  /// Hands one camera input to panel `panel`'s camera controller; nothing
  /// without a panel or a viewport.
  virtual void navigate_camera(std::size_t panel, const CameraInputEvent& event) { (void)panel, (void)event; }

  /// Applies a command of the on-screen navigation widget to panel
  /// `panel`'s camera controller; nothing without a panel or a viewport.
  virtual void apply_camera_widget_command(std::size_t panel, const CameraWidgetCommand& command) {
    (void)panel, (void)command;
  }

  /// The kind of a tool instance, read under its read lock (released at
  /// once); none when the lock is poisoned. The default: none.
  virtual std::optional<ToolKind> tool_kind_of(const core::state::tool::ToolPreset& tool) const {
    (void)tool;
    return std::nullopt;
  }
};

}  // namespace core::state::editor
