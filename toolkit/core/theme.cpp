/*
 * Turns a style class, variant and interaction state into colours and boxes, computed from small
 * grey tables, an accent colour and a few fixed signal colours. The dark and light themes differ
 * only in their tables; the lookups run the same arithmetic on both, and the split at level 128
 * decides whether a shift lightens or darkens. outline and is_dark take their values from style,
 * so a change there reaches them too.
 */
#include "toolkit/core/theme.hpp"

#include <algorithm>

namespace toolkit::core {

namespace {

std::uint32_t grey(int g, int alpha = 255) {
  const auto v = static_cast<std::uint8_t>(std::clamp(g, 0, 255));
  return rgba(v, v, v, static_cast<std::uint8_t>(alpha));
}

// Lightens a dark level and darkens a light one, so one offset suits both themes: with n = 10, 20
// becomes 30 and 240 becomes 230.
int toward_middle(int g, int n) { return g < 128 ? g + n : g - n; }

int away_from_middle(int g, int n) {
  return g < 128 ? std::max(0, g - n) : std::min(255, g + n);
}

int state_shift(int g, std::uint8_t state) {
  if (state == kHovered) return toward_middle(g, 10);
  if (state == kPressed) return toward_middle(g, 20);
  return g;
}

// The narrowing cast drops the channels above i; index 0 is red and 3 is alpha.
std::uint8_t channel(std::uint32_t c, int i) { return static_cast<std::uint8_t>(c >> (8 * i)); }

// Moves red, green and blue by n: darker on a light colour (sum ≥ 384), lighter
// on a dark one, saturating; alpha kept.
std::uint32_t move_rgb(std::uint32_t c, int n) {
  const int sum = channel(c, 0) + channel(c, 1) + channel(c, 2);
  const int d = sum >= 384 ? -n : n;
  auto m = [&](int i) { return static_cast<std::uint8_t>(std::clamp(channel(c, i) + d, 0, 255)); };
  return rgba(m(0), m(1), m(2), channel(c, 3));
}

// Grey level × 0.7 in single precision, clamped and truncated.
int scaled_grey(std::uint8_t g) {
  return static_cast<int>(std::clamp(static_cast<float>(g) * 0.7f, 0.0f, 255.0f));
}

}  // namespace

Theme Theme::dark() {
  Theme t;
  t.fill_greys = {20, 25, 30, 35};
  t.panel_greys = {40, 50, 75, 90};
  t.text_greys = {200, 150, 220, 220};
  return t;
}

Theme Theme::light() {
  Theme t;
  t.fill_greys = {240, 230, 230, 240};
  t.panel_greys = {210, 205, 190, 220};
  t.text_greys = {40, 60, 20, 20};
  return t;
}

// Only the table lookup is capped: a setting of 5 takes the last extra radius, 1024, but a spacing
// of 5632.
void Theme::apply_spacing(std::uint8_t spacing_setting) {
  static constexpr std::array<std::int32_t, 4> kExtra = {1024, 1536, 1536, 1024};
  radius_extra = kExtra[std::min<std::uint8_t>(spacing_setting, 3)];
  spacing = static_cast<std::int32_t>(spacing_setting) * 1024 + 512;
}

BoxStyle Theme::style(const StyleSpec& spec, std::uint8_t state) const {
  BoxStyle s;
  s.radius = radius;
  // Shared by class 1 variant 0 and class 2. The border comes from the unshifted level, so it
  // stays put while the fill follows the state: the dark theme keeps border 32 beside fills 20, 30
  // and 40.
  auto raised = [&]() {
    BoxStyle r;
    r.fill = grey(state_shift(fill_greys[0], state));
    r.border = grey(toward_middle(fill_greys[0], 12));
    r.border_width = 256;
    r.radius = radius + radius_extra;
    r.shadow_size = 3840;
    r.shadow_offset = 1024;
    return r;
  };
  switch (spec.style_class) {
    case 0:
      if (state == kHovered) {
        s.fill = grey(scaled_grey(panel_greys[0]), 178);
      } else if (state == kPressed) {
        s.fill = grey(scaled_grey(panel_greys[2]), 178);
      } else {
        // A tint shows only during interaction; at rest the result is a default box, without the
        // radius already set in s.
        return BoxStyle{};
      }
      return s;
    case 1:
      if (spec.variant == 0) return raised();
      s.fill = grey(state_shift(fill_greys[std::min<std::uint8_t>(spec.variant, 3)], state));
      if (spec.variant == 2) {
        s.border = grey(toward_middle(fill_greys[2], 12));
        s.border_width = 256;
      }
      return s;
    case 2: {
      BoxStyle r = raised();
      // Replaces the raised border with one taken from the shifted fill, so this one does follow
      // the state: dark fill 20 gives 52, hovered 30 gives 62.
      r.border = move_rgb(r.fill, 32);
      r.border_width = 256;
      return r;
    }
    case 3:
      s.fill = grey(state_shift(panel_greys[std::min<std::uint8_t>(spec.variant, 3)], state));
      return s;
    // Signal boxes ignore the state.
    case 4:
      switch (spec.variant) {
        case 1:
          s.border = accent;
          s.border_width = 512;
          return s;
        case 2: {
          // Alpha is scaled along with the colour: the default accent (20, 100, 200, 255) becomes
          // (3, 15, 30, 38).
          auto c = [&](int i) {
            return static_cast<std::uint8_t>(
                std::clamp(static_cast<float>(channel(accent, i)) * 0.15f, 0.0f, 255.0f));
          };
          s.fill = rgba(c(0), c(1), c(2), c(3));
          s.border = accent;
          s.border_width = 512;
          return s;
        }
        case 3:
          // Moves further from the middle than the panel itself: 40 becomes 20 in the dark theme,
          // 210 becomes 230 in the light one.
          s.fill = grey(away_from_middle(panel_greys[0], 20));
          return s;
        case 4:
          s.border = rgba(20, 100, 200, 255);
          s.border_width = 1024;
          return s;
        case 5:
          s.border = rgba(255, 180, 100, 255);
          s.border_width = 1024;
          return s;
        case 6:
          s.border = rgba(255, 100, 100, 255);
          s.border_width = 1024;
          return s;
        default:
          return BoxStyle{};
      }
    case 5:
      return spec.payload;
    default:
      return BoxStyle{};
  }
}

std::optional<Outline> Theme::outline(std::uint8_t variant) const {
  if (variant == 0 || variant > 6) return std::nullopt;
  // The range check above leaves just the variants that style gives a box of their own, and the
  // normal state is as good as another because class 4 does not read it.
  const BoxStyle s = style(StyleSpec{4, variant, {}}, kNormal);
  return Outline{s.fill, s.border, radius, s.border_width};
}

std::uint32_t Theme::color(const StyleSpec& spec, std::uint8_t state) const {
  switch (spec.style_class) {
    case 0:
      return grey(state_shift(panel_greys[0], state));
    case 1:
      // The default accent sums to 320, which counts as dark, so hovering lightens it to (30, 110,
      // 210).
      if (state == kHovered) return move_rgb(accent, 10);
      if (state == kPressed) return move_rgb(accent, 20);
      return accent;
    case 2:
      return grey(text_greys[std::min<std::uint8_t>(spec.variant, 3)]);
    case 3: {
      // Variants 0 and 1 share text level 1, variant 2 takes level 0, and higher ones take level
      // 2.
      const std::uint8_t i = spec.variant <= 1 ? 1 : spec.variant == 2 ? 0 : 2;
      return grey(text_greys[i]);
    }
    case 4:
      switch (spec.variant) {
        case 0: return rgba(200, 200, 200, 255);
        case 1:
        case 2: return accent;
        // These three literals repeat the border colours in style and have to change together with
        // them.
        case 4: return rgba(20, 100, 200, 255);
        case 5: return rgba(255, 180, 100, 255);
        case 6: return rgba(255, 100, 100, 255);
        default: return 0;
      }
    case 5:
      return spec.payload.fill;
    default:
      return 0;
  }
}

std::int32_t Theme::size(std::uint8_t index) const {
  return std::int32_t{sizes[std::min<std::uint8_t>(index, 3)]} * 256;
}

bool Theme::is_dark() const {
  const std::uint32_t fill = style(StyleSpec{1, 0, {}}, kNormal).fill;
  // For a grey this is the same split as in toward_middle: level 127 sums to 381 and is dark, 128
  // sums to 384 and is not.
  return channel(fill, 0) + channel(fill, 1) + channel(fill, 2) < 384;
}

std::uint8_t Theme::font_index(std::uint8_t text_style) {
  switch (text_style) {
    case 0: return 2;
    case 3: return 1;
    default: return 0;
  }
}

std::uint8_t Theme::icon_atlas_index(std::uint8_t size_class) {
  switch (size_class) {
    case 0: return 0;
    case 1: return 1;
    case 2:
    case 3: return 2;
    default: return 1;
  }
}

}  // namespace toolkit::core
