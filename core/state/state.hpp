#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/notification/notification.hpp"
#include "application/notification/notifications.hpp"
#include "application/settings/language.hpp"
#include "core/model/model.hpp"
#include "core/state/asset/asset_library.hpp"
#include "core/state/document/document_controller.hpp"
#include "core/state/editor/editor_action.hpp"
#include "core/state/editor/editor_context.hpp"
#include "core/state/editor/editor_host.hpp"
#include "core/state/editor/editor_state.hpp"
#include "core/state/history/document_snapshot_readers.hpp"
#include "core/state/history/history.hpp"
#include "core/state/settings/settings_store.hpp"
#include "core/state/viewport/gpu_resources.hpp"
#include "core/state/viewport/render_hooks.hpp"
#include "core/state/viewport/scene_drawer.hpp"
#include "filesys/persistent_file.hpp"
#include "toolkit/core/app_state.hpp"
#include "toolkit/core/theme.hpp"

// The core state: the composition root of the application's core. It owns the
// open document (model and undo history), the editor's fields, the settings,
// the asset library, the notification lists and the two themes, applies editor
// actions through the dispatcher, and is the application state the toolkit's
// frame driver talks to (`toolkit::core::AppState`). The interface reads it
// and changes it only through messages.
//
// Sections: start-up environment; the state.
namespace core::state {

// ---------------------------------------------------------------------------
// Start-up environment

/// What the core state reads of the world when it is built; the program
/// passes `StartEnvironment::program()`, tests replace each part.
struct StartEnvironment {
  /// The per-user data folder (it holds "Assets"); none when unknown.
  std::function<std::optional<filesys::SharedPath>()> data_dir;
  /// The per-user configuration folder (it holds "settings.toml").
  std::function<std::optional<filesys::SharedPath>()> config_dir;
  /// The program's resource folder "assets" ("builtin", "demo"); none when
  /// it cannot be found.
  std::optional<std::filesystem::path> resource_dir;
  /// Writes one line on standard output.
  std::function<void(std::string_view)> print_line;
  /// The system's preferred languages (asked for the language "System").
  application::settings::PreferredLanguages preferred_languages;
  /// Whether the system's appearance is dark (the theme "System" follows it).
  std::function<bool()> system_dark;
  /// The text of a key of the interface's translation table in the current
  /// language, for the notices the core posts in the interface's words (the
  /// refusal of a mesh opened as a document). The table belongs to the
  /// interface, above the core, so the program passes its lookup; without
  /// one the notices show the keys.
  std::function<std::string(std::string_view)> interface_text;

  /// The program's: the XDG folders, the resource folder found beside the
  /// executable or the working folder, the diagnostic line writer, SDL's
  /// preferred locales; `system_dark` stays empty (dark) and
  /// `interface_text` empty for the caller to set. The product descriptor
  /// must be stored. Main thread.
  static StartEnvironment program();
};

// ---------------------------------------------------------------------------
// The state

/// The core application state. Built once by `start_services`, owned by the
/// application object, released at the end of the program: the parts go in
/// declaration order, the undo history's recorders deleting their snapshot
/// folders on the way. Main thread only; the threads it starts (thumbnail
/// service, folder scans) talk to it through channels, and the notification
/// list is shared behind its own lock.
class State final : public toolkit::core::AppState,
                    public editor::EditorHost,
                    public viewport::ViewportDrawHost {
 public:
  explicit State(StartEnvironment environment);
  ~State() override;
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // --- parts

  /// The open document and its undo history.
  core::model::Model model;
  history::History history;
  /// The editor's fields: interaction slot, interface choices, tool values,
  /// pending scene import, initial document set-up.
  editor::EditorState editor;
  /// The list the interface shows, shared with every poster; and the
  /// notifications the user dismissed or that expired, oldest first.
  std::shared_ptr<application::notification::Notifications> notifications;
  std::vector<application::notification::Notification> dismissed_notifications;
  /// The document's file and what is pending for it (saves, opens, the
  /// document dialogs, quitting).
  document::DocumentController document;
  settings::SettingsStore settings;
  asset::AssetLibrary assets;
  /// What lives only for drawing: the renderer, the lighting environment of
  /// the 3D panels (the neutral default until an HDR picture replaces it)
  /// and one viewport per panel of the layout.
  viewport::RenderState render;
  /// The core's GPU work of every frame (preparation and release over
  /// `render`, the model and the asset library), handed to the window.
  viewport::RenderHooks render_hooks{render, model, assets};
  /// The two themes; `theme()` picks one and writes the spacing setting into it.
  std::shared_ptr<toolkit::core::Theme> dark_theme;
  std::shared_ptr<toolkit::core::Theme> light_theme;
  /// True while the performance setting asks for low memory use; set by
  /// the post-action pass.
  bool low_memory = false;
  /// A request for the platform that waits for the next frame (a dialog the
  /// document commands ask for); taken by `take_pending` before the
  /// editor's file share.
  std::optional<toolkit::core::PlatformRequest> pending_request;

  /// The resource folder the state was started with.
  const std::optional<std::filesystem::path>& resource_dir() const { return environment_.resource_dir; }

  // --- the editor

  /// The borrowed parts of one editor call.
  editor::EditorContext editor_context();
  /// Applies one editor action through the dispatcher; `gpu` is the frame's
  /// GPU access, null when there is none (start-up).
  void apply(editor::EditorAction action, editor::GpuAccess* gpu = nullptr);

  // --- toolkit::core::AppState

  /// The per-frame update: document work left pending, notification
  /// expiry, the asset folders' scans, the panels' camera travels, the
  /// display blit, the surfaces' selection flash. Asks for a frame when
  /// something shown changed (the blit composed texels among them), and
  /// until the environment's one-shot processing has run; asks for every
  /// layer to be built again when the interface's sources changed outside
  /// any message: document work ran, a folder's scan ended, or the last GPU
  /// preparation made interface textures (`RenderState::interface_textures_made`,
  /// taken here).
  toolkit::core::TickOutcome tick(double dt_seconds, const toolkit::core::TrackList& tracks) override;
  /// Appends `AssetManagerThumbnailsUpdated` once when the thumbnail service
  /// delivered new thumbnails, printing "Emitting AssetManagerThumbnailsUpdated
  /// message".
  void poll_events(toolkit::core::MessageList& queue) override;
  /// False for a property change before its final phase and for the editor's
  /// pointer-move, camera, modal-start and tweak actions; true otherwise.
  bool is_commit(const toolkit::core::Message& m) const override;
  /// The application's message handler (message_handler.cpp).
  void handle_message(const toolkit::core::Message& m, const toolkit::core::TrackList& tracks) override;
  /// Key bindings, then the camera-key action (shortcuts.cpp).
  void shortcut_input(const toolkit::core::InputEvent& e, toolkit::core::MessageList& queue) override;
  /// A viewport panel's rectangle: the display size of the panel's runtime
  /// viewport. A changed size, CPU texels of another size or none at all
  /// queue the whole panel; with the panel's camera at rest its CPU texels
  /// are made (or kept) and the display blit runs at once.
  void set_viewport_rect(const toolkit::core::ViewportRecord& r, const toolkit::core::TrackList& tracks) override;
  /// Window title "Quoda"; the settings' tablet interface.
  void window_title(toolkit::core::Platform& platform) override;
  /// The waiting platform request, else the editor's pending file share
  /// taken out as a share request of the file (the platform then asks "Save
  /// file to..." and writes a copy there); one a frame. A file that is not
  /// in the file system cannot be offered and is dropped.
  std::optional<toolkit::core::PlatformRequest> take_pending() override;
  /// The dark or light theme by the settings (System follows the system's
  /// appearance), with the spacing setting written into it; the dark theme
  /// unchanged while the settings are borrowed for writing.
  std::shared_ptr<const toolkit::core::Theme> theme() const override;

  // --- beyond the toolkit's interface (the application object calls these)

  /// A file handed to the program (command line, dropped file): posts
  /// "Received file: <name>", then appends the document open for the
  /// document extension or the scene import for a mesh extension
  /// (shortcuts.cpp).
  void open_file(const filesys::PersistentFile& file, toolkit::core::MessageList& queue);
  /// True once quitting was accepted (the document controller's quit state).
  bool should_quit() const;
  /// The interface table's text of `key` by the environment's
  /// `interface_text`, or the key itself without one. Main thread.
  std::string interface_text(std::string_view key) const;
  /// Ends a running tool stroke before its canvases are replaced or
  /// removed: the tool's gesture is finished where its pointer last was,
  /// its worker joined, its undo step pushed; the slot becomes idle.
  /// Nothing without a stroke.
  void end_tool_stroke();
  /// What follows every change of the document as a whole (undo, redo, a
  /// document command): the post-action pass, then everything shown is
  /// marked for redrawing and every viewport refreshed in full
  /// (`editor::redraw_shown_surfaces`).
  void after_document_change();
  /// Carries out the document controller's pending work (save, open, new;
  /// an error is printed), then what follows a change of the whole
  /// document. A document put in place (opened or new) ends the set-up
  /// that waited over the one it replaced: an opened document is no new
  /// one to set up, and a new one gets a fresh set-up from the refresh.
  void run_document_work();
  /// Builds the built-in tool presets anew in the current interface
  /// language (the state's construction builds them once; start-up again
  /// after the settings chose the language): the first paint brush preset
  /// is selected and active, the GPU preparation receives the paint
  /// brushes' previews (interaction_host.cpp).
  void load_builtin_presets();

  // --- editor::EditorHost

  void mark_runtime_viewports_for_redraw() override;
  void refresh_viewports(bool full) override;
  void sync_viewport_states() override;
  void release_viewport_content_resources(std::size_t panel, core::model::ViewportSceneContent content) override;
  void frame_panel_cameras(std::span<const std::optional<mathlib::data::bvh::Aabb>> boxes) override;
  void set_environment(const editor::EnvironmentPicture& picture) override;
  void set_tool_asset_slot(std::uint8_t slot, const editor::AssetRef& asset) override;
  void clear_tool_asset_slot(std::uint8_t slot) override;
  void reset_stencil_position() override;
  void reset_stencil_rotation() override;
  void reset_stencil_scale() override;
  void render_display(editor::GpuAccess& gpu) override;
  /// The render camera and size of the panel's viewport, for picking.
  std::optional<editor::ViewportRayCamera> viewport_ray_camera(std::size_t panel) const override;
  std::optional<mathlib::IVec2> viewport_render_size(std::size_t panel) const override;
  /// The post-action pass (refresh.cpp).
  void refresh() override;
  /// A command of the camera navigation widget of 3D panel `panel`: begin
  /// (the widget drags with the pointer track in `mode`), velocity (one orbit
  /// step about the origin), end (for the same track), axis view (a travel
  /// to the view along axis `mode` at the same distance from the origin,
  /// orthographic first when the option asks). Panels that do not show the
  /// 3D scene ignore it (camera_widget_command.cpp).
  void apply_camera_widget_command(std::size_t panel, const editor::CameraWidgetCommand& command) override;
  // The viewport interaction, the modals and the camera actions
  // (interaction_host.cpp).
  std::optional<editor::ToolKind> tool_kind_of(const tool::ToolPreset& tool) const override;
  editor::ModalSettings modal_settings() const override;
  void print_line(std::string_view line) override;
  bool camera_claims_pointer(std::size_t panel) override;
  void sync_panel_cameras() override;
  void camera_interaction_hook(std::size_t panel) override;
  std::optional<tool::StencilPlacement> viewport_stencil(std::size_t panel) const override;
  void set_viewport_stencil(std::size_t panel, const tool::StencilPlacement& stencil) override;
  std::optional<mathlib::Vec3> pick_position(std::size_t panel, std::int32_t x, std::int32_t y) const override;
  bool prepare_tool_views(std::size_t panel, core::model::ViewportSceneContent content, bool run_tool_blit,
                          editor::GpuAccess& gpu) override;
  const mathlib::camera::Camera* tool_viewport(std::size_t panel, tool::ViewportQuery& query) override;
  void refresh_tool_views(std::size_t panel, core::model::ViewportSceneContent content,
                          editor::GpuAccess& gpu) override;
  void reset_tool_previews(bool refresh_all) override;
  void navigate_camera(std::size_t panel, const editor::CameraInputEvent& event) override;

  // --- viewport::ViewportDrawHost

  viewport::RenderState& viewport_render_state() override { return render; }
  core::model::Model& viewport_model() override { return model; }
  viewport::FrameUniformInputs frame_uniform_inputs() const override;
  /// The frame's viewport update of `panel` (its overlay lists).
  void update_viewport(std::size_t panel) override;

 private:
  /// The display blit over every viewport with the settings' viewport
  /// scale, the GPU when `gpu` has it (else the queued rectangles wait);
  /// true when a viewport's CPU texels were processed (draw again).
  bool display_blit(editor::GpuAccess& gpu);
  void handle_history_command(std::uint64_t kind, std::uint64_t count);
  void handle_property_change(const toolkit::core::Message& m);
  void dismiss_notification(std::uint64_t hash);
  /// Hands a camera input of panel `panel` to the panel's camera controller
  /// and copies the camera into its viewport (message_handler.cpp).
  void navigate_camera(std::size_t panel, const toolkit::core::InputEvent& event, const toolkit::core::TrackList& tracks);
  /// The settings choose the light theme (System: the system's is light);
  /// false while they are borrowed for writing.
  bool light_theme_chosen() const;

  StartEnvironment environment_;
  /// The pointer tracks of the message being handled; null outside it.
  const toolkit::core::TrackList* frame_tracks_ = nullptr;
  history::DocumentSnapshotReaders snapshot_readers_;
};

/// Builds the core state at start-up (main thread, before any window): the
/// user's asset folders ("Assets" with "Alpha", "Decal", "HDRI", "Stencil",
/// seeded from the resource folder's "builtin" when empty, "User data
/// directory: " printed), the thumbnail service and the registered asset
/// folders, the settings (read from "settings.toml" or written from the
/// defaults, with the interface language applied), the themes, an empty
/// document and an empty history. A refused settings file is told once as a
/// notification. The product descriptor must be stored ("Product not
/// initialized" otherwise). Cannot fail.
std::unique_ptr<State> start_services(StartEnvironment environment);

/// The start-up document: builds the demonstration document by applying the
/// editor's start-up actions without GPU access (files resolved against the
/// resource folder; no action for a file that is missing, or for any file
/// without the folder), places every panel's 3D camera at (2, 1, 0.5) looking at
/// the origin, runs the post-action pass, moves the notifications posted on
/// the way to the dismissed ones and empties the undo and redo lists, so that
/// start-up shows no notification and cannot be undone. Main thread.
void open_startup_document(State& state);

}  // namespace core::state
