#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "application/tracked/tracked.hpp"
#include "core/model/layout.hpp"
#include "core/state/editor/editor_action.hpp"
#include "core/state/modal/interaction.hpp"
#include "filesys/persistent_file.hpp"
#include "mathlib/vec.hpp"
#include "scene-ir/scene/scene.hpp"

// The fields of the core state that belong to the editor: the interaction
// slot, the interface choices the dispatcher stores, the global tool values,
// the pending scene import and the initial document set-up. The core state
// owns one `EditorState`; the editor reads and changes it on the main thread
// while it holds the state exclusively.
namespace core::state::editor {

using application::tracked::Tracked;

/// The editor's one interaction slot and its records.
using core::state::modal::InteractionState;
using core::state::modal::ModalRuntime;
using core::state::modal::PointerAnchor;
using core::state::modal::ToolStroke;

/// The tool values shared by every tool (property key prefix
/// "global_tool_state"). Modals write the values and keep their stamps.
struct GlobalToolState {
  /// One brush radius per `ViewportSceneContent`, in the units of that
  /// view's camera.
  std::array<Tracked<float>, 3> radius{Tracked<float>(0.1f), Tracked<float>(0.1f), Tracked<float>(0.1f)};
  /// 0 to 1.
  Tracked<float> flow{1.0f};
  Tracked<float> stencil_opacity{0.5f};
};

/// The tool instances and which one is chosen and in use. Instances are
/// shared with the interface and the stroke worker by reference count, each
/// behind its own reader-writer lock.
struct ToolChoice {
  using ToolRef = std::shared_ptr<core::state::tool::ToolPreset>;
  /// Every tool instance, in the presets list's order.
  std::vector<ToolRef> presets;
  /// Per `ToolKind`, the instance last chosen for it from the presets.
  std::array<ToolRef, 15> slots{};
  /// The user's choice.
  ToolRef selected;
  /// The one in use: the selected one, except while an override is held.
  ToolRef active;
};

/// The asset browser's own state (the folders, the selected folder and the
/// search text live in the asset library).
struct AssetBrowserState {
  bool visible = false;
};

/// The choices of a new document being set up, shown by the initial set-up
/// view. Every choice is tracked so that property edits can address it.
struct InitialDocumentSetup {
  Tracked<std::string> name{std::string()};
  /// The scene the new document is built from, when one was chosen.
  std::optional<scene_ir::scene::IrScene> scene;
  /// 0 single colour, 1 basic physically based material.
  Tracked<std::uint8_t> domain_setup{0};
  /// 0 the default resolution, 1 `resolution`.
  Tracked<std::uint8_t> resolution_policy{0};
  /// 0 solid, 1 transparent.
  Tracked<std::uint8_t> texture_set_display_policy{0};
  Tracked<mathlib::UVec2> resolution{mathlib::UVec2{4096, 4096}};
};

/// What the UV plane surface was last built for, so that it is rebuilt only
/// when the active layer's size or the aspect changes.
struct UvPlaneCache {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float aspect = 0.0f;
};

/// The editor's fields of the core state. Main thread.
struct EditorState {
  /// The slot's byte and its record. The record is meaningful only while
  /// the byte says so: read it through `running_modal` and `running_stroke`.
  InteractionState interaction = InteractionState::Idle;
  core::state::modal::InteractionRecord interaction_record;
  /// A modal armed by `BeginModal` or `BeginModalAtCenter`.
  std::optional<ModalKind> pending_modal;
  /// The content of the panel last pressed while the slot was idle: picks
  /// the radius slot.
  core::model::ViewportSceneContent interaction_content = core::model::ViewportSceneContent::Scene3d;
  GlobalToolState global_tool_state;
  ToolChoice tools;
  /// The last pointer sample whose panel has a viewport, and the last one of
  /// a hover or release.
  std::optional<PointerAnchor> last_pointer;
  std::optional<PointerAnchor> last_hover_pointer;
  /// Starts out true; cleared when a pointer-driven modal ends at a pointer
  /// release ("OnPoinerDown"). Read by the interface.
  bool pointer_modal_flag = true;

  InspectorKind open_inspector = InspectorKind::None;
  // Stored as sent; the views interpret them.
  std::uint8_t scene_inspector_tab = 0;
  std::uint8_t tool_inspector_tab = 0;
  std::uint8_t color_chart = 0;
  std::uint8_t color_sliders = 0;
  bool show_hex_color = false;
  TouchShortcutMode touch_shortcut_mode = TouchShortcutMode::Camera;
  AssetBrowserState asset_browser;

  /// A scene loaded by a scene import, waiting for the user's choice.
  std::optional<scene_ir::scene::IrScene> pending_import;
  std::optional<InitialDocumentSetup> initial_setup;

  /// A written file to offer to the user through the platform's file share
  /// (the result of an export run into the temporary export folder); the
  /// application frame takes it out (`State::take_pending`). At most one: a
  /// newer one replaces it.
  std::optional<filesys::PersistentFile> pending_file_share;

  UvPlaneCache uv_plane_cache;

  /// The running modal's record: while the slot holds a modal (pointer or
  /// tweak) and its record is a modal's; null otherwise.
  ModalRuntime* running_modal() {
    if (interaction != InteractionState::PointerModal && interaction != InteractionState::TweakModal) return nullptr;
    return std::get_if<ModalRuntime>(&interaction_record);
  }
  const ModalRuntime* running_modal() const { return const_cast<EditorState*>(this)->running_modal(); }
  /// The running stroke's record: while the slot holds a tool stroke and
  /// its record is a stroke's; null otherwise.
  ToolStroke* running_stroke() {
    if (interaction != InteractionState::ToolStroke) return nullptr;
    return std::get_if<ToolStroke>(&interaction_record);
  }
  const ToolStroke* running_stroke() const { return const_cast<EditorState*>(this)->running_stroke(); }
};

}  // namespace core::state::editor
