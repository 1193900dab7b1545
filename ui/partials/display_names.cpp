#include "ui/partials/display_names.hpp"

#include "core/model/mesh_surface.hpp"

namespace ui::partials {

// Cutting at the first CR or LF byte is safe in UTF-8: neither byte occurs
// inside a multi-byte sequence.
std::string_view first_line(std::string_view text) { return text.substr(0, text.find_first_of("\r\n")); }

std::string surface_display_name(const core::model::MeshSurface& surface, std::size_t index) {
  if (surface.name.empty()) return "Surface " + std::to_string(index);
  return std::string(first_line(surface.name));
}

}  // namespace ui::partials
