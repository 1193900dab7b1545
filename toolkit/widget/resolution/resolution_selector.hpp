#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "toolkit/core/event_response.hpp"
#include "toolkit/core/message.hpp"
#include "toolkit/core/widget.hpp"
#include "toolkit/widget/property/property_binding.hpp"

namespace toolkit::widget {

/// A square texture resolution offered by the resolution selector.
struct ResolutionPreset {
  std::string_view label;
  std::uint32_t width;
  std::uint32_t height;
};

/// The presets in the order they are offered: "256 x 256", "512 x 512", "1K
/// Square" … "24K Square".
extern const std::array<ResolutionPreset, 8> kResolutionPresets;

/// Turns the confirmed (width, height) into the message for the caller. Shared by
/// copies.
using ResolutionCallback = std::shared_ptr<const std::function<std::unique_ptr<core::Message>(std::uint32_t, std::uint32_t)>>;

/// Where a confirmed resolution goes: the message `on_confirm` makes, to `target`
/// (a node, or the application). Without `on_confirm` the Confirm button does nothing.
struct ResolutionTarget {
  MessageTarget target;
  ResolutionCallback on_confirm;
};

/// The root of the layer "resolution_selector": a "Preset" / "Custom" mode choice,
/// then either the square presets within the maximum or two number fields for
/// the width and the height, and a button "Confirm (<w> x <h> )" that sends the
/// chosen size, each side limited to its maximum, and closes the layer. Its own
/// controls report to its node. Main thread.
class ResolutionSelector : public core::Widget {
 public:
  enum Mode : std::uint8_t { Preset = 0, Custom = 1 };

  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<ResolutionSelector>(*this); }
  /// `update`.
  void on_message(const core::Message& m) override;
  /// Nothing more than `update`.
  core::EventResponse handle_message(const core::Message& m) override;
  std::optional<std::vector<core::Node>> build_children(const core::BuildContext& ctx) override;

  /// A `PropertyChange` with the mode key (a u8 value), the width or the height key
  /// (u32 values) sets that field; a `SizePair` (a preset's, sent to the selector's
  /// own node by `send_size_to_node`) sets both, each limited to its maximum.
  /// Anything else, another pair type included, changes nothing.
  void update(const core::Message& m);
  /// The size the Confirm button sends: each side limited to its maximum.
  std::pair<std::uint32_t, std::uint32_t> confirmed() const;

  ResolutionTarget target;
  ValueRecord width_field;
  ValueRecord height_field;
  PropertyBinding<std::uint8_t> mode;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t max_width = 0;
  std::uint32_t max_height = 0;
};

/// The response that opens the resolution selector for a size of `width` x
/// `height` within `max_width` x `max_height`, sending the confirmed size through
/// `target`: a new popover layer "resolution_selector" (closed by a press outside
/// it), its three property keys new change stamps. Main thread.
core::EventResponse open_resolution_selector(ResolutionTarget target, std::uint32_t width, std::uint32_t height,
                                             std::uint32_t max_width, std::uint32_t max_height);

}  // namespace toolkit::widget
