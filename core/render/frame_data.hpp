#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The byte layouts of a viewport panel's uniforms as the programs read them:
// the frame data of the scene programs, the viewport definition and opacity
// of the overlay and draw-list programs, and the near and far planes of the
// 3D shape draw list. Plain values; any thread.
namespace core::render {

/// How a panel draws: lighting, background, wireframe and overlay settings
/// (96 bytes, nested in `FrameData`).
struct ViewportSettings {
  std::array<float, 3> background_color{};
  /// 0 flat (base colour only), 1 simple light, 2 image-based lighting.
  std::uint32_t shading_mode = 0;
  std::array<float, 3> theme_background_color{};
  /// 0 theme colour, 1 custom colour, 2 environment image.
  std::uint32_t background_mode = 0;
  float light_intensity = 0;
  float ambient_intensity = 0;
  float specular = 0;
  /// The programs raise it to at least 0.04.
  float roughness = 0;
  /// 0 light anchored to the camera, otherwise fixed in the world.
  std::uint32_t light_anchor = 0;
  float environment_intensity = 0;
  float wireframe_value = 0;
  float wireframe_opacity = 0;
  float uv_padding_opacity = 0;
  /// Bits: 1 selection active, 2 selection overlay shown, 4 symmetry overlay
  /// shown.
  std::uint32_t overlays = 0;
  /// Symmetry axis colours, RGBA8 with red in the lowest byte.
  std::uint32_t symm_color_x = 0;
  std::uint32_t symm_color_y = 0;
  std::uint32_t symm_color_z = 0;
  std::array<std::uint32_t, 3> padding{};
};
static_assert(sizeof(ViewportSettings) == 96);
static_assert(offsetof(ViewportSettings, shading_mode) == 12 && offsetof(ViewportSettings, background_mode) == 28 &&
              offsetof(ViewportSettings, light_anchor) == 48 && offsetof(ViewportSettings, overlays) == 68 &&
              offsetof(ViewportSettings, symm_color_z) == 80);

/// The symmetry axis colours: X (190, 70, 70), Y (85, 150, 80), Z (75, 100,
/// 190), all opaque.
inline constexpr std::uint32_t kSymmetryColorX = 0xFF4646BEu;
inline constexpr std::uint32_t kSymmetryColorY = 0xFF509655u;
inline constexpr std::uint32_t kSymmetryColorZ = 0xFFBE644Bu;

/// What every scene program reads of its panel (400 bytes, uniform layout).
/// Matrices are column-major.
struct FrameData {
  std::array<float, 16> view_proj{};      ///< world to clip
  std::array<float, 16> inv_view_proj{};  ///< clip to world
  std::array<float, 16> view{};           ///< world to view
  std::array<float, 16> inv_view{};       ///< view to world
  /// Render width, height, 1 / width, 1 / height (pixels of the panel's
  /// render targets).
  std::array<float, 4> size{};
  std::array<float, 3> camera_position{};
  float near = 0;
  float far = 0;
  /// The window's display scale; 1 when the scale is not positive.
  float display_scale = 0;
  std::array<float, 2> padding{};
  ViewportSettings viewport;
};
static_assert(sizeof(FrameData) == 400);
static_assert(offsetof(FrameData, size) == 256 && offsetof(FrameData, camera_position) == 272 &&
              offsetof(FrameData, near) == 284 && offsetof(FrameData, display_scale) == 292 &&
              offsetof(FrameData, viewport) == 304);

/// Where a panel lies in the window, in pixels of the window's drawing
/// surface (48 bytes).
struct ViewportDefinition {
  std::array<float, 2> window_size{};
  std::array<float, 2> inverse_window_size{};
  std::array<float, 2> viewport_size{};
  std::array<float, 2> inverse_viewport_size{};
  /// The panel's top-left corner.
  std::array<float, 2> viewport_origin{};
  /// Always (0, 0).
  std::array<float, 2> _padding{};

  friend bool operator==(const ViewportDefinition&, const ViewportDefinition&) = default;
};
static_assert(sizeof(ViewportDefinition) == 48);

/// The 80 bytes of a panel's custom draw data: the viewport definition, the
/// overlay opacity at byte 48 (`CustomDrawUniforms` to the programs), zeros.
struct CustomDrawData {
  ViewportDefinition viewport;
  float opacity_modulate = 0;
  std::array<std::uint32_t, 7> padding{};

  /// The content of a new buffer, which no real panel can equal: sizes of
  /// 2^32 pixels, their inverses 2^-32, origin 0 and the largest opacity.
  static CustomDrawData initial();
};
static_assert(sizeof(CustomDrawData) == 80 && offsetof(CustomDrawData, opacity_modulate) == 48);

/// The near and far planes of the 3D shape draw list's depth test.
struct ProjectConstants {
  float near = 0.1f;
  float far = 1000.0f;

  friend bool operator==(const ProjectConstants&, const ProjectConstants&) = default;
};
static_assert(sizeof(ProjectConstants) == 8);

}  // namespace core::render
