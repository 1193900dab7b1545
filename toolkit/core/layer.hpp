#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "toolkit/core/node.hpp"

namespace toolkit::core {

class Widget;

/// Painting state of a layer (shape buffers, GPU storage, animation tracks), owned
/// by the layer and defined by the drawing side. Never copied with the layer.
class LayerGraphics {
 public:
  virtual ~LayerGraphics() = default;
};

enum class LayerState : std::uint8_t { New = 0, Open = 1, Closing = 2 };

/// Durations of the layer's shape animation (seconds).
struct LayerAnimation {
  float fade_in = 0.05f;
  float fade_out = 0.05f;
  float change = 0.15f;
  bool enabled = true;
};

/// Anchor rectangle of an anchored layer: position in logical pixels, size in
/// logical units.
struct LayerRect {
  float x = 0;
  float y = 0;
  Lu width = 0;
  Lu height = 0;
};

/// Anchor as fractions of the window and an extent (logical units).
struct LayerAnchor {
  float fx = 0;
  float fy = 0;
  Lu ox = 0;
  Lu oy = 0;
};

struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

/// Per-frame work flags; input and messages set them, the frame clears them.
struct LayerFlags {
  bool rebuild = true;
  bool relayout = true;
  bool reposition = true;
  bool repaint = true;
  bool overlay_dirty = true;
  bool redraw = true;
  void set_all() { *this = LayerFlags{}; }
  void clear() { rebuild = relayout = reposition = repaint = overlay_dirty = redraw = false; }
};

/// One independently laid-out and drawn sheet of the interface. The frame driver
/// keeps the layers in a stack and rebuilds each tree every frame from `root_widget`.
/// Main thread only.
class Layer {
 public:
  /// A new layer in state `New` with every flag set and a fresh identity.
  Layer(std::string name, std::unique_ptr<Widget> root_widget);
  Layer(Layer&&) noexcept;
  Layer& operator=(Layer&&) noexcept;
  ~Layer();

  /// A copy of the configuration (root widget through `clone_box`) with fresh
  /// runtime state and a new identity.
  Layer clone() const;
  /// Identity inside node addresses: unique among live layers, stable for its life.
  std::uint64_t id() const { return id_; }

  // Configuration (copied by `clone`).
  std::string name;
  std::unique_ptr<Widget> root_widget;
  /// 0 window size at (0, 0); 1 measured size, centred; 2 beside the anchor;
  /// 3 above or below the anchor with `gap`; 4 at an offset from the window centre.
  std::uint32_t placement = 0;
  Lu gap = 0;
  LayerAnimation animation;
  std::optional<LayerRect> rect;
  std::optional<Rgba8> backdrop;
  /// Input mode: 0 presses fall through; 1 blocks them; 2 blocks them and closes
  /// the layer on a press outside its elements.
  std::uint8_t mode = 0;

  // Runtime state (fresh in a copy).
  std::optional<Node> root;
  LayerState state = LayerState::New;
  LayerFlags flags;
  std::optional<LayerAnchor> anchor;
  std::optional<NodeAddress> focus_request;
  bool borrowed = false;
  std::unique_ptr<LayerGraphics> graphics;

 private:
  std::uint64_t id_;
};

}  // namespace toolkit::core
