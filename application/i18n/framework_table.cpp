/*
 * Holds the framework's texts as constant rows of locale, key and text, and hands them out as a
 * view. The blend-mode keys must match those in blend_mode_options.cpp letter for letter, because
 * a key that isn't found appears as the label itself.
 */
#include "application/i18n/translation.hpp"

namespace application::i18n {
namespace {

// The framework's own texts, by locale. Groups: blend_modes, document,
// keymap_entry, keymap_group, scene_io, settings and splash.
constexpr TranslationEntry kTable[] = {
    {"en", "blend_modes.mix", "Mix"},
    {"en", "blend_modes.interpolate", "Interpolate"},
    {"en", "blend_modes.multiply", "Multiply"},
    {"en", "blend_modes.screen", "Screen"},
    {"en", "blend_modes.overlay", "Overlay"},
    {"en", "blend_modes.darken", "Darken"},
    {"en", "blend_modes.lighten", "Lighten"},
    {"en", "blend_modes.color_dodge", "Color Dodge"},
    {"en", "blend_modes.color_burn", "Color Burn"},
    {"en", "blend_modes.hard_light", "Hard Light"},
    {"en", "blend_modes.soft_light", "Soft Light"},
    {"en", "blend_modes.difference", "Difference"},
    {"en", "blend_modes.exclusion", "Exclusion"},
};

}  // namespace

// The array has static storage, so the span stays valid for the whole run and callers need no
// copy.
std::span<const TranslationEntry> framework_translation_table() { return kTable; }

}  // namespace application::i18n
