/*
 * Produces the rows of the blend-mode selector from one fixed list. Both public overloads go
 * through `build` and differ in the backend and in how the locale is obtained: one passes a fixed
 * locale, the other asks for the current one at each label.
 */
#include "application/i18n/blend_mode_options.hpp"

namespace application::i18n {
namespace {

using mathlib::color::BlendMode;

struct Row {
  std::string_view key;  // empty for a separator
  BlendMode mode;
};

// Order here is display order. A separator's `mode` only fills the field; `build` does not read
// it.
constexpr Row kRows[] = {
    {"blend_modes.mix", BlendMode::Mix},
    {"blend_modes.interpolate", BlendMode::Interpolate},
    {"", BlendMode::Mix},
    {"blend_modes.multiply", BlendMode::Multiply},
    {"blend_modes.screen", BlendMode::Screen},
    {"blend_modes.overlay", BlendMode::Overlay},
    {"", BlendMode::Mix},
    {"blend_modes.darken", BlendMode::Darken},
    {"blend_modes.lighten", BlendMode::Lighten},
    {"", BlendMode::Mix},
    {"blend_modes.color_dodge", BlendMode::ColorDodge},
    {"blend_modes.color_burn", BlendMode::ColorBurn},
    {"", BlendMode::Mix},
    {"blend_modes.hard_light", BlendMode::HardLight},
    {"blend_modes.soft_light", BlendMode::SoftLight},
    {"", BlendMode::Mix},
    {"blend_modes.difference", BlendMode::Difference},
    {"blend_modes.exclusion", BlendMode::Exclusion},
};

template <class LocaleOf>
std::vector<BlendModeOption> build(const TranslationBackend& backend, LocaleOf&& locale_of) {
  std::vector<BlendModeOption> out;
  out.reserve(std::size(kRows));
  for (const Row& r : kRows) {
    if (r.key.empty()) {
      // An empty option has no value, which is what `is_separator` tests.
      out.push_back({});
      continue;
    }
    auto text = backend.translate(locale_of(), r.key);
    // Copied into a string, so the option owns its label.
    out.push_back({std::string(text.value_or(r.key)), r.mode});
  }
  return out;
}

}  // namespace

std::vector<BlendModeOption> blend_mode_options(const TranslationBackend& backend,
                                                std::string_view locale) {
  return build(backend, [&] { return locale; });
}

std::vector<BlendModeOption> blend_mode_options() {
  // Declared outside the lambda because the returned view points into this string, which must live
  // until `translate` has finished. Each label replaces it.
  std::shared_ptr<const std::string> held;
  return build(framework_backend(), [&]() -> std::string_view {
    held = current_locale();
    return *held;
  });
}

}  // namespace application::i18n
