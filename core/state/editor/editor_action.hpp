#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "core/model/domain.hpp"
#include "core/model/export_profile.hpp"
#include "core/model/layout.hpp"
#include "core/model/texture_set.hpp"
#include "core/state/modal/interaction.hpp"
#include "filesys/persistent_file.hpp"
#include "mathlib/color/blend_mode.hpp"
#include "mathlib/color/color.hpp"
#include "mathlib/vec.hpp"
#include "toolkit/core/input_event.hpp"
#include "toolkit/core/message.hpp"

namespace core::state::tool {
/// A tool instance with its options, shared by reference count and kept
/// behind its own reader-writer lock (defined by the tools).
class ToolPreset;
}  // namespace core::state::tool

// `EditorAction`: the one command through which the interface, the key map,
// the viewport panels and start-up ask the core state for a change. A tagged
// union of 148 payload records, tag 0 to 147, in a fixed order (the tag is
// the position of the record in `EditorPayloads`). Each record holds
// its fields in the order the senders give them.
//
// Field conventions: indices are unsigned 64-bit positions in lists of the
// model or the editor (an index out of range makes an operation do nothing
// unless it says otherwise); a "domain slot" counts the layer-mask domain as
// 0 and custom domain k - 1 as k; enumerations of the document travel as
// their enum types but may hold any byte, so the operations check them
// before storing them into the model.
//
// Sections: enumerations; records carried by payloads; the payloads in tag
// order; the action.
namespace core::state::editor {

using Index = std::uint64_t;
using mathlib::color::BlendMode;
using mathlib::color::Color;

// ---------------------------------------------------------------------------
// Enumerations

/// The inspector pages, 255 meaning that none is open. Stable numbers.
enum class InspectorKind : std::uint8_t { Tool = 0, Layer = 1, Scene = 2, Viewport = 3, Document = 4, None = 255 };

/// The docked view's two-way toggle for touch input. Stable numbers.
enum class TouchShortcutMode : std::uint8_t { Camera = 0, Tool = 1 };

/// The tool kinds, in the tool gallery's order. Stable numbers.
enum class ToolKind : std::uint8_t {
  PaintBrush = 0,
  Eraser = 1,
  SmoothBrush = 2,
  SmudgeBrush = 3,
  Gradient = 4,
  ShapeClip = 5,
  PixelPencil = 6,
  Sampler = 7,
  Filter = 8,
  Stamp = 9,
  Decal = 10,
  TriangleSelection = 11,
  SymmetryOrigin = 12,
  PartialVisibility = 13,
  Fill = 14,
};

/// The key map's temporary tool choices. Stable numbers.
enum class ToolOverride : std::uint8_t { Sampler = 0, Smooth = 1, Selection = 2, Fill = 3, PartialVisibility = 4 };

/// What a modal interaction edits (the interaction slot's records).
using core::state::modal::ModalKind;

/// The kind of layer `AddLayer` makes: "New Canvas" or "New Fill". Stable
/// numbers.
enum class NewLayerKind : std::uint8_t { Canvas = 0, Fill = 1 };

/// What `UseAsset` does with an asset: 0 to 3 are the tool's asset slots.
/// Stable numbers.
enum class AssetUsage : std::uint8_t {
  PaintColor = 0,
  BrushAlpha = 1,
  StencilInfluence = 2,
  TriplanarInfluence = 3,
  ViewportHdri = 4,
  NewImageReference = 5,
  NewLayer = 6,
};

// ---------------------------------------------------------------------------
// Records carried by payloads

/// Width then height.
struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(Size, Size) = default;
};

/// A pointer sample of a viewport panel: the toolkit's pointer record, its
/// position in the panel's render pixels; phase 0 press, 1 move, 2 hover,
/// 3 release.
using PointerSample = toolkit::core::PointerInput;

/// A recognised touch gesture of a viewport panel (kinds below 5).
using ViewportGestureRecord = toolkit::core::GestureEvent;

/// A camera navigation input of a viewport panel: the toolkit's input event
/// as the panel received it (pointer, key state, key, text, wheel).
using CameraInputEvent = toolkit::core::InputEvent;

/// A command of the on-screen camera navigation widget.
struct CameraWidgetCommand {
  enum class Kind : std::uint8_t { Begin = 0, Velocity = 1, End = 2, AxisView = 3 };
  Kind kind = Kind::Begin;
  /// The navigation mode (Begin, End) or the axis (AxisView: 0 X, 1 Y, 2 Z).
  std::uint8_t mode = 0;
  /// Bit 0: look along the negative axis (AxisView).
  std::uint8_t flags = 0;
  /// Bit 0 (AxisView): move the camera's target to its position first.
  std::uint8_t option = 0;
  /// Velocity: the navigation step.
  mathlib::Vec2 velocity;
};

/// An asset of the asset library as actions carry it.
struct AssetRef {
  /// The asset's path relative to its folder.
  filesys::SharedPath name;
  std::uint64_t id = 0;
  /// 0, 1 and 2 pictures (2 the HDR ones), 3 not a picture.
  std::uint8_t kind = 0;
};

/// An action's file: a placeholder until the sender sets one.
inline filesys::PersistentFile no_file() { return filesys::PersistentFile::embedded({}); }

// ---------------------------------------------------------------------------
// The payloads, in tag order

// 0 to 9: pointer, camera and modal input (accepted while the editor is busy)
struct ViewportPointer { Index panel = 0; PointerSample sample; };
struct ViewportGesture { Index panel = 0; ViewportGestureRecord gesture; mathlib::Vec2 position; };
struct ViewportCamera { Index panel = 0; CameraInputEvent event; };
struct ViewportCameraScroll { CameraWidgetCommand command; Index panel = 0; };
struct ViewportCameraKey { CameraInputEvent event; };
struct BeginModal { ModalKind kind = ModalKind::Radius; };
struct CancelModal {};
struct BeginModalAtCenter { ModalKind kind = ModalKind::Radius; };
struct TweakDrag { float delta = 0.0f; };
struct EndTweak {};

// 10 to 16: interface state
struct ToggleInspector { InspectorKind inspector = InspectorKind::None; };
struct SetSceneInspectorTab { std::uint8_t tab = 0; };
struct SetToolInspectorTab { std::uint8_t tab = 0; };
struct SetColorChart { std::uint8_t chart = 0; };
struct SetColorSliders { std::uint8_t sliders = 0; };
struct SetShowHexColor { bool shown = false; };
struct SetTouchShortcutMode { TouchShortcutMode mode = TouchShortcutMode::Camera; };

// 17 to 24: tools
struct SelectTool { ToolKind kind = ToolKind::PaintBrush; };
struct SelectToolPreset { std::shared_ptr<core::state::tool::ToolPreset> tool; };
struct OverrideTool { ToolOverride tool_override = ToolOverride::Sampler; };
struct RestorePreviousTool {};
struct ResetToolRadius {};
struct StepToolRadius { float pixels = 0.0f; };
struct SetToolRadius { float radius = 0.0f; };
struct ResetToolFlow {};

// 25 to 30: viewport panels
struct SetPanelDistribution { core::model::PanelDistribution distribution = core::model::PanelDistribution::Single; };
struct SwapPanels {};
struct ClosePanel { Index panel = 0; };
struct SetPanelSplitDirection { core::model::PanelSplitDirection direction = core::model::PanelSplitDirection::Horizontal; };
struct SetPanelContent { Index panel = 0; core::model::ViewportSceneContent content = core::model::ViewportSceneContent::Scene3d; };
struct SetPanelProjection { Index panel = 0; bool perspective = true; };

// 31 to 40: assets
struct SetAssetBrowserVisible { bool visible = false; };
struct AddAssetFolder { filesys::SharedPath folder; };
struct SelectAssetFolder { std::optional<Index> folder; };
struct RenameAssetDirectory { Index folder = 0; std::string name; };
struct ReloadAssetDirectory { Index folder = 0; };
struct RemoveAssetDirectory { Index folder = 0; };
struct AssetManagerThumbnailsUpdated {};
struct SetAssetSearch { std::string search; };
struct UseAsset { AssetRef asset; AssetUsage usage = AssetUsage::PaintColor; };
struct SetAssetSlot { std::uint8_t slot = 0; };

// 41 to 66: surfaces, symmetry, triangles
struct ImportMeshSurface { filesys::PersistentFile file = no_file(); };
struct SelectSurface { Index surface = 0; };
struct RemoveSurface { Index surface = 0; };
struct SetSurfaceName { Index surface = 0; std::string name; };
struct ToggleSurfaceMute { Index surface = 0; };
struct ToggleSurfaceSolo { Index surface = 0; };
struct ShowAllSurfaces {};
struct ClearSurfaceTextureSet { Index surface = 0; };
struct ImportNormalMap { Index surface = 0; filesys::PersistentFile file = no_file(); };
struct ClearNormalMap { Index surface = 0; };
struct SetSymmetry { Index surface = 0; std::uint8_t axis = 0; bool enabled = false; };
struct SetUvSymmetry { Index surface = 0; std::uint8_t axis = 0; bool enabled = false; };
struct ClearSymmetryTranslation { Index surface = 0; };
struct CenterSymmetryOrigin { Index surface = 0; };
struct TranslateSymmetryToSelection { Index surface = 0; };
struct ClearSymmetryRotation { Index surface = 0; };
struct SetUvSymmetryRotation { Index surface = 0; float degrees = 0.0f; };
struct TranslateUvSymmetryToSelection { Index surface = 0; };
struct ClearUvSymmetryRotation { Index surface = 0; };
struct ClearUvSymmetryTranslation { Index surface = 0; };
struct SetAllTriangleSelection { bool selected = false; };
struct SetSurfaceTriangleSelection { Index surface = 0; bool selected = false; };
struct InvertTriangleSelection { Index surface = 0; };
struct SetAllTriangleVisibility { Index surface = 0; bool visible = false; };
struct InvertTriangleVisibility { Index surface = 0; };
struct HideUnselectedTriangles { Index surface = 0; };

// 67 to 76: environment and texture sets
struct SetEnvironmentHdri { filesys::PersistentFile file = no_file(); };
struct CreateTextureSet { std::string name; };
struct RemoveTextureSet { Index texture_set = 0; };
struct RenameTextureSet { Index texture_set = 0; std::string name; };
struct AssignTextureSetToSurface { Index texture_set = 0; Index surface = 0; };
struct SetTextureSetReferenceResolution { Index texture_set = 0; Size resolution; };
struct SetTextureSetPadding { Index texture_set = 0; std::uint32_t padding = 0; };
struct SetTextureSetDisplayMode { Index texture_set = 0; core::model::TextureSetDisplayMode mode = core::model::TextureSetDisplayMode::CpuDeferred; };
struct SetTextureSetUvAspectRatio { Index texture_set = 0; core::model::TextureSetUvAspectRatio ratio = core::model::TextureSetUvAspectRatio::ReferenceResolution; };
struct SetTextureSetInterpolationMode { Index texture_set = 0; core::model::TextureSetInterpolationMode mode = core::model::TextureSetInterpolationMode::Nearest; };

// 77 to 98: layers, masks, layer images
struct ActivateLayer { Index texture_set = 0; Index layer = 0; };
struct SetLayerVisibility { Index texture_set = 0; Index layer = 0; bool visible = false; };
struct RepositionLayer { Index texture_set = 0; Index layer = 0; Index new_position = 0; };
struct DeleteLayer { Index texture_set = 0; Index layer = 0; };
struct DuplicateLayer { Index texture_set = 0; Index layer = 0; };
struct RenameLayer { Index texture_set = 0; Index layer = 0; std::string name; };
struct AddLayer { Index texture_set = 0; NewLayerKind kind = NewLayerKind::Canvas; };
struct SetLayerOpacity { Index texture_set = 0; Index layer = 0; float opacity = 1.0f; };
struct ResizeLayer { Index texture_set = 0; Index layer = 0; Size resolution; };
struct SetLayerBlendMode { Index texture_set = 0; Index layer = 0; BlendMode mode = BlendMode::Mix; };
struct SetLayerAlphaLock { Index texture_set = 0; Index layer = 0; bool locked = false; };
/// `storage`: 0 Disabled, 1 Constant, anything else Canvas.
struct SetLayerDomainStorage { Index texture_set = 0; Index layer = 0; Index domain = 0; std::uint8_t storage = 0; };
struct SetLayerDomainConstantColor { Index texture_set = 0; Index layer = 0; Index domain = 0; Color color; };
struct FillLayer { Index texture_set = 0; Index layer = 0; Index domain = 0; Color color; };
struct MergeLayerDown { Index texture_set = 0; Index layer = 0; };
struct CollapseAllBelow { Index texture_set = 0; Index layer = 0; };
struct AddLayerMask { Index texture_set = 0; Index layer = 0; float fill = 1.0f; };
struct InvertLayerMask { Index texture_set = 0; Index layer = 0; };
struct ClearLayerMask { Index texture_set = 0; Index layer = 0; };
struct ImportImageToLayer { Index texture_set = 0; Index layer = 0; Index domain = 0; filesys::PersistentFile file = no_file(); };
struct ExportLayerImage { Index texture_set = 0; Index layer = 0; Index domain = 0; filesys::PersistentFile file = no_file(); };
struct ImportImageToActiveLayer { Index domain = 0; filesys::PersistentFile file = no_file(); };

// 99 to 110: domains
/// No name and an empty name differ: without one the domain is numbered.
struct AddDomain { std::optional<std::string> name; core::model::DomainUsage usage = core::model::DomainUsage::Color; core::model::CanvasFormat format = core::model::CanvasFormat::ByteColor; };
struct RemoveDomain { Index domain = 0; };
struct RenameDomain { Index domain = 0; std::string name; };
struct SetDomainUsage { Index domain = 0; core::model::DomainUsage usage = core::model::DomainUsage::Color; };
struct SetDomainFormat { Index domain = 0; core::model::CanvasFormat format = core::model::CanvasFormat::ByteColor; };
struct SetDomainStochasticDithering { Index domain = 0; bool enabled = false; };
struct SetDomainEditEnabled { Index domain = 0; bool enabled = false; };
struct ToggleDomainEditEnabled { Index domain = 0; };
struct SoloDomainEditEnabled { Index domain = 0; };
struct SetDisplayColorOverride { std::optional<Index> domain; };
struct SwapDomainPaintColors { Index domain = 0; };
struct SwapAllPaintColors {};

// 111 to 119: references, stencil, framing, picking
struct ImportReferenceImage { filesys::PersistentFile file = no_file(); };
struct ShowReferenceImage { Index reference = 0; };
struct DeleteReferenceImage { Index reference = 0; };
struct ToggleReferenceImageVisibility { Index reference = 0; };
struct ResetStencilPosition {};
struct ResetStencilRotation {};
struct ResetStencilScale {};
struct FrameScene { Index panel = 0; };
struct PickSurface { Index panel = 0; mathlib::Vec2 position; };

// 120 to 138: export profile and export runs
struct CreateExportTexture { std::string name; };
struct RemoveExportTexture { Index export_texture = 0; };
struct DuplicateExportTexture { Index export_texture = 0; };
struct SelectExportTexture { Index export_texture = 0; };
struct SetExportTextureName { Index export_texture = 0; std::string name; };
struct SetExportFileFormat { Index export_texture = 0; core::model::ImageFormat format = core::model::ImageFormat::Png; };
struct SetExportTextureSet { Index export_texture = 0; Index texture_set = 0; };
struct SetExportChannelPolicy { Index export_texture = 0; core::model::ChannelPolicty policy = core::model::ChannelPolicty::RGBAChannels; };
struct SetExportLayerPolicy { Index export_texture = 0; core::model::LayerPolicy policy = core::model::LayerPolicy::AllLayers; };
struct SetExportLayerIndex { Index export_texture = 0; Index layer = 0; };
struct SetExportResolutionPolicy { Index export_texture = 0; core::model::ResultionPolicy policy = core::model::ResultionPolicy::TextureSet; };
struct SetExportResolutionOverride { Index export_texture = 0; Size resolution; };
struct SetExportTextureActive { Index export_texture = 0; bool active = false; };
/// `slot` 0 to 3 (red, green, blue, alpha); no channel empties the slot.
struct SetExportChannel { Index export_texture = 0; Index slot = 0; std::optional<core::model::ExportChannel> channel; };
struct ExportOneTexture { Index export_texture = 0; std::optional<filesys::SharedPath> folder; };
struct ExportAllTextures { std::optional<filesys::SharedPath> folder; };
struct ClearExportProfile {};
struct GenerateDefaultExportProfile {};
struct SetAllExportTexturesActive { bool active = false; };

// 139 to 147: scene import and document set-up
struct ImportScene { filesys::PersistentFile file = no_file(); };
struct ImportSceneFile { filesys::PersistentFile file = no_file(); };
struct AddPendingSceneToDocument {};
struct CreateDocumentFromPendingScene {};
struct DiscardPendingScene {};
struct ImportSceneIntoSetup { filesys::PersistentFile file = no_file(); };
struct ClearSetupScene {};
struct NewDocument {};
struct SkipSetup {};

// ---------------------------------------------------------------------------
// The action

/// The number of action kinds; tags run from 0 to 147.
inline constexpr std::size_t kEditorActionCount = 148;

/// A list of payload record types with what the action needs of it at
/// compile time, all computed by folds over the list: nothing here grows
/// with a record's position (the 148-way `std::variant` the action held
/// before cost every file that built or copied one tens of seconds of
/// compile time, because the library's variant recurses once per position).
template <typename... Records>
struct EditorPayloadList {
  static constexpr std::size_t count = sizeof...(Records);

  /// The position of `T` in the list, `count` when it is not a record.
  template <typename T>
  static constexpr std::size_t index_of() {
    std::size_t index = 0;
    const bool found = ((std::is_same_v<T, Records> ? true : (++index, false)) || ...);
    return found ? index : count;
  }

  static constexpr std::size_t largest_size() {
    std::size_t size = 1;
    ((size = sizeof(Records) > size ? sizeof(Records) : size), ...);
    return size;
  }

  static constexpr std::size_t largest_alignment() {
    std::size_t alignment = 1;
    ((alignment = alignof(Records) > alignment ? alignof(Records) : alignment), ...);
    return alignment;
  }

  /// Calls `f` with the record of position `index` that `record` points to,
  /// as a reference to `Record` (const when `Record` is a const pointer).
  /// Every call of `f` must return the same type. The table has one entry
  /// per record: it is built in the file that calls `visit` only.
  template <typename F, typename Record>
  static decltype(auto) visit(std::size_t index, Record* record, F& f) {
    constexpr bool kConst = std::is_const_v<Record>;
    using First = typename Front<Records...>::type;
    using Result = decltype(f(std::declval<std::conditional_t<kConst, const First&, First&>>()));
    using Call = Result (*)(Record*, F&);
    static constexpr Call kCalls[] = {&call<std::conditional_t<kConst, const Records, Records>, Result, F>...};
    return kCalls[index](record, f);
  }

 private:
  template <typename T, typename...>
  struct Front {
    using type = T;
  };

  template <typename R, typename Result, typename F, typename Record>
  static Result call(Record* record, F& f) {
    return f(*std::launder(static_cast<R*>(record)));
  }
};

/// The payload records in tag order: a record's tag is its position here.
using EditorPayloads = EditorPayloadList<
    ViewportPointer, ViewportGesture, ViewportCamera, ViewportCameraScroll, ViewportCameraKey, BeginModal,
    CancelModal, BeginModalAtCenter, TweakDrag, EndTweak, ToggleInspector, SetSceneInspectorTab,
    SetToolInspectorTab, SetColorChart, SetColorSliders, SetShowHexColor, SetTouchShortcutMode, SelectTool,
    SelectToolPreset, OverrideTool, RestorePreviousTool, ResetToolRadius, StepToolRadius, SetToolRadius,
    ResetToolFlow, SetPanelDistribution, SwapPanels, ClosePanel, SetPanelSplitDirection, SetPanelContent,
    SetPanelProjection, SetAssetBrowserVisible, AddAssetFolder, SelectAssetFolder, RenameAssetDirectory,
    ReloadAssetDirectory, RemoveAssetDirectory, AssetManagerThumbnailsUpdated, SetAssetSearch, UseAsset,
    SetAssetSlot, ImportMeshSurface, SelectSurface, RemoveSurface, SetSurfaceName, ToggleSurfaceMute,
    ToggleSurfaceSolo, ShowAllSurfaces, ClearSurfaceTextureSet, ImportNormalMap, ClearNormalMap, SetSymmetry,
    SetUvSymmetry, ClearSymmetryTranslation, CenterSymmetryOrigin, TranslateSymmetryToSelection,
    ClearSymmetryRotation, SetUvSymmetryRotation, TranslateUvSymmetryToSelection, ClearUvSymmetryRotation,
    ClearUvSymmetryTranslation, SetAllTriangleSelection, SetSurfaceTriangleSelection, InvertTriangleSelection,
    SetAllTriangleVisibility, InvertTriangleVisibility, HideUnselectedTriangles, SetEnvironmentHdri,
    CreateTextureSet, RemoveTextureSet, RenameTextureSet, AssignTextureSetToSurface,
    SetTextureSetReferenceResolution, SetTextureSetPadding, SetTextureSetDisplayMode, SetTextureSetUvAspectRatio,
    SetTextureSetInterpolationMode, ActivateLayer, SetLayerVisibility, RepositionLayer, DeleteLayer,
    DuplicateLayer, RenameLayer, AddLayer, SetLayerOpacity, ResizeLayer, SetLayerBlendMode, SetLayerAlphaLock,
    SetLayerDomainStorage, SetLayerDomainConstantColor, FillLayer, MergeLayerDown, CollapseAllBelow,
    AddLayerMask, InvertLayerMask, ClearLayerMask, ImportImageToLayer, ExportLayerImage,
    ImportImageToActiveLayer, AddDomain, RemoveDomain, RenameDomain, SetDomainUsage, SetDomainFormat,
    SetDomainStochasticDithering, SetDomainEditEnabled, ToggleDomainEditEnabled, SoloDomainEditEnabled,
    SetDisplayColorOverride, SwapDomainPaintColors, SwapAllPaintColors, ImportReferenceImage,
    ShowReferenceImage, DeleteReferenceImage, ToggleReferenceImageVisibility, ResetStencilPosition,
    ResetStencilRotation, ResetStencilScale, FrameScene, PickSurface, CreateExportTexture, RemoveExportTexture,
    DuplicateExportTexture, SelectExportTexture, SetExportTextureName, SetExportFileFormat, SetExportTextureSet,
    SetExportChannelPolicy, SetExportLayerPolicy, SetExportLayerIndex, SetExportResolutionPolicy,
    SetExportResolutionOverride, SetExportTextureActive, SetExportChannel, ExportOneTexture, ExportAllTextures,
    ClearExportProfile, GenerateDefaultExportProfile, SetAllExportTexturesActive, ImportScene, ImportSceneFile,
    AddPendingSceneToDocument, CreateDocumentFromPendingScene, DiscardPendingScene, ImportSceneIntoSetup,
    ClearSetupScene, NewDocument, SkipSetup>;
static_assert(EditorPayloads::count == kEditorActionCount);

/// Whether `T` is a payload record (exactly, without qualifiers).
template <typename T>
inline constexpr bool kIsEditorPayload = EditorPayloads::index_of<T>() < kEditorActionCount;

/// The tag of the payload record `T`.
template <typename T>
inline constexpr std::uint8_t kTagOf = [] {
  static_assert(kIsEditorPayload<T>, "not an editor action payload");
  return static_cast<std::uint8_t>(EditorPayloads::index_of<T>());
}();

/// One editor command. A plain value: a copy deep-copies its owned texts
/// and shares its shared paths and tool instance. Built from any payload
/// record (`EditorAction action = AddLayer{0, NewLayerKind::Fill};`); read
/// with `tag` and `get_if`, or with `visit` where every record needs a
/// case (the dispatcher). Any thread; the dispatcher runs on the main thread.
///
/// A tagged union: the record lives in the action's own storage. Building
/// one from a record costs the including file that record's constructor
/// only; copying, moving and destroying go through a table of the records'
/// operations built once, in editor_action.cpp.
class EditorAction {
 public:
  template <typename T>
    requires kIsEditorPayload<std::remove_cvref_t<T>>
  EditorAction(T&& payload)  // NOLINT: implicit on purpose
      : tag_(kTagOf<std::remove_cvref_t<T>>) {
    ::new (static_cast<void*>(storage_)) std::remove_cvref_t<T>(std::forward<T>(payload));
  }

  EditorAction(const EditorAction& other);
  EditorAction(EditorAction&& other) noexcept;
  EditorAction& operator=(const EditorAction& other);
  EditorAction& operator=(EditorAction&& other) noexcept;
  ~EditorAction();

  /// The action of tag `tag` (below `kEditorActionCount`) with a payload of
  /// default values. For senders that know only the tag, and for tests.
  static EditorAction with_default_payload(std::uint8_t tag);

  /// The tag, 0 to 147.
  std::uint8_t tag() const { return tag_; }

  /// The payload when it is a `T`, else null.
  template <typename T>
    requires kIsEditorPayload<T>
  const T* get_if() const {
    return tag_ == kTagOf<T> ? std::launder(reinterpret_cast<const T*>(storage_)) : nullptr;
  }
  template <typename T>
    requires kIsEditorPayload<T>
  T* get_if() {
    return tag_ == kTagOf<T> ? std::launder(reinterpret_cast<T*>(storage_)) : nullptr;
  }

  /// Calls `f` with the payload record (`R&`, or `const R&` on a const
  /// action) and returns what it returns; `f` takes every record and
  /// returns one type for all. Instantiates `f` for all 148 records in the
  /// calling file: use `tag` and `get_if` where a few records matter.
  template <typename F>
  decltype(auto) visit(F&& f) {
    return EditorPayloads::visit(tag_, static_cast<void*>(storage_), f);
  }
  template <typename F>
  decltype(auto) visit(F&& f) const {
    return EditorPayloads::visit(tag_, static_cast<const void*>(storage_), f);
  }

 private:
  alignas(EditorPayloads::largest_alignment()) std::byte storage_[EditorPayloads::largest_size()];
  std::uint8_t tag_;
};

/// The action boxed as an application message (its type identity is
/// `ValueMessage<EditorAction>`).
std::unique_ptr<toolkit::core::Message> box_editor_action(EditorAction action);

/// The action a message holds, or null for any other message.
const EditorAction* editor_action_of(const toolkit::core::Message& message);

}  // namespace core::state::editor
