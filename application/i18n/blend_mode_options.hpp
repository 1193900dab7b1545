#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/i18n/translation.hpp"
#include "mathlib/color/blend_mode.hpp"

namespace application::i18n {

/// One row of the blend-mode selector: a label and a mode, or a separator
/// (empty label, no value) drawn between groups of modes.
struct BlendModeOption {
  std::string label;
  std::optional<mathlib::color::BlendMode> value;

  bool is_separator() const { return !value.has_value(); }
  friend bool operator==(const BlendModeOption&, const BlendModeOption&) = default;
};

/// The 18 rows of the blend-mode selector (13 modes in five groups with a
/// separator between groups), labelled through `backend` in `locale`; a
/// missing text shows its key. Built afresh on every call. Any thread.
std::vector<BlendModeOption> blend_mode_options(const TranslationBackend& backend,
                                                std::string_view locale);

/// The same with the framework's table in the current locale (read once per
/// label).
std::vector<BlendModeOption> blend_mode_options();

}  // namespace application::i18n
