#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "toolkit/core/app_state.hpp"
#include "toolkit/core/context.hpp"
#include "toolkit/core/input_event.hpp"
#include "toolkit/core/layer.hpp"
#include "toolkit/core/message_queue.hpp"
#include "toolkit/core/resources/database.hpp"

namespace toolkit::core {

class Platform;

/// Where a pointer track's events go: an address from a hit test (state 0), a
/// capture (state 1), or nowhere (state 2).
struct TrackTarget {
  NodeAddress address;
  TargetState state = TargetState::None;
};

/// The toolkit's interaction state, kept across frames. Holds addresses, never
/// node references, so every use re-resolves them against the current trees.
struct InteractionState {
  std::optional<NodeAddress> hovered;
  std::uint32_t hover_cursor = 0;  ///< the cursor kind last set for `hovered`
  std::optional<NodeAddress> focused;
  std::vector<TrackTarget> captures;                      ///< by track id
  std::vector<std::optional<trackparser::PointerTrack>> tracks;  ///< by track id; nullopt: vacant
  std::vector<std::uint32_t> held_keys;  ///< key presses consumed by the focused element
  // Gesture limits.
  double double_tap_interval = 0.6;
  double tap_duration = 0.2;
  double long_press_time = 0.8;
  float tap_distance = 30.0f;
  float long_press_distance = 10.0f;
};

/// What one frame did to a layer before painting it, and what painting needs.
struct PaintPass {
  LuPair window;  ///< window size (logical units): a backdrop covers all of it
  std::optional<NodePath> focus_target;  ///< the focused node's path in this layer
  double dt = 0;  ///< seconds since the previous frame (shape animation)
  bool repaint = false;     ///< walk the tree and record its shapes
  bool rebuilt = false;     ///< the tree was rebuilt this frame
  bool relaid_out = false;  ///< the tree was laid out this frame
  bool repositioned = false;
};

/// What the frame asks of the drawing side for each layer; the drawing module
/// implements it. Headless drivers may leave it out (no painting at all).
class LayerPainter {
 public:
  virtual ~LayerPainter() = default;
  struct Outcome {
    bool changed = false;    ///< shapes were recorded or moved this frame
    bool settled = false;    ///< painted with no animation left, or the last one ended
    bool animating = false;  ///< animation tracks remain
  };
  /// Paints the layer when `pass.repaint` is set, then advances its shape
  /// animation by `pass.dt`.
  virtual Outcome paint(Layer& layer, const ToolkitContext& tk, const PaintPass& pass) = 0;
  /// True while a closing layer still has shapes fading out.
  virtual bool has_animation(const Layer& layer) const = 0;
  /// The overlay pass over every layer (hovered and active nodes, draw_overlay).
  virtual void overlay_pass(std::span<Layer> layers, const ToolkitContext& tk, const InteractionState& input) = 0;
  /// Per-frame hooks of the layers' draw events.
  virtual void draw_event_hooks(std::span<Layer> layers, AppState& state, float scale) = 0;
};

/// A monotonic clock; tests substitute their own.
using Clock = std::function<trackparser::Instant()>;

/// The headless toolkit application driver: the layer stack, the message queue,
/// the interaction state and the per-frame passes (messages, layer requests,
/// rebuild, layout, timers, placement, painting through `LayerPainter`, focus) and
/// input delivery. One per window; main thread only.
class Application {
 public:
  /// `state` and `painter` are borrowed and must outlive the application;
  /// `painter` may be null. `clock` defaults to the steady clock.
  Application(AppState& state, LayerPainter* painter = nullptr, Clock clock = {});
  // The context points into the application: it stays where it was made.
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  /// One frame (no-op until the window size is known). See the frame order in
  /// application.cpp.
  void update_frame(Platform& platform);
  /// Delivers one input event: a key or button change is first posted for the
  /// held keys (`HeldInputChange`); then tracks and gestures, focus and capture
  /// on presses, pointer, gesture, hover, wheel and keyboard delivery, then
  /// unconsumed events to `AppState::shortcut_input`.
  void input(const InputEvent& event, Platform& platform);
  /// New window size in logical units (1/256 px) and display scale: a changed
  /// scale rebuilds the fonts and atlases, and a changed scale or size marks
  /// every layer for layout at the next frame; equal values change nothing.
  void set_scale_and_size(Lu width, Lu height, float scale);
  /// Pushes a layer on top of the stack (state `New`).
  void push_layer(Layer layer);
  /// Posts an application message into the queue (main thread).
  void post(std::unique_ptr<Message> message);

  /// The layer stack, bottom first. Valid until the next frame or input call.
  std::span<Layer> layers() { return layers_; }
  /// Hover, focus, captures, pointer tracks and held keys.
  InteractionState& interaction() { return input_; }
  /// The context widgets see; the application keeps its theme and spacing current.
  ToolkitContext& toolkit() { return toolkit_; }
  /// The resources widgets reach through the context: theme, scale, fonts and
  /// atlases (text is set up by the application, `load_interface_text`).
  resources::ResourceDatabase& resources() { return resources_; }
  const resources::ResourceDatabase& resources() const { return resources_; }
  /// The theme in force (the state's, or the dark theme until it gives one).
  const Theme& theme() const { return resources_.theme(); }
  /// The shared message queue (services on other threads post into it).
  std::shared_ptr<MessageQueue> queue() const { return queue_; }
  /// Layer requests waiting for the next frame.
  std::vector<LayerRequest>& pending_layer_requests() { return pending_; }
  /// Window size in logical units; none before the first size.
  std::optional<LuPair> window_size() const { return window_size_; }

  /// Moves keyboard focus: blur on the old node before focus on the new one;
  /// the same address, or none after none, does nothing.
  void set_focus(std::optional<NodeAddress> focus, Platform& platform);
  /// Delivers a pointer event along its track's target chain from the deepest node
  /// up; a `Capture` answer makes the node the track's captured target. Returns
  /// whether any node handled it.
  bool dispatch_pointer(const PointerInput& event, std::uint8_t track, Platform& platform);
  /// Delivers gestures to the targets of their tracks, deepest node first, results
  /// ignored; tracks without a target drop their gestures.
  void dispatch_gesture(std::span<const GestureEvent> gestures, Platform& platform);

 private:
  EventContext make_context(Layer& layer, Node& node, Platform& platform);
  void route_messages(MessageList taken, Platform& platform);
  void apply_layer_requests();
  void build_layer(Layer& layer);
  void layout_layer(Layer& layer);
  void run_timers(Layer& layer, Duration dt, Platform& platform);
  void place_layer(Layer& layer);
  void run_frame_hooks(Layer& layer);
  void report_viewports(Layer& layer, std::vector<ViewportRecord>& viewports);
  void refresh_theme();
  void long_press_and_hold(trackparser::Instant now, Platform& platform);
  bool pointer_input(const PointerInput& e, Platform& platform);
  void mark_changed(Layer& layer, const ChangeFlags& changed);
  void find_autofocus(Layer& layer);
  bool deliver_wheel(const WheelInput& e, Platform& platform);
  bool deliver_key(const KeyInput& e, Platform& platform);
  bool deliver_keyboard(KeyboardInput e, Platform& platform);
  TrackTarget& capture_for(std::uint8_t track);

  AppState& state_;
  LayerPainter* painter_;
  Clock clock_;
  ToolkitContext toolkit_;
  std::vector<Layer> layers_;
  std::vector<LayerRequest> pending_;
  std::shared_ptr<MessageQueue> queue_;
  InteractionState input_;
  std::optional<LuPair> window_size_;
  resources::ResourceDatabase resources_;
  bool needs_layout_ = false;
  bool theme_is_dark_ = true;
  bool overlay_after_input_ = false;
  trackparser::Instant frame_clock_;
  trackparser::Instant tick_clock_;
};

}  // namespace toolkit::core
