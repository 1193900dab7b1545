// Input delivery: pointer tracks and tap gestures, focus and capture on presses,
// pointer and gesture delivery, hover, wheel, key strokes and keyboard input to the
// focused element, held keys, and forwarding of unconsumed events to the
// application's shortcut handling.

#include <algorithm>
#include <cmath>

#include "toolkit/core/application.hpp"
#include "toolkit/core/platform.hpp"
#include "toolkit/core/platform_input_state.hpp"
#include "toolkit/core/tree.hpp"
#include "toolkit/core/widget.hpp"

namespace toolkit::core {

namespace {

using trackparser::Point;

float dist(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }
double seconds(trackparser::Duration d) { return std::chrono::duration<double>(d).count(); }

// A limit in seconds as a sample-clock duration, rounded up: a whole number
// of clock ticks is within it exactly when its length in seconds is.
trackparser::Duration at_most(double limit) {
  return std::chrono::ceil<trackparser::Duration>(std::chrono::duration<double>(limit));
}

// A finger's tap that counts towards a multi-finger tap: ended within the
// double-tap interval, lasted a tap and moved no further than one.
trackparser::ShortTouchLimits short_touch_limits(const InteractionState& settings) {
  return {at_most(settings.double_tap_interval), at_most(settings.tap_duration), settings.tap_distance};
}

// Children before their parent, the first child's subtree first.
template <class F>
bool post_order_until(Node& n, F&& f) {
  for (Node& c : n.children)
    if (post_order_until(c, f)) return true;
  return f(n);
}

}  // namespace

bool Application::pointer_input(const PointerInput& e, Platform& platform) {
  const trackparser::Instant now = clock_();
  const std::uint8_t track = trackparser::track_for(e.device, e.button);
  if (input_.tracks.size() <= track) input_.tracks.resize(track + 1u);
  capture_for(track);
  auto& slot = input_.tracks[track];
  if (!slot) {
    slot.emplace();
    slot->kind = e.device;
    slot->last_position = {e.x, e.y};
  }
  trackparser::PointerTrack& t = *slot;
  const Point pos{e.x, e.y};
  const PointerPhase phase = e.phase >= 3 ? PointerPhase::Up : static_cast<PointerPhase>(e.phase);

  std::vector<GestureEvent> gestures;
  auto pressed_count = [&] {
    std::uint64_t n = 0;
    for (const auto& s : input_.tracks) n += (s && s->is_pressed()) ? 1 : 0;
    return n;
  };
  auto gesture = [&](GestureKind kind, Point at, std::uint64_t fingers = 0) {
    gestures.push_back({kind, fingers, track, pressed_count(), at.x, at.y});
  };

  switch (phase) {
    case PointerPhase::Down:
      t.press(pos, now, track);
      if (t.last_tap && seconds(now - *t.last_tap->instant) <= input_.double_tap_interval &&
          dist(pos, t.last_tap->position) <= input_.tap_distance)
        gesture(GestureKind::DoubleTapPress, pos);
      break;
    case PointerPhase::Move: t.move(pos, now); break;
    case PointerPhase::Hover: t.last_position = pos; break;
    case PointerPhase::Up: {
      const bool was_pressed = t.is_pressed();
      t.release(pos, now);
      if (!was_pressed) break;
      const auto& f = t.finished;
      const bool short_press = seconds(*f.current.instant - *f.start.instant) <= input_.tap_duration &&
                               f.distance <= input_.tap_distance;
      if (short_press && t.last_tap && seconds(*f.start.instant - *t.last_tap->instant) <= input_.double_tap_interval &&
          dist(pos, t.last_tap->position) <= input_.tap_distance) {
        gesture(GestureKind::DoubleTapClick, pos);
      } else if (short_press) {
        t.last_tap = trackparser::Sample{pos, now};
        gesture(GestureKind::TapClick, pos);
      }
      if (dist(pos, f.start.position) <= input_.tap_distance) gesture(GestureKind::Click, pos);
      break;
    }
  }
  if (e.device == PointerKind::Touch && phase != PointerPhase::Hover) {
    // A multi-finger tap: every touch finger up, and at least two of them
    // ended a tap within the double-tap interval; reported at their centre.
    const bool any_pressed = std::ranges::any_of(
        input_.tracks, [](const auto& s) { return s && s->kind == PointerKind::Touch && s->is_pressed(); });
    const std::vector<Point> taps =
        trackparser::recent_short_touch_gestures(input_.tracks, now, short_touch_limits(input_));
    if (!any_pressed && taps.size() >= 2) {
      Point sum{};
      for (const Point& p : taps) {
        sum.x += p.x;
        sum.y += p.y;
      }
      const auto fingers = static_cast<float>(taps.size());
      gesture(GestureKind::MultiTap, {sum.x / fingers, sum.y / fingers}, taps.size());
    }
  }

  const Lu lx = lu_from_float(e.x), ly = lu_from_float(e.y);
  bool targets_changed = false;
  if (phase == PointerPhase::Down) {
    // Keyboard focus: the deepest focusable node under the press.
    std::optional<NodeAddress> focus;
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
      if (it->root) {
        NodePath path;
        if (auto found = find_node_at(*it->root, lx, ly, is_focus_target, path)) {
          focus = NodeAddress{it->id(), *found};
          break;
        }
      }
      if (it->mode != 0) break;
    }
    set_focus(focus, platform);
    // Pointer target of the track.
    TrackTarget& target = capture_for(track);
    target = TrackTarget{};
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
      if (it->root) {
        NodePath path;
        if (auto found = find_node_at(*it->root, lx, ly, is_pointer_target, path)) {
          target = TrackTarget{NodeAddress{it->id(), *found}, TargetState::HitTest};
          break;
        }
      }
      if (it->mode == 1) break;
      if (it->mode == 2) {
        // No element of the popover takes the press: it closes, and the layers
        // below never see the press.
        LayerRequest close = LayerRequest::close(0);
        close.target_layer = it->id();
        pending_.push_back(std::move(close));
        break;
      }
    }
    targets_changed = true;
  }

  bool handled = false;
  if (phase != PointerPhase::Hover) {
    handled = dispatch_pointer(e, track, platform);
    dispatch_gesture(gestures, platform);
    if (phase == PointerPhase::Up) {
      capture_for(track).state = TargetState::None;
      targets_changed = true;
    }
  } else if (e.device == PointerKind::Mouse || (e.device == PointerKind::Pen && e.button == 0)) {
    std::optional<NodeAddress> hovered;
    Layer* hovered_layer = nullptr;
    Node* hovered_node = nullptr;
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
      if (it->root) {
        NodePath path;
        if (auto found = find_node_at(*it->root, lx, ly, is_pointer_target, path)) {
          hovered = NodeAddress{it->id(), *found};
          hovered_layer = &*it;
          hovered_node = resolve_chain(*it->root, *found).back();
          break;
        }
      }
      if (it->mode != 0) break;
    }
    if (hovered && input_.hovered && hovered->eq(*input_.hovered)) {
      // Same node: it is told where the pointer moved (brush rings and handle
      // highlights follow the pointer); the cursor changes only when its kind does.
      EventContext ctx = make_context(*hovered_layer, *hovered_node, platform);
      if (hovered_node->widget) {
        hovered_node->widget->on_hover(ctx, e.x - hovered_node->layout.absolute.x / 256.0f,
                                       e.y - hovered_node->layout.absolute.y / 256.0f);
        const std::uint32_t kind = hovered_node->widget->cursor();
        if (kind != input_.hover_cursor) {
          platform.set_cursor(kind);
          input_.hover_cursor = kind;
        }
      }
      mark_changed(*hovered_layer, ctx.changed);
    } else if (hovered) {
      input_.hover_cursor = hovered_node->widget ? hovered_node->widget->cursor() : 0;
      platform.set_cursor(input_.hover_cursor);
      EventContext ctx = make_context(*hovered_layer, *hovered_node, platform);
      if (hovered_node->widget)
        hovered_node->widget->on_hover(ctx, e.x - hovered_node->layout.absolute.x / 256.0f,
                                       e.y - hovered_node->layout.absolute.y / 256.0f);
      mark_changed(*hovered_layer, ctx.changed);
      hovered_layer->flags.redraw = true;
      input_.hovered = hovered;
      targets_changed = true;
    } else if (input_.hovered) {
      platform.set_cursor(0);
      input_.hover_cursor = 0;
      input_.hovered.reset();
      targets_changed = true;
    }
  }
  overlay_after_input_ |= targets_changed;
  return handled;
}

bool Application::deliver_wheel(const WheelInput& e, Platform& platform) {
  const Lu lx = lu_from_float(e.x), ly = lu_from_float(e.y);
  // Layer input modes do not stop the wheel.
  for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
    if (!it->root) continue;
    NodePath path;
    auto found = find_node_at(*it->root, lx, ly, is_wheel_target, path);
    if (!found) continue;
    auto chain = resolve_chain(*it->root, *found);
    for (std::size_t d = chain.size(); d-- > 0;) {
      Node& n = *chain[d];
      if (!n.widget) continue;
      WheelEvent w{e.dx, e.dy, e.x - n.layout.absolute.x / 256.0f, e.y - n.layout.absolute.y / 256.0f};
      EventContext ctx = make_context(*it, n, platform);
      const bool used = n.widget->on_wheel(ctx, w);
      mark_changed(*it, ctx.changed);
      if (used) {
        it->flags.rebuild = it->flags.repaint = it->flags.redraw = true;
        return true;
      }
    }
  }
  return false;
}

bool Application::deliver_key(const KeyInput& e, Platform& platform) {
  bool consumed = false;
  for (auto it = layers_.rbegin(); it != layers_.rend() && !consumed; ++it) {
    if (!it->root) continue;
    Layer& layer = *it;
    consumed = post_order_until(*layer.root, [&](Node& n) {
      if (!n.widget) return false;
      EventContext ctx = make_context(layer, n, platform);
      const bool used = n.widget->on_key(ctx, e);
      mark_changed(layer, ctx.changed);
      return used;
    });
    if (consumed) layer.flags.rebuild = layer.flags.repaint = layer.flags.redraw = true;
  }
  // The focused element sees every key stroke too.
  consumed |= deliver_keyboard(e, platform);
  return consumed;
}

bool Application::deliver_keyboard(KeyboardInput e, Platform& platform) {
  if (!input_.focused) return false;
  auto r = resolve_address(layers_, *input_.focused);
  if (!r) return false;
  Node& n = *r->chain.back();
  if (!n.widget) return false;
  EventContext ctx = make_context(*r->layer, n, platform);
  const bool used = n.widget->on_keyboard_input(ctx, std::move(e));
  mark_changed(*r->layer, ctx.changed);
  if (used) r->layer->flags.rebuild = r->layer->flags.repaint = r->layer->flags.redraw = true;
  return used;
}

void Application::input(const InputEvent& event, Platform& platform) {
  overlay_after_input_ = false;
  const std::size_t pending_before = pending_.size();
  bool consumed = false;
  if (auto* p = std::get_if<PointerInput>(&event)) {
    consumed = pointer_input(*p, platform);
  } else if (auto* w = std::get_if<WheelInput>(&event)) {
    consumed = deliver_wheel(*w, platform);
  } else if (auto* k = std::get_if<KeyInput>(&event)) {
    consumed = deliver_key(*k, platform);
  } else if (auto* t = std::get_if<TextInput>(&event)) {
    consumed = deliver_keyboard(*t, platform);
  } else if (auto* s = std::get_if<KeyStateInput>(&event)) {
    // Handlers of the messages this event and the later ones post ask which
    // keys are held then: the change goes into the queue ahead of them.
    queue_->post(std::make_unique<HeldInputChange>(*s));
    if (s->source == 1 && s->transition == 0) {
      consumed = deliver_keyboard(*s, platform);
      if (consumed && std::find(input_.held_keys.begin(), input_.held_keys.end(), s->code) == input_.held_keys.end())
        input_.held_keys.push_back(s->code);
    } else if (s->source == 1 && s->transition == 1) {
      auto it = std::find(input_.held_keys.begin(), input_.held_keys.end(), s->code);
      if (it != input_.held_keys.end()) {
        // The press went to an element; its release goes nowhere else.
        std::iter_swap(it, input_.held_keys.end() - 1);
        input_.held_keys.pop_back();
        consumed = true;
      }
    }
  }
  if (!consumed) {
    MessageList out;
    state_.shortcut_input(event, out);
    queue_->post(std::move(out));
  }
  if ((overlay_after_input_ || pending_.size() != pending_before) && painter_)
    painter_->overlay_pass(layers_, toolkit_, input_);
}

}  // namespace toolkit::core
