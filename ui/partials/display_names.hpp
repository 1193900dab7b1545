#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace core::model {
struct MeshSurface;
}

// How the interface names what the user reads in more than one place, so
// that the scene inspector, the status bar and the lists agree. Pure; any
// thread.
namespace ui::partials {

/// `text` up to its first carriage return or line feed: a row shows one line
/// of a name.
std::string_view first_line(std::string_view text);

/// The name of surface `index` as the interface shows it: the first line of
/// its name, or "Surface " and the index counted from 0 when the name is
/// empty (untranslated, as the scene inspector lists it).
std::string surface_display_name(const core::model::MeshSurface& surface, std::size_t index);

}  // namespace ui::partials
