#pragma once

#include <string>
#include <string_view>

// Texts the scene inspector's lists share. Main thread (the translation is
// read at call time).
namespace ui::panels::scene {

/// `text` up to its first line break: a list row shows one line of a name.
std::string_view first_line(std::string_view text);

/// The translation of `key` with the placeholder `name` replaced by `value`.
std::string filled(std::string_view key, std::string_view name, std::string_view value);

}  // namespace ui::panels::scene
