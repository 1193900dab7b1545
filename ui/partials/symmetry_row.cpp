/*
 * Builds three buttons from the surface's stored axis flags, each holding a ready-made action. The
 * row itself keeps no state: a click posts the action, and the buttons show the result when the
 * row is built again.
 */
#include "ui/partials/symmetry_row.hpp"

#include <array>
#include <memory>
#include <string_view>

#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/node_background.hpp"
#include "ui/partials/layout_parts.hpp"

namespace ui::partials {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;

namespace {

struct Axis {
  std::string_view letter;
  std::uint32_t colour;
};
// The position in this array is the axis number sent in `SetSymmetry` and the index into the
// surface's flags, so the order must stay X, Y, Z.
constexpr std::array<Axis, 3> kAxes = {{{"X", tk::rgba(190, 70, 70, 255)},
                                        {"Y", tk::rgba(85, 150, 80, 255)},
                                        {"Z", tk::rgba(75, 100, 190, 255)}}};

}  // namespace

tk::Node build_symmetry_row(const core::state::State& state, std::size_t surface) {
  tk::Node out = row(0.5f).with_id("symm_row").with_grow(true, false);
  const auto& surfaces = state.model.surfaces.surfaces;
  if (surface >= surfaces.size()) return out;
  const auto& axis = surfaces[surface].symmetry.axis;
  for (std::uint8_t a = 0; a < kAxes.size(); ++a) {
    tw::Button button;
    // The action carries the wanted state, not a request to flip. If X is on when the row is
    // built, its click sends false, and a second click before a rebuild sends false again.
    button.on_click = tk::EventResponse::message(editor::box_editor_action(editor::SetSymmetry{surface, a, !axis[a]}));
    tk::Node letter = tk::Node::of<tw::Label>(tw::Label::create(kAxes[a].letter));
    letter.layout.align = {1, 1};
    tk::Node node = tk::Node::of<tw::Button>(std::move(button))
                        .with_child(std::move(letter))
                        .with_id(kAxes[a].letter)
                        .with_grow(true, false);
    if (axis[a]) {
      node.paint_callbacks.push_back(
          std::make_unique<tw::NodeBackground>(tk::BoxStyle::swatch(state.theme()->radius, kAxes[a].colour)));
    }
    out.children.push_back(std::move(node));
  }
  return out;
}

}  // namespace ui::partials
