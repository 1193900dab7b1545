#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "application/tracked/tracked.hpp"
#include "core/model/runtime_cell.hpp"
#include "mathlib/camera/camera.hpp"
#include "mathlib/camera/camera2d.hpp"
#include "mathlib/color/color.hpp"
#include "mathlib/vec.hpp"

// The viewport layout of a document: its panels, what each shows, where its
// cameras stand and how it draws.
namespace core::model {

using application::tracked::Tracked;

/// One panel or two side by side. Stable numbers.
enum class PanelDistribution : std::uint8_t { Single = 0, Split = 1 };
/// How two panels share the window. Stable numbers.
enum class PanelSplitDirection : std::uint8_t { Horizontal = 0, Vertical = 1 };
/// What a panel shows. Stable numbers.
enum class ViewportSceneContent : std::uint8_t { Scene3d = 0, Uv2d = 1, ReferenceBoard = 2 };
/// Shading of the 3D view. Stable numbers.
enum class ShadingMode : std::uint8_t { Flat = 0, Shaded = 1, Pbr = 2 };
/// What the 3D view's light follows. Stable numbers.
enum class LightAnchor : std::uint8_t { Camera = 0, World = 1 };
/// Background of the 3D view. Stable numbers.
enum class Background3d : std::uint8_t { Default = 0, Color = 1, Environment = 2 };
/// Background of the UV view and the reference board. Stable numbers.
enum class Background2d : std::uint8_t { Default = 0, Color = 1 };

/// The 3D camera of a panel and the point it orbits.
struct ViewportCamera3D {
  mathlib::camera::Camera camera;
  mathlib::Vec3 origin;
  /// The projection saved while a temporary orthographic view is shown (the
  /// camera navigation puts it back when the view ends); empty otherwise.
  /// Run-time state: never stored, so a document read back has none.
  std::optional<mathlib::camera::ProjectionType> saved_projection;

  friend bool operator==(const ViewportCamera3D&, const ViewportCamera3D&) = default;
};

/// The 2D camera of a panel's UV view or reference board.
struct ViewportCamera2D {
  mathlib::camera::Camera2D camera;

  friend bool operator==(const ViewportCamera2D&, const ViewportCamera2D&) = default;
};

/// How a panel draws the 3D scene. Every field is tracked; the defaults are
/// those of a new panel. Fields in stored order.
struct Scene3dPanelSettings {
  Tracked<ShadingMode> shading_mode{ShadingMode::Shaded};
  Tracked<bool> use_normal_mapping{true};
  Tracked<LightAnchor> light_anchor{LightAnchor::Camera};
  Tracked<float> shaded_light_intensity{1.5f};
  Tracked<float> shaded_ambient_intensity{0.5f};
  Tracked<float> shaded_specular{1.0f};
  Tracked<float> shaded_roughness{0.6f};
  Tracked<Background3d> background{Background3d::Default};
  Tracked<mathlib::color::Color> background_color{mathlib::color::Color{0.5f, 0.5f, 0.5f, 1.0f}};
  Tracked<float> hdri_intensity{1.0f};
  Tracked<float> wireframe_value{0.1f};
  Tracked<float> wireframe_opacity{0.0f};

  friend bool operator==(const Scene3dPanelSettings&, const Scene3dPanelSettings&) = default;
};

/// How a panel draws the UV layout. Tracked, new-panel defaults, stored order.
struct Scene2dPanelSettings {
  Tracked<bool> use_pixel_grid{true};
  Tracked<float> uv_wire_value{0.1f};
  Tracked<float> uv_wire_opacity{0.4f};
  Tracked<float> uv_padding_opacity{0.5f};
  Tracked<Background2d> background{Background2d::Default};
  Tracked<mathlib::color::Color> background_color{mathlib::color::Color{0.5f, 0.5f, 0.5f, 1.0f}};

  friend bool operator==(const Scene2dPanelSettings&, const Scene2dPanelSettings&) = default;
};

/// How a panel draws the reference board. Tracked, new-panel defaults.
struct ReferenceBoardPanelSettings {
  Tracked<Background2d> background{Background2d::Default};
  Tracked<mathlib::color::Color> background_color{mathlib::color::Color{0.5f, 0.5f, 0.5f, 1.0f}};

  friend bool operator==(const ReferenceBoardPanelSettings&, const ReferenceBoardPanelSettings&) = default;
};

/// A panel's camera navigation state and other run-time lists (defined by
/// the viewport framework).
struct PanelRuntime;

/// One viewport panel. Every panel keeps all three cameras and settings
/// records whatever it shows. Stored fields in stored order; none of them is
/// tracked.
struct Panel {
  ViewportSceneContent content = ViewportSceneContent::Scene3d;
  /// Identity from the process-wide panel counter.
  std::uint64_t id_hash = 0;
  ViewportCamera3D camera_3d;
  ViewportCamera2D camera_2d;
  ViewportCamera2D camera_reference_board;
  Scene3dPanelSettings settings_3d;
  Scene2dPanelSettings settings_2d;
  ReferenceBoardPanelSettings settings_reference_board;

  /// Never stored; absent until the viewport framework sets it up.
  RuntimeCell<PanelRuntime> runtime;

  friend bool operator==(const Panel&, const Panel&) = default;
};

/// A newly made panel: shows the 3D scene; `id_hash` the next value of the
/// process-wide panel counter (0 for the first panel of a run); the 3D
/// camera at (0, 0, 5) looking along -Z with +Y up, near 0.01, far 100, a
/// perspective of 32 degrees, orbiting the origin; both 2D cameras at (0, 0),
/// up (0, 1), size 10; the settings at their defaults with fresh stamps.
/// Any thread.
Panel new_panel();

/// The panels and how they share the window. Stored fields in stored order.
struct PanelLayout {
  std::vector<Panel> panels;
  PanelDistribution distribution = PanelDistribution::Single;
  PanelSplitDirection split_direction = PanelSplitDirection::Horizontal;
  Tracked<float> split_ratio{0.5f};

  /// One new panel, Single, Horizontal, ratio 0.5: a new document's layout.
  static PanelLayout make_default();

  friend bool operator==(const PanelLayout&, const PanelLayout&) = default;
};

}  // namespace core::model
