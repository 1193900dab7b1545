// The frame driver. One frame runs, in order: window-size check; frame time and
// long-press/hold gestures; window title; the state's pending platform request;
// the state's tick (rebuilding every layer when it asks); taking the message
// queue; routing the messages (held-key changes to the platform input state,
// node messages to their nodes, whose answers come next; others to the
// application state); rebuilding after a committing message; layer requests;
// theme switch; the layer passes bottom to top (root, rebuild, initial focus,
// layout, timers, placement, frame hooks, painting); viewport rectangles;
// retiring closed layers; the overlay pass; draw-event hooks; keyboard focus;
// clearing the flags and one redraw request.

#include "toolkit/core/application.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "toolkit/core/fatal.hpp"
#include "toolkit/core/platform.hpp"
#include "toolkit/core/platform_input_state.hpp"
#include "toolkit/core/platform_requests.hpp"
#include "toolkit/core/theme.hpp"
#include "toolkit/core/tree.hpp"
#include "toolkit/core/widget.hpp"

namespace toolkit::core {

namespace {

float dist(trackparser::Point a, trackparser::Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

double seconds(trackparser::Duration d) { return std::chrono::duration<double>(d).count(); }

Duration to_duration(trackparser::Duration d) {
  if (d.count() <= 0) return {};
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  return {static_cast<std::uint64_t>(ns / 1'000'000'000), static_cast<std::uint32_t>(ns % 1'000'000'000)};
}

void mark_all(Layer& layer) {
  layer.flags.rebuild = layer.flags.relayout = layer.flags.reposition = layer.flags.repaint = layer.flags.redraw =
      true;
}

// Every layer is built again from its root: what they all read changed.
void rebuild_every_layer(std::span<Layer> layers) {
  for (Layer& layer : layers) {
    mark_all(layer);
    if (layer.root) layer.root->built = 0;
  }
}

}  // namespace

Application::Application(AppState& state, LayerPainter* painter, Clock clock)
    : state_(state),
      painter_(painter),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      queue_(std::make_shared<MessageQueue>()) {
  frame_clock_ = tick_clock_ = clock_();
  toolkit_.resources = &resources_;
  refresh_theme();
  theme_is_dark_ = resources_.theme().is_dark();
}

void Application::refresh_theme() {
  toolkit_.theme = &resources_.theme();
  toolkit_.spacing = resources_.theme().spacing;
}

void Application::set_scale_and_size(Lu width, Lu height, float scale) {
  // Only a change costs a layout: the window system repeats resize events
  // with the same size and scale. A display that reports no usable scale
  // keeps the last one.
  if (std::isfinite(scale) && scale > 0.0f && scale != toolkit_.scale) {
    toolkit_.scale = scale;
    resources_.set_scale(scale);
    needs_layout_ = true;
  }
  const LuPair size{width, height};
  if (!window_size_ || *window_size_ != size) {
    window_size_ = size;
    needs_layout_ = true;
  }
}

void Application::push_layer(Layer layer) { layers_.push_back(std::move(layer)); }

void Application::post(std::unique_ptr<Message> message) { queue_->post(std::move(message)); }

EventContext Application::make_context(Layer& layer, Node& node, Platform& platform) {
  EventContext ctx;
  ctx.state = &state_;
  ctx.address = node.address;
  ctx.address.layer = layer.id();
  ctx.toolkit = &toolkit_;
  ctx.layout = &node.layout;
  ctx.children = std::span<Node>(node.children);
  ctx.platform = &platform;
  ctx.queue = queue_;
  ctx.pending_layer_requests = &pending_;
  ctx.id_hash = node.id_hash;
  ctx.focus_request = &layer.focus_request;
  return ctx;
}

void Application::mark_changed(Layer& layer, const ChangeFlags& changed) {
  if (changed.relayout) layer.flags.relayout = true;
  if (changed.relayout || changed.reposition) layer.flags.reposition = true;
  if (changed.relayout || changed.reposition || changed.repaint) layer.flags.repaint = true;
  if (changed.relayout || changed.reposition || changed.repaint || changed.redraw) layer.flags.redraw = true;
}

void Application::long_press_and_hold(trackparser::Instant now, Platform& platform) {
  std::vector<GestureEvent> gestures;
  std::uint64_t pressed = 0;
  for (const auto& t : input_.tracks) pressed += (t && t->is_pressed()) ? 1 : 0;
  for (std::size_t i = 0; i < input_.tracks.size(); ++i) {
    auto& slot = input_.tracks[i];
    if (!slot || !slot->is_pressed()) continue;
    auto& g = slot->current;
    const auto pos = g.current.position;
    if (!g.long_press_fired && seconds(now - *g.start.instant) >= input_.long_press_time &&
        dist(g.start.position, pos) <= input_.long_press_distance) {
      g.long_press_fired = true;
      gestures.push_back({GestureKind::LongPress, 0, i, pressed, pos.x, pos.y});
    }
    if (!g.hold_anchor) {
      g.hold_anchor = trackparser::Sample{pos, now};
    } else if (dist(g.hold_anchor->position, pos) > input_.long_press_distance) {
      g.hold_anchor = trackparser::Sample{pos, now};
      g.hold_fired = false;
    } else if (!g.hold_fired && seconds(now - *g.hold_anchor->instant) >= input_.long_press_time) {
      g.hold_fired = true;
      gestures.push_back({GestureKind::Hold, 0, i, pressed, pos.x, pos.y});
    }
  }
  dispatch_gesture(gestures, platform);
}

void Application::route_messages(MessageList taken, Platform& platform) {
  bool commit = false;
  // Used as a stack: the end is the next message to handle.
  std::reverse(taken.begin(), taken.end());
  while (!taken.empty()) {
    std::unique_ptr<Message> msg = std::move(taken.back());
    taken.pop_back();
    if (!msg) continue;
    if (record_held_input(*msg)) continue;
    if (auto* nm = message_cast<NodeMessage>(*msg)) {
      auto it = std::find_if(layers_.begin(), layers_.end(), [&](const Layer& l) { return l.id() == nm->target.layer; });
      if (it == layers_.end()) continue;
      Layer& layer = *it;
      mark_all(layer);
      if (!layer.root || !nm->payload) continue;
      auto chain = resolve_chain(*layer.root, nm->target.path);
      if (chain.empty()) continue;
      Node& node = *chain.back();
      if (!node.widget) continue;
      node.widget->on_message(*nm->payload);
      EventResponse response = node.widget->handle_message(*nm->payload);
      node.built = 0;
      // The answer's node messages come next, its application messages before them.
      for (auto r = response.node_messages.rbegin(); r != response.node_messages.rend(); ++r)
        taken.push_back(std::make_unique<NodeMessage>(r->target, std::move(r->payload)));
      for (auto r = response.messages.rbegin(); r != response.messages.rend(); ++r) taken.push_back(std::move(*r));
      response.messages.clear();
      response.node_messages.clear();
      if (!response.layer_requests.empty() || !response.platform_requests.empty()) {
        EventContext ctx = make_context(layer, node, platform);
        ctx.submit(std::move(response));
      }
    } else {
      state_.handle_message(*msg, input_.tracks);
      if (state_.is_commit(*msg)) commit = true;
    }
  }
  if (commit) rebuild_every_layer(layers_);
}

void Application::apply_layer_requests() {
  const Lu W = window_size_->x, H = window_size_->y;
  std::vector<LayerRequest> requests = std::move(pending_);
  pending_.clear();
  const std::size_t existing = layers_.size();
  std::vector<Layer> opened;
  for (LayerRequest& r : requests) {
    if (r.kind == LayerRequest::Kind::Open && r.layer) {
      Layer layer = std::move(*r.layer);
      if (r.origin) {
        const auto frac = [](Lu v, Lu len) {
          return len > 0 ? static_cast<float>(std::trunc(std::int64_t{v} * 256.0 / len) / 256.0) : 0.0f;
        };
        layer.anchor = LayerAnchor{frac(r.origin->x, W), frac(r.origin->y, H), r.origin->width, r.origin->height};
      }
      opened.push_back(std::move(layer));
    } else if (r.kind == LayerRequest::Kind::Close && r.target_layer) {
      for (std::size_t i = 0; i < existing; ++i) {
        if (layers_[i].id() != *r.target_layer) continue;
        layers_[i].root.reset();
        layers_[i].state = LayerState::Closing;
        mark_all(layers_[i]);
        break;
      }
    }
  }
  for (Layer& l : opened) layers_.push_back(std::move(l));
  input_.hovered.reset();
  for (auto& c : input_.captures) c.state = TargetState::None;
}

void Application::update_frame(Platform& platform) {
  // 1. Nothing happens before the first size.
  if (!window_size_) return;

  // 3. Frame time and long-press/hold gestures.
  trackparser::Instant now = clock_();
  const Duration dt = to_duration(now - frame_clock_);
  frame_clock_ = now;
  long_press_and_hold(now, platform);

  // 4-6. Title, pending platform request, the state's tick.
  state_.window_title(platform);
  if (auto pending = state_.take_pending()) {
    std::vector<PlatformRequest> one;
    one.push_back(std::move(*pending));
    process_platform_requests(std::move(one), platform, queue_);
  }
  // A tick that changed what the layers show without a message (it took in
  // a result finished in the background) rebuilds them all, as a committing
  // message does: nothing else would show the result.
  now = clock_();
  const TickOutcome ticked =
      state_.tick(seconds(std::max(now - tick_clock_, trackparser::Duration::zero())), input_.tracks);
  tick_clock_ = now;
  bool redraw = ticked.redraw || ticked.rebuild_every_layer;
  if (ticked.rebuild_every_layer) rebuild_every_layer(layers_);

  // 7-9. Messages in arrival order. A busy queue keeps them for the next frame.
  if (auto taken = queue_->try_take([&](MessageList& items) { state_.poll_events(items); }))
    route_messages(std::move(*taken), platform);

  // 10-11. Layer requests.
  if (!window_size_) fatal("Missing window size");
  bool overlay = false;
  if (!pending_.empty()) {
    apply_layer_requests();
    redraw = overlay = true;
  }

  // 12. Theme switch: the theme's own window background says whether it is dark.
  if (auto theme = state_.theme()) {
    resources_.set_theme(std::move(theme));
    refresh_theme();
  }
  const bool dark = resources_.theme().is_dark();
  if (dark != theme_is_dark_) {
    theme_is_dark_ = dark;
    redraw = true;
    for (Layer& layer : layers_) {
      layer.flags.set_all();
      if (layer.root) layer.root->built = 0;
    }
  }

  // 13. Layers, bottom to top. Each pass takes its flag when it runs, so that a
  // flag raised after its pass (a timer asking for layout, a widget repainting on
  // focus) is still set at the end of the frame and carries to the next one.
  std::vector<ViewportRecord> viewports;
  for (Layer& layer : layers_) {
    if (layer.borrowed) fatal("already borrowed: layer");
    PaintPass pass;
    pass.window = *window_size_;
    pass.dt = dt.as_seconds();
    if (input_.focused && input_.focused->layer == layer.id()) pass.focus_target = input_.focused->path;
    if (needs_layout_) layer.flags.relayout = layer.flags.reposition = layer.flags.repaint = layer.flags.redraw = true;
    const bool first_frame = layer.state == LayerState::New;
    if (first_frame) {
      Node root(layer.root_widget ? layer.root_widget->clone_box() : std::make_unique<EmptyWidget>());
      root.properties = root.widget->properties(toolkit_);
      root.address = NodeAddress{layer.id(), {}};
      layer.root = std::move(root);
      layer.state = LayerState::Open;
    }
    pass.rebuilt = std::exchange(layer.flags.rebuild, false);
    if (pass.rebuilt) {
      build_layer(layer);
      if (first_frame) find_autofocus(layer);
    }
    pass.relaid_out = std::exchange(layer.flags.relayout, false);
    if (pass.relaid_out) layout_layer(layer);
    run_timers(layer, dt, platform);
    pass.repositioned = std::exchange(layer.flags.reposition, false);
    if (pass.repositioned) place_layer(layer);
    run_frame_hooks(layer);
    pass.repaint = std::exchange(layer.flags.repaint, false);
    bool repainted = pass.repaint;
    if (painter_) {
      const auto outcome = painter_->paint(layer, toolkit_, pass);
      if (outcome.changed || outcome.settled) repainted = layer.flags.redraw = true;
      if (outcome.animating) layer.flags.redraw = true;
      // Viewports report their rectangles once the layer's shapes are where
      // they stay.
      if (outcome.settled) report_viewports(layer, viewports);
    }
    overlay |= repainted || layer.flags.overlay_dirty;
  }

  // 14. Viewport rectangles.
  for (const ViewportRecord& r : viewports) state_.set_viewport_rect(r, input_.tracks);

  // 15. Retire closed layers whose shapes have faded out.
  const std::size_t before = layers_.size();
  std::erase_if(layers_, [&](const Layer& l) {
    return l.state != LayerState::New && !l.root && !(painter_ && painter_->has_animation(l));
  });
  if (layers_.size() != before) {
    input_.hovered.reset();
    for (auto& c : input_.captures) c.state = TargetState::None;
    redraw = overlay = true;
  }

  // 16-18. Overlay pass and draw-event hooks.
  if (overlay && painter_) painter_->overlay_pass(layers_, toolkit_, input_);
  if (layers_.empty()) {
    needs_layout_ = false;
    if (redraw) platform.request_redraw();
    return;
  }
  if (painter_) painter_->draw_event_hooks(layers_, state_, toolkit_.scale);

  // 19. Only the topmost focus request is honoured.
  for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
    if (it->focus_request) {
      set_focus(*it->focus_request, platform);
      break;
    }
  }

  // 20. Clear the per-frame flags; one redraw request for the whole frame. Work
  // asked for after its pass ran stays asked for: a layout still owed brings a
  // placement and a paint with it, and the next frame is requested.
  needs_layout_ = false;
  for (Layer& layer : layers_) {
    layer.focus_request.reset();
    redraw |= layer.flags.redraw;
    LayerFlags& f = layer.flags;
    f.reposition |= f.relayout;
    f.repaint |= f.reposition;
    f.overlay_dirty = f.redraw = false;
    redraw |= f.rebuild || f.repaint;
  }
  if (redraw) platform.request_redraw();
}

// ---- Focus, pointer and gesture routing ---------------------------------------

void Application::set_focus(std::optional<NodeAddress> focus, Platform& platform) {
  if (focus && input_.focused && focus->eq(*input_.focused)) return;
  if (!focus && !input_.focused) return;
  if (input_.focused) {
    if (auto r = resolve_address(layers_, *input_.focused)) {
      Node& n = *r->chain.back();
      EventContext ctx = make_context(*r->layer, n, platform);
      if (n.widget) n.widget->on_blur(ctx);
      mark_changed(*r->layer, ctx.changed);
    }
  }
  if (focus) {
    if (auto r = resolve_address(layers_, *focus)) {
      Node& n = *r->chain.back();
      EventContext ctx = make_context(*r->layer, n, platform);
      if (n.widget) n.widget->on_focus(ctx);
      mark_changed(*r->layer, ctx.changed);
    }
  }
  input_.focused = focus;
}

TrackTarget& Application::capture_for(std::uint8_t track) {
  if (input_.captures.size() <= track) input_.captures.resize(track + 1u);
  return input_.captures[track];
}

bool Application::dispatch_pointer(const PointerInput& event, std::uint8_t track, Platform& platform) {
  TrackTarget& target = capture_for(track);
  if (target.state == TargetState::None) return false;
  auto resolved = resolve_address(layers_, target.address);
  if (!resolved) return false;
  Layer& layer = *resolved->layer;
  auto& chain = resolved->chain;
  const trackparser::GestureRecord* gesture = nullptr;
  if (track < input_.tracks.size() && input_.tracks[track]) gesture = &input_.tracks[track]->gesture();
  bool handled = false;
  for (std::size_t depth = chain.size(); depth-- > 0;) {
    Node& n = *chain[depth];
    if (!n.widget) continue;
    PointerEvent e{event.x - n.layout.absolute.x / 256.0f, event.y - n.layout.absolute.y / 256.0f, event,
                   target.state, handled, false, track, gesture};
    EventContext ctx = make_context(layer, n, platform);
    const auto result = static_cast<std::uint8_t>(n.widget->on_pointer(ctx, e));
    mark_changed(layer, ctx.changed);
    if (result == 0) continue;
    handled = true;
    if (result == 1 || result == 3) continue;
    if (result == 2) break;
    // Capture: later events of the track go to this node; the remaining
    // ancestors still see this event, marked as handled.
    // chain[depth] sits `depth` indices below the root: cut the path there.
    target.address.path.count = static_cast<std::uint8_t>(depth);
    target.state = TargetState::Captured;
    for (std::size_t up = depth; up-- > 0;) {
      Node& a = *chain[up];
      if (!a.widget) continue;
      PointerEvent ae{event.x - a.layout.absolute.x / 256.0f, event.y - a.layout.absolute.y / 256.0f, event,
                      target.state, true, true, track, gesture};
      EventContext actx = make_context(layer, a, platform);
      a.widget->on_pointer(actx, ae);
      mark_changed(layer, actx.changed);
    }
    break;
  }
  if (handled) layer.flags.repaint = layer.flags.redraw = true;
  return handled;
}

void Application::dispatch_gesture(std::span<const GestureEvent> gestures, Platform& platform) {
  for (const GestureEvent& g : gestures) {
    if (g.track >= input_.captures.size()) continue;
    const TrackTarget& target = input_.captures[g.track];
    if (target.state == TargetState::None) continue;
    auto resolved = resolve_address(layers_, target.address);
    if (!resolved) continue;
    for (std::size_t depth = resolved->chain.size(); depth-- > 0;) {
      Node& n = *resolved->chain[depth];
      if (!n.widget) continue;
      GestureEvent local = g;
      local.x -= n.layout.absolute.x / 256.0f;
      local.y -= n.layout.absolute.y / 256.0f;
      EventContext ctx = make_context(*resolved->layer, n, platform);
      n.widget->on_gesture(ctx, local);
      mark_changed(*resolved->layer, ctx.changed);
    }
    resolved->layer->flags.repaint = resolved->layer->flags.redraw = true;
  }
}

}  // namespace toolkit::core
