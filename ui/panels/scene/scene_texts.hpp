#pragma once

#include <string>
#include <string_view>

// Texts the scene inspector's lists share. Main thread (the translation is
// read at call time).
namespace ui::panels::scene {

/// The translation of `key` with the placeholder `name` replaced by `value`.
std::string filled(std::string_view key, std::string_view name, std::string_view value);

}  // namespace ui::panels::scene
