#pragma once

#include <memory>
#include <string>

#include "toolkit/core/layer.hpp"
#include "toolkit/core/layout.hpp"
#include "toolkit/core/node.hpp"

namespace application::views {

/// The framework's modal layer `name` around `root`: centred in the window over a
/// backdrop of (0, 0, 0, 127), blocking presses below it and closing on a press
/// outside its elements, with the shape animation of 0.05, 0.05 and 0.15 seconds.
/// Main thread.
toolkit::core::Layer centred_modal(std::string name, std::unique_ptr<toolkit::core::Widget> root);

/// The panel of a modal view: a node `id` holding a styled box (1, 0) with
/// `padding` (against the theme spacing) around `content`, its preferred and least
/// size `width` x `height` logical pixels, not blocking the pointer. Main thread.
toolkit::core::Node modal_panel(std::string_view id, toolkit::core::LengthSpec padding, int width, int height,
                                toolkit::core::Node content);

}  // namespace application::views
