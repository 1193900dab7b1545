#pragma once

// What the editor asks of the parts of the core state built above it: the
// runtime viewports, the display blit and the post-action pass. The core
// state implements `EditorHost`; tests pass fakes.
namespace core::state::editor {

/// The frame's access to the GPU, passed by the application's message
/// handler to the dispatcher and on to the operations that draw or read the
/// viewports. The editor only passes it on: the composition root that owns
/// the GPU context defines it.
struct GpuAccess;

/// The core state's side of the editor's calls. Main thread, while the
/// caller holds the core state exclusively.
class EditorHost {
 public:
  virtual ~EditorHost() = default;

  /// The viewport part of a redraw: for every runtime viewport in order,
  /// clears its tool-blit-ready flag and, when it has a dirty-region tracker,
  /// adds the whole viewport rectangle and sets its redraw flag.
  virtual void mark_runtime_viewports_for_redraw() = 0;

  /// Every runtime viewport's brush stencil: offset (0, 0), rotation 0 or
  /// scale 200.
  virtual void reset_stencil_position() = 0;
  virtual void reset_stencil_rotation() = 0;
  virtual void reset_stencil_scale() = 0;

  /// Renders the viewports' display images for the current state at once.
  virtual void render_display(GpuAccess& gpu) = 0;

  /// The post-action pass of the core state, run after every action.
  virtual void refresh() = 0;
};

}  // namespace core::state::editor
