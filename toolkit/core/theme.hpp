#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "toolkit/core/style.hpp"

namespace toolkit::core {

/// A widget's name for a look: a class byte (0 tint, 1 fill, 2 outlined fill,
/// 3 panel, 4 signal, 5 explicit), a variant byte and, for class 5, the explicit
/// style (its fill is the explicit colour of `Theme::color`).
struct StyleSpec {
  std::uint8_t style_class = 0;
  std::uint8_t variant = 0;
  BoxStyle payload{};

  friend bool operator==(const StyleSpec&, const StyleSpec&) = default;
};

/// Interaction states a style is asked for.
enum StyleState : std::uint8_t { kNormal = 0, kHovered = 1, kPressed = 2 };

/// A signal outline (`Theme::outline`).
struct Outline {
  std::uint32_t fill = 0;
  std::uint32_t border = 0;
  std::int32_t radius = 0;
  std::int32_t border_width = 0;

  friend bool operator==(const Outline&, const Outline&) = default;
};

/// The interface theme: turns style specifications and interaction states into
/// concrete colours and boxes, so widgets never name literal colours. Colours are
/// RGBA8 with red in the lowest byte; lengths are logical units (1/256 px). A plain
/// value; shared read-only by the frame (main thread).
class Theme {
 public:
  std::uint32_t accent = rgba(20, 100, 200, 255);
  std::array<std::uint8_t, 4> fill_greys{};   ///< filled boxes
  std::array<std::uint8_t, 4> panel_greys{};  ///< panels and overlay tints
  std::array<std::uint8_t, 4> text_greys{};   ///< foreground colours
  std::array<std::uint8_t, 4> sizes{12, 14, 16, 24};  ///< text sizes, whole pixels
  std::int32_t radius = 1280;
  std::int32_t radius_extra = 1280;  ///< added to the radius of raised boxes
  std::int32_t spacing = 768;        ///< spacing × 1024 + 512 of the spacing setting

  /// The dark theme.
  static Theme dark();
  /// The light theme (the dark one with light tones).
  static Theme light();

  /// Writes the spacing setting (0 compact, 1 default, 2 spacious) into the theme:
  /// the extra radius from the table 1024, 1536, 1536, 1024 (values above 3 count as
  /// 3) and the spacing value s × 1024 + 512.
  void apply_spacing(std::uint8_t spacing_setting);

  /// The box style of `spec` in `state` (0 normal, 1 hovered, 2 pressed).
  BoxStyle style(const StyleSpec& spec, std::uint8_t state) const;
  /// The outline of signal variant `variant`: none for 0 (and above 6), else the
  /// signal's fill, border and width with the theme's corner radius.
  std::optional<Outline> outline(std::uint8_t variant) const;
  /// The foreground colour of `spec` in `state`.
  std::uint32_t color(const StyleSpec& spec, std::uint8_t state) const;
  /// Text size `index` (0..3; larger indices count as 3) in logical units.
  std::int32_t size(std::uint8_t index) const;
  /// True when the window background (class 1, variant 0, normal) has red + green +
  /// blue below 384.
  bool is_dark() const;
  /// Font index of a text style: 0 → 2, 1 → 0, 2 → 0, 3 → 1 (others 0).
  static std::uint8_t font_index(std::uint8_t text_style);
  /// Icon atlas index of an icon size class: 0 → 0, 1 → 1, 2 and 3 → 2, above → 1.
  static std::uint8_t icon_atlas_index(std::uint8_t size_class);
};

}  // namespace toolkit::core
