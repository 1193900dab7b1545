#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "toolkit/core/event_response.hpp"
#include "toolkit/core/node.hpp"

namespace toolkit::core {

class AppState;
class Platform;
class Theme;
struct MessageQueue;
struct LengthSpec;

namespace resources {
class ResourceDatabase;
}

/// What widgets see of the toolkit's shared resources while measuring, laying out,
/// drawing and handling events: the theme, the resource database (fonts to measure
/// and lay text out, the text and icon atlases to draw it) and the display scale.
/// Owned by the frame driver, which keeps `theme` equal to the database's theme and
/// `spacing` equal to that theme's spacing (both follow a theme change at the next
/// frame). Contexts made by hand (headless tests) may leave the pointers null.
/// Borrowed by every call.
struct ToolkitContext {
  const Theme* theme = nullptr;
  const resources::ResourceDatabase* resources = nullptr;
  float scale = 1.0f;
  Lu spacing = 4 * kLuPixel;       ///< theme spacing: base of gaps
  Lu padding_unit = 4 * kLuPixel;  ///< theme padding unit: base of button paddings
  /// offset + (spacing × factor) >> 8: the theme gap of a spec (spacing when absent).
  Lu gap(const std::optional<LengthSpec>& spec) const;
  /// offset + (padding unit × factor) >> 8.
  Lu theme_padding(const LengthSpec& spec) const;
  /// offset + (spacing × factor) >> 8.
  Lu spacing_padding(const LengthSpec& spec) const;
};

/// What `Widget::layout_axis` and `Widget::place_children` receive.
struct LayoutCtx {
  const ToolkitContext& toolkit;
  NodeLayout& layout;         ///< the node's own record
  std::span<Node> children;   ///< the node's children
};

/// What `Widget::build_children` receives.
struct BuildContext {
  AppState* state = nullptr;
  const ToolkitContext* toolkit = nullptr;
  NodeAddress address;  ///< the node's own address
};

/// Change flags that handlers set after an event changed what they show; the frame
/// driver reads them.
struct ChangeFlags {
  bool relayout = false;
  /// The node's children moved inside it without changing size (a scroll): they
  /// are placed again, without a new layout.
  bool reposition = false;
  bool repaint = false;
  bool redraw = false;
};

/// Everything a handler receives besides its event: the application state, the
/// node's address, layout and children, the platform, the message queue and the
/// pending layer requests. Built by the driver per call; main thread only.
struct EventContext {
  AppState* state = nullptr;
  NodePath scratch;  ///< free for the handler
  NodeAddress address;
  const ToolkitContext* toolkit = nullptr;
  const NodeLayout* layout = nullptr;
  std::span<Node> children;
  Platform* platform = nullptr;
  std::shared_ptr<MessageQueue> queue;
  std::vector<LayerRequest>* pending_layer_requests = nullptr;
  std::uint64_t id_hash = 0;
  std::optional<NodeAddress>* focus_request = nullptr;  ///< the layer's focus-request slot
  ChangeFlags changed;

  /// Takes a response into effect: platform requests first (dialogs run modally and
  /// queue their callbacks' messages), then the application messages and node
  /// messages are appended to the queue in order, then the layer requests go to the
  /// pending list (a close request addressed to this node's layer, an open request
  /// with this node's rectangle as its origin). A busy queue never loses messages:
  /// they wait in its backlog for the next frame.
  void submit(EventResponse response);
};

}  // namespace toolkit::core
