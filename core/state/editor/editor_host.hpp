#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "core/model/layout.hpp"
#include "core/state/editor/editor_action.hpp"
#include "mathlib/camera/camera.hpp"
#include "mathlib/data/bvh/aabb.hpp"
#include "mathlib/vec.hpp"

// What the editor asks of the parts of the core state built above it: the
// runtime viewports and their cameras, the display blit, the post-action
// pass, the lighting environment and the active tool. The core state
// implements `EditorHost`; tests pass fakes.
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

  /// When a tool is active and its kind has asset slots: under the tool's
  /// write lock, its slot `slot` (0 paint colour, 1 brush alpha, 2 stencil,
  /// 3 triplanar) takes `asset`; for slot 0, state derived from the paint
  /// colour is flagged for rebuilding. Otherwise nothing.
  virtual void set_tool_asset_slot(std::uint8_t slot, const AssetRef& asset) = 0;
  /// When a tool is active and its kind has asset slots: under the tool's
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

  /// The kind of a tool instance, read under its read lock (released at
  /// once); none when the lock is poisoned. The default: none.
  virtual std::optional<ToolKind> tool_kind_of(const core::state::tool::ToolState& tool) const {
    (void)tool;
    return std::nullopt;
  }
};

}  // namespace core::state::editor
