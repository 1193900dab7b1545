#pragma once

#include <memory>
#include <string>

#include "toolkit/core/layer.hpp"
#include "toolkit/core/widget.hpp"

namespace toolkit::widget {

/// A layer opened from an element (popovers, the numeric keypad, the string input
/// modal, the option list of an enum selector): named `name`, built from `root`,
/// placed beside the rectangle of the element whose response opens it (placement
/// 2), blocking presses below it and closing on a press outside its elements
/// (mode 2), with the shape animation of 0.05, 0.05 and 0.15 seconds, on when
/// `animated`. Main thread.
core::Layer popover_layer(std::string name, std::unique_ptr<core::Widget> root, bool animated = true);

}  // namespace toolkit::widget
