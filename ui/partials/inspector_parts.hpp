#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "core/state/state.hpp"
#include "toolkit/core/event_response.hpp"
#include "toolkit/core/node.hpp"
#include "toolkit/core/widget.hpp"
#include "toolkit/widget/property/selector.hpp"

// The small shared builders of the inspectors and the shortcut panel: icon
// faces, shortcut buttons and popovers. Views read the core state and post
// messages. Main thread.
namespace ui::partials {

/// A centred column of the icon `icon` (size class `size_class`) over a small
/// caption of `label`.
toolkit::core::Node build_icon_over_label(std::string_view label, std::string_view icon, std::uint8_t size_class);

/// `content` in the themed panel the docked view frames its side panels
/// with: a box of the current theme's style (1, 0), growing with its content.
toolkit::core::Node wrap_in_themed_panel(const core::state::State& state, toolkit::core::Node content);

/// An option of the touch mode choice: its face the icon `icon` of the 24 px
/// sheets (flag 1) over the caption `label`.
toolkit::widget::SelectorOption<std::uint8_t> icon_option(std::string_view label, std::string_view icon,
                                                         std::uint8_t value);

/// A plain (tint) button whose only child is the icon `icon` of size class
/// `size_class` (0 the 16 px "app" sheet, 1 the 24 px sheets), submitting
/// `on_click` when clicked.
toolkit::core::Node build_icon_only_button(std::string_view icon, std::uint8_t size_class,
                                           toolkit::core::EventResponse on_click);

/// A button of the shortcut panel, 40 x 40 logical pixels, id `label`: the
/// icon `icon` (16 px sheet) over a small label of `label`, submitting
/// `on_click` when clicked; no press or release response.
toolkit::core::Node build_icon_button(std::string_view label, std::string_view icon, toolkit::core::EventResponse on_click);

/// A button of the shortcut panel that acts while held, 40 x 40 logical
/// pixels: the icon `icon` (flag 1: the 24 px sheets, 0: the 16 px one) over
/// a small label of `label`; it posts `press` when pressed and `release`
/// when let go (a tool override or a modal held while the button is), and
/// has no click response.
toolkit::core::Node build_hold_button(std::string_view label, std::string_view icon, std::uint8_t icon_flag,
                                      std::unique_ptr<toolkit::core::Message> press,
                                      std::unique_ptr<toolkit::core::Message> release);

/// What a popover shows, built anew every frame from the core state; shared
/// between copies of the layer.
using PopoverContent = std::shared_ptr<const std::function<toolkit::core::Node(const core::state::State&)>>;

/// The response that opens the layer "popover" beside the element that
/// submits it: the content in a raised box with one spacing unit of margin,
/// `width` x `height` logical pixels (0 leaves the height to the content);
/// nothing when the application state is not the core state.
toolkit::core::EventResponse build_popover(int width, int height, PopoverContent content);

}  // namespace ui::partials
