#pragma once

#include <string_view>

#include "toolkit/core/node.hpp"

// The text styles the interface's views share: a title (large, strongest
// colour), body text (the label's default) and secondary text (small,
// subdued). Main thread.
namespace ui::partials {

/// A label of `text` in the title style (text style 3, colour level 3).
toolkit::core::Node title_label(std::string_view text);
/// A label of `text` in the body style (text style 2, colour level 2).
toolkit::core::Node body_label(std::string_view text);
/// A label of `text` in the secondary style (text style 1, colour level 1).
toolkit::core::Node secondary_label(std::string_view text);

}  // namespace ui::partials
