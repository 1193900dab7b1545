// SDL3 events to toolkit input.
//
// Sections: sending events; pen state (release, buttons, claiming); the pen hook
// upkeep and packet ring; the event table; the entry point.

#include "toolkit/backend/sdl3/event_translation.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#include <SDL3/SDL.h>

#include "toolkit/core/diagnostics.hpp"
#include "toolkit/backend/sdl3/entry.hpp"
#include "toolkit/core/fatal.hpp"
#include "toolkit/core/key_code.hpp"

namespace toolkit::backend::sdl3 {

namespace {

using core::PointerInput;
using core::PointerKind;
using core::PointerPhase;

// Copy of the main thread's `pen.pen_buttons`, refreshed by `write_pen_bit` and read through
// `pen_buttons_global`. It is atomic so that a reader needs neither the platform object nor a
// lock.
std::atomic<std::uint8_t> g_pen_buttons{0};

// ---------------------------------------------------------------------------
// Sending events

core::Platform& platform_of(Sdl3Platform& p) {
  // Fallback for events sent before a window state exists; it is static so that the returned
  // reference outlives the call.
  static core::Platform nothing;
  if (p.window_state) return *p.window_state;
  return nothing;
}

// Without an application the event is dropped, not queued.
void send(Sdl3Platform& p, const core::InputEvent& e) {
  if (p.app) p.app->input(e, platform_of(p));
}

// The meaning of `button` depends on `kind`: a button index for the mouse, the slot index for
// touch, and for the pen 1 for the eraser end or 0 for the tip.
void send_pointer(Sdl3Platform& p, float x, float y, float tilt_x, float tilt_y, float pressure, float distance,
                  std::uint8_t button, PointerPhase phase, PointerKind kind) {
  PointerInput e;
  e.x = x;
  e.y = y;
  e.tilt_x = tilt_x;
  e.tilt_y = tilt_y;
  e.pressure = pressure;
  e.distance = distance;
  e.button = button;
  e.phase = static_cast<std::uint8_t>(phase);
  e.device = kind;
  send(p, e);
}

// Mouse-button state change (source 0) or key state change (source 1).
void send_button(Sdl3Platform& p, std::uint32_t code, std::uint8_t source, bool released) {
  // The application records the change in the held keys, in order with the
  // messages of the events around it.
  send(p, core::KeyStateInput{code, source, static_cast<std::uint8_t>(released ? 1 : 0)});
}

constexpr std::uint8_t kMouse = 0;
constexpr std::uint8_t kKeyboard = 1;

// Bit numbers are the toolkit's button indices, shared by `pen_buttons` and `mouse_buttons`, so
// the same bit in both sets means the same button held by two devices.
bool bit(std::uint8_t set, int b) { return (set >> b) & 1u; }

void write_bit(std::uint8_t& set, int b, bool on) {
  set = static_cast<std::uint8_t>(on ? (set | (1u << b)) : (set & ~(1u << b)));
}

// Change pen bits only through here; a direct write to `pen_buttons` would leave the global copy
// stale.
void write_pen_bit(Sdl3Platform& p, int b, bool on) {
  write_bit(p.pen.pen_buttons, b, on);
  g_pen_buttons.store(p.pen.pen_buttons);
}

// Window coordinates to logical pixels.
std::pair<float, float> to_logical(const Sdl3Platform& p, float x, float y) {
  // At a scale of 1.5 a window position of 300 becomes 200 logical pixels. A scale that is zero or
  // negative is not divided by, and the position passes unchanged.
  if (p.display_scale > 0.0f) return {x / p.display_scale, y / p.display_scale};
  return {x, y};
}

// The position is kept because later events reuse it: `release_pen` has no coordinates of its own
// and ends the contact where the pen was last seen.
void store_pen_position(Sdl3Platform& p, float x, float y) {
  auto [lx, ly] = to_logical(p, x, y);
  p.pen.x = lx;
  p.pen.y = ly;
}

// Takes position, tilt, distance and eraser from the stored pen state, so callers update that
// state first. Pressure is a parameter because Up and Hover send 0 whatever value is stored.
void pen_pointer(Sdl3Platform& p, float pressure, PointerPhase phase) {
  send_pointer(p, p.pen.x, p.pen.y, p.pen.tilt_x, p.pen.tilt_y, pressure, p.pen.distance, p.pen.eraser ? 1 : 0,
               phase, PointerKind::Pen);
}

// A held side button drags like the matching mouse button.
void button_drags(Sdl3Platform& p) {
  // Bit 0 is left out because the tip's movement already goes out as a pen pointer event. A button
  // held by both pen and mouse still gives one Move.
  for (int b : {1, 2}) {
    if (bit(p.pen.pen_buttons, b) || bit(p.pen.mouse_buttons, b)) {
      send_pointer(p, p.pen.x, p.pen.y, 0, 0, 1.0f, 0, static_cast<std::uint8_t>(b), PointerPhase::Move,
                   PointerKind::Mouse);
    }
  }
}

// While this holds, the packet ring is the source of pen input and SDL's own pen events are
// ignored; otherwise one stroke could arrive twice.
bool wintab_owns_pen(const Sdl3Platform& p) {
  return p.wintab_hook && p.wintab_hook->is_open() && p.wintab_hook->window != nullptr;
}

// Makes `pen_id` the owner of the pen state; false when the event must be ignored.
bool claim_pen(Sdl3Platform& p, std::uint32_t pen_id) {
  if (wintab_owns_pen(p)) return false;
  if (p.pen.claimed && p.pen.pen_id != pen_id) {
    // A second pen takes over only from an idle one. During a contact or with a button held, the
    // owner keeps the state and the newcomer's event is dropped.
    if (p.pen.contact || p.pen.pen_buttons != 0) return false;
    // Clears the previous pen's tilt, pressure and eraser flag. It must come before the claim
    // below, since it also resets `claimed`.
    release_pen(p);
  }
  p.pen.claimed = true;
  p.pen.pen_id = pen_id;
  return true;
}

// SDL counts left, middle, right as 1, 2, 3, while the toolkit uses 0 for left, 1 for right and 2
// for middle, so subtracting one would swap right and middle.
std::optional<std::uint8_t> mouse_button_index(std::uint8_t sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return std::nullopt;
  }
}

// The probe, when set, replaces SDL's answer. Without it `window_state` must exist, which
// `update_pen_hook` checks before calling.
bool window_has_focus(const Sdl3Platform& p) {
  if (p.focus_probe) return p.focus_probe();
  return (SDL_GetWindowFlags(p.window_state->window()) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

// ---------------------------------------------------------------------------
// Pen hook upkeep and the packet ring

void handle_packet(Sdl3Platform& p, const WintabPacket& e) {
  // For this packet kind `tip_down` carries the state of button 2, not of the tip, and the pen is
  // not claimed.
  if (e.kind == PacketKind::AuxButton) {
    if (p.focus_lost) return;
    store_pen_position(p, e.x, e.y);
    const bool pressed = e.tip_down;
    if (bit(p.pen.pen_buttons, 2) == pressed) return;
    write_pen_bit(p, 2, pressed);
    // The mouse already holds this button, so the application has seen it pressed. Only the pen's
    // bit changes; the release goes out when the last of the two devices lets go.
    if (bit(p.pen.mouse_buttons, 2)) return;
    send_button(p, 2, kMouse, !pressed);
    send_pointer(p, p.pen.x, p.pen.y, 0, 0, pressed ? 1.0f : 0.0f, 0, 2,
                 pressed ? PointerPhase::Down : PointerPhase::Up, PointerKind::Mouse);
    return;
  }
  // A pen sample.
  if (p.focus_lost) return;
  // The eraser flag is part of the identity: turning the pen over counts as a new pen even with
  // the same cursor number.
  if (!(p.pen.claimed && p.pen.pen_id == e.cursor && p.pen.eraser == e.eraser)) {
    // Another pen, or the other end of this one: end the old contact first.
    release_pen(p);
    // Set after `release_pen`, which clears both the claim and the eraser flag.
    p.pen.claimed = true;
    p.pen.pen_id = e.cursor;
    p.pen.eraser = e.eraser;
  }
  store_pen_position(p, e.x, e.y);
  p.pen.pressure = std::clamp(e.pressure, 0.0f, 1.0f);
  p.pen.pressure_seen = true;
  p.pen.tilt_x = std::clamp(e.tilt_x, -90.0f, 90.0f);
  p.pen.tilt_y = std::clamp(e.tilt_y, -90.0f, 90.0f);
  // Handled before the tip, so when one packet changes both, the application learns of the side
  // button before the stroke starts or ends.
  if (bit(p.pen.pen_buttons, 1) != e.barrel) {
    write_pen_bit(p, 1, e.barrel);
    if (!bit(p.pen.mouse_buttons, 1)) {
      send_button(p, 1, kMouse, !e.barrel);
      send_pointer(p, p.pen.x, p.pen.y, 0, 0, e.barrel ? 1.0f : 0.0f, 0, 1,
                   e.barrel ? PointerPhase::Down : PointerPhase::Up, PointerKind::Mouse);
    }
  }
  // Compares the packet's tip with the stored contact. Tip values of down, down, up, up starting
  // without contact give Down, Move, Up, Hover; the held-button state changes just before Down and
  // just before Up.
  if (e.tip_down && p.pen.contact) {
    pen_pointer(p, p.pen.pressure, PointerPhase::Move);
    button_drags(p);
  } else if (e.tip_down) {
    p.pen.contact = true;
    if (!bit(p.pen.pen_buttons, 0)) {
      write_pen_bit(p, 0, true);
      if (!bit(p.pen.mouse_buttons, 0)) send_button(p, 0, kMouse, false);
    }
    pen_pointer(p, p.pen.pressure, PointerPhase::Down);
  } else if (p.pen.contact) {
    if (bit(p.pen.pen_buttons, 0)) {
      write_pen_bit(p, 0, false);
      if (!bit(p.pen.mouse_buttons, 0)) send_button(p, 0, kMouse, true);
    }
    pen_pointer(p, 0.0f, PointerPhase::Up);
    p.pen.contact = false;
  } else {
    pen_pointer(p, 0.0f, PointerPhase::Hover);
    button_drags(p);
  }
}

// Empties the ring in order on the main thread. The hook pointer is tested again on each pass, so
// no reference to it is carried over the events sent in between.
void drain_ring(Sdl3Platform& p) {
  while (p.wintab_hook) {
    WintabHook& hook = *p.wintab_hook;
    // `busy` is set only while the ring and its reset flag are touched. Each path clears it before
    // `release_pen` or `handle_packet` calls into the application.
    hook.busy = true;
    if (hook.reset_requested) {
      hook.reset_requested = false;
      hook.ring.clear();
      hook.busy = false;
      // The discarded packets may have included the end of the stroke, so the pen is released
      // here; otherwise its contact and buttons could stay held.
      release_pen(p);
      continue;
    }
    if (hook.ring.count() == 0) {
      hook.busy = false;
      return;
    }
    // Checked before `take` uses the index, so a corrupted ring stops the program instead of being
    // read out of bounds.
    if (hook.ring.read_index() >= PacketRing::kSize) core::fatal("Pen packet ring index out of range");
    std::optional<WintabPacket> entry = hook.ring.take();
    hook.busy = false;
    if (!entry || entry->kind == PacketKind::Empty) return;
    if (entry->kind == PacketKind::Leave) {
      release_pen(p);
      continue;
    }
    handle_packet(p, *entry);
  }
}

// ---------------------------------------------------------------------------
// The event table

void kmod_flags(SDL_Keymod mod, bool& shift, bool& command, bool& alt) {
  shift = (mod & SDL_KMOD_SHIFT) != 0;
  // Ctrl and the GUI key (Command on a Mac) both count as the command modifier.
  command = (mod & (SDL_KMOD_CTRL | SDL_KMOD_GUI)) != 0;
  alt = (mod & SDL_KMOD_ALT) != 0;
}

void translate_key(Sdl3Platform& p, const SDL_KeyboardEvent& k) {
  auto code = key_code_for_scancode(static_cast<std::uint32_t>(k.scancode));
  if (!code) return;
  core::KeyInput key;
  key.code = *code;
  key.released = !k.down;
  kmod_flags(k.mod, key.shift, key.command, key.alt);
  // Auto-repeat does not change which keys are held, so a repeated press sends only the `KeyInput`
  // below. On a first press or a release the state change goes out first, so the held keys are
  // current when the key arrives.
  if (!k.repeat || !k.down) send_button(p, *code, kKeyboard, !k.down);
  send(p, key);
}

void translate_mouse_motion(Sdl3Platform& p, const SDL_MouseMotionEvent& m) {
  auto [x, y] = to_logical(p, m.x, m.y);
  p.mouse_x = x;
  p.mouse_y = y;
  // The event carries SDL's mouse button state at the time of the motion.
  const SDL_MouseButtonFlags held[3] = {SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, SDL_BUTTON_MMASK};
  bool any = false;
  for (std::uint8_t b = 0; b < 3; ++b) {
    // Each held button gets its own Move: with left and middle down, one motion sends two events,
    // for buttons 0 and 2.
    if (m.state & held[b]) {
      any = true;
      send_pointer(p, x, y, 0, 0, 1.0f, 0, b, PointerPhase::Move, PointerKind::Mouse);
    }
  }
  if (!any) send_pointer(p, x, y, 0, 0, 0, 0, 0, PointerPhase::Hover, PointerKind::Mouse);
}

void translate_mouse_button(Sdl3Platform& p, const SDL_MouseButtonEvent& m) {
  auto b = mouse_button_index(m.button);
  if (!b) return;
  auto [x, y] = to_logical(p, m.x, m.y);
  p.mouse_x = x;
  p.mouse_y = y;
  // Recorded even when the pen holds the same button and nothing is sent. Example: the pen holds
  // button 1, the right mouse button goes down, then the pen lets go. Neither step sends anything,
  // and the mouse release sends the one Up.
  write_bit(p.pen.mouse_buttons, *b, m.down);
  if (bit(p.pen.pen_buttons, *b)) return;
  send_button(p, *b, kMouse, !m.down);
  if (m.down) {
    send_pointer(p, x, y, 0, 0, 1.0f, 0, *b, PointerPhase::Down, PointerKind::Mouse);
  } else {
    send_pointer(p, x, y, 0, 0, 0, 0, *b, PointerPhase::Up, PointerKind::Mouse);
  }
}

void translate_finger(Sdl3Platform& p, const SDL_TouchFingerEvent& f, PointerPhase phase) {
  // Any phase can take a slot, so a finger first seen in a motion event is tracked too.
  auto slot = touch_slot_for(p.touch_slots, f.fingerID);
  if (!slot) return;  // an eleventh finger
  // SDL gives finger positions as fractions of the window, so they are multiplied by the logical
  // size and not divided by the display scale: 0.5 across a width of 1280 is 640.
  const float x = f.x * p.logical_width;
  const float y = f.y * p.logical_height;
  const auto index = static_cast<std::uint8_t>(*slot);
  if (phase == PointerPhase::Up) {
    // Frees the slot for the next finger; `index` was copied before, so the Up still carries the
    // number its Down had.
    p.touch_slots[*slot] = TouchSlot{};
    send_pointer(p, x, y, 0, 0, 0, 0, index, PointerPhase::Up, PointerKind::Touch);
  } else {
    send_pointer(p, x, y, 0, 0, f.pressure, 0, index, phase, PointerKind::Touch);
  }
}

void translate_pen_touch(Sdl3Platform& p, const SDL_PenTouchEvent& t) {
  if (t.down) {
    // A second Down during a contact is ignored, so each stroke starts once.
    if (p.focus_lost || !claim_pen(p, t.which) || p.pen.contact) return;
    store_pen_position(p, t.x, t.y);
    p.pen.eraser = t.eraser;
    p.pen.contact = true;
    if (!bit(p.pen.pen_buttons, 0)) {
      write_pen_bit(p, 0, true);
      if (!bit(p.pen.mouse_buttons, 0)) send_button(p, 0, kMouse, false);
    }
    // A pen that has reported no pressure since it was last released presses with full strength;
    // otherwise its strokes would start at pressure 0.
    if (!p.pen.pressure_seen) p.pen.pressure = 1.0f;
    pen_pointer(p, p.pen.pressure, PointerPhase::Down);
    return;
  }
  // Lost focus does not block a release, but it must come from the pen that owns the contact.
  if (wintab_owns_pen(p) || !(p.pen.claimed && p.pen.pen_id == t.which && p.pen.contact)) return;
  store_pen_position(p, t.x, t.y);
  // For button 0 this sends only the held-button change; the pointer Up follows as a pen event.
  set_pen_button(p, 0, false);
  pen_pointer(p, 0.0f, PointerPhase::Up);
  p.pen.contact = false;
  p.pen.pressure = 0.0f;
}

void translate_pen_motion(Sdl3Platform& p, const SDL_PenMotionEvent& m) {
  if (p.focus_lost || !claim_pen(p, m.which)) return;
  store_pen_position(p, m.x, m.y);
  if (p.pen.contact) {
    pen_pointer(p, p.pen.pressure, PointerPhase::Move);
  } else {
    pen_pointer(p, 0.0f, PointerPhase::Hover);
  }
  button_drags(p);
}

void translate_pen_button(Sdl3Platform& p, const SDL_PenButtonEvent& b) {
  if (b.button != 1) return;
  // A press may claim the pen, but a release counts only from its owner, so a stray release cannot
  // take the state over.
  if (b.down) {
    if (p.focus_lost || !claim_pen(p, b.which)) return;
  } else if (wintab_owns_pen(p) || !(p.pen.claimed && p.pen.pen_id == b.which)) {
    return;
  }
  store_pen_position(p, b.x, b.y);
  set_pen_button(p, 1, b.down);
}

void translate_pen_axis(Sdl3Platform& p, const SDL_PenAxisEvent& a) {
  // Infinities and NaN are dropped first, because `std::clamp` passes NaN through unchanged.
  if (!std::isfinite(a.value) || p.focus_lost || !claim_pen(p, a.which)) return;
  store_pen_position(p, a.x, a.y);
  switch (a.axis) {
    case SDL_PEN_AXIS_PRESSURE:
      p.pen.pressure = std::clamp(a.value, 0.0f, 1.0f);
      p.pen.pressure_seen = true;
      break;
    case SDL_PEN_AXIS_XTILT: p.pen.tilt_x = std::clamp(a.value, -90.0f, 90.0f); break;
    case SDL_PEN_AXIS_YTILT: p.pen.tilt_y = std::clamp(a.value, -90.0f, 90.0f); break;
    case SDL_PEN_AXIS_DISTANCE: p.pen.distance = std::max(a.value, 0.0f); break;
    // Rotation is stored without an event, since the pointer event has no field for it.
    case SDL_PEN_AXIS_ROTATION: p.pen.rotation = a.value; return;
    default: return;
  }
  // While hovering, axis values are only stored and go out with the next pen event.
  if (p.pen.contact) pen_pointer(p, p.pen.pressure, PointerPhase::Move);
}

void translate(Sdl3Platform& p, const SDL_Event& e) {
  switch (e.type) {
    case SDL_EVENT_WINDOW_FOCUS_GAINED:
      p.focus_lost = false;
      if (p.wintab_hook) p.wintab_hook->activate();
      break;
    case SDL_EVENT_WINDOW_FOCUS_LOST:
      // Cleared before `release_pen`, which skips the release events of buttons the mouse still
      // seems to hold.
      p.pen.mouse_buttons = 0;
      release_pen(p);
      p.focus_lost = true;
      if (p.wintab_hook) p.wintab_hook->deactivate();
      break;
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP: translate_key(p, e.key); break;
    case SDL_EVENT_TEXT_EDITING:
      // `true` marks text still being composed, with its selected range; committed text below
      // sends `false` and no range. A null pointer becomes empty text in both.
      send(p, core::TextInput{e.edit.text ? e.edit.text : "", true, e.edit.start, e.edit.length});
      break;
    case SDL_EVENT_TEXT_INPUT: send(p, core::TextInput{e.text.text ? e.text.text : "", false, 0, 0}); break;
    case SDL_EVENT_MOUSE_MOTION: translate_mouse_motion(p, e.motion); break;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP: translate_mouse_button(p, e.button); break;
    case SDL_EVENT_MOUSE_WHEEL: {
      // Only the pointer position is scaled; the wheel amounts pass as SDL reports them.
      auto [x, y] = to_logical(p, e.wheel.mouse_x, e.wheel.mouse_y);
      send(p, core::WheelInput{e.wheel.x, e.wheel.y, x, y});
      break;
    }
    case SDL_EVENT_FINGER_DOWN: translate_finger(p, e.tfinger, PointerPhase::Down); break;
    case SDL_EVENT_FINGER_MOTION: translate_finger(p, e.tfinger, PointerPhase::Move); break;
    case SDL_EVENT_FINGER_UP:
    // A cancelled touch ends like a lifted finger, which also frees its slot.
    case SDL_EVENT_FINGER_CANCELED: translate_finger(p, e.tfinger, PointerPhase::Up); break;
    case SDL_EVENT_PEN_PROXIMITY_IN:
      if (!p.focus_lost) claim_pen(p, e.pproximity.which);
      break;
    case SDL_EVENT_PEN_PROXIMITY_OUT:
      if (!wintab_owns_pen(p) && p.pen.claimed && p.pen.pen_id == e.pproximity.which) release_pen(p);
      break;
    case SDL_EVENT_PEN_DOWN:
    case SDL_EVENT_PEN_UP: translate_pen_touch(p, e.ptouch); break;
    case SDL_EVENT_PEN_MOTION: translate_pen_motion(p, e.pmotion); break;
    case SDL_EVENT_PEN_BUTTON_DOWN:
    case SDL_EVENT_PEN_BUTTON_UP: translate_pen_button(p, e.pbutton); break;
    case SDL_EVENT_PEN_AXIS: translate_pen_axis(p, e.paxis); break;
    default: break;
  }
}

AppResult quit_answer(const Sdl3Platform& p) {
  return p.app && p.app->should_quit() ? AppResult::Success : AppResult::Continue;
}

}  // namespace

std::uint8_t pen_buttons_global() { return g_pen_buttons.load(); }

// ---------------------------------------------------------------------------
// Pen state

void release_pen(Sdl3Platform& p) {
  // Sent before the fields below are cleared, so the Up still carries the stroke's tilt and eraser
  // flag. With no contact and no buttons held nothing is sent, so repeated calls are harmless.
  if (p.pen.contact) pen_pointer(p, 0.0f, PointerPhase::Up);
  if (bit(p.pen.pen_buttons, 0)) {
    write_pen_bit(p, 0, false);
    if (!bit(p.pen.mouse_buttons, 0)) send_button(p, 0, kMouse, true);
  }
  for (int b : {1, 2}) {
    if (!bit(p.pen.pen_buttons, b)) continue;
    write_pen_bit(p, b, false);
    if (bit(p.pen.mouse_buttons, b)) continue;
    send_button(p, static_cast<std::uint32_t>(b), kMouse, true);
    send_pointer(p, p.pen.x, p.pen.y, 0, 0, 0, 0, static_cast<std::uint8_t>(b), PointerPhase::Up, PointerKind::Mouse);
  }
  p.pen.contact = false;
  p.pen.claimed = false;
  p.pen.eraser = false;
  p.pen.pressure_seen = false;
  p.pen.pressure = 0;
  p.pen.distance = 0;
  p.pen.rotation = 0;
  p.pen.tilt_x = 0;
  p.pen.tilt_y = 0;
}

void set_pen_button(Sdl3Platform& p, int button, bool pressed) {
  // An unchanged state sends nothing, so each press is reported once.
  if (button < 0 || button > 2 || bit(p.pen.pen_buttons, button) == pressed) return;
  write_pen_bit(p, button, pressed);
  if (bit(p.pen.mouse_buttons, button)) return;
  send_button(p, static_cast<std::uint32_t>(button), kMouse, !pressed);
  // The tip's pointer event is left to the caller, which sends it as a pen event; side buttons act
  // as mouse buttons.
  if (button != 0) {
    send_pointer(p, p.pen.x, p.pen.y, 0, 0, pressed ? 1.0f : 0.0f, 0, static_cast<std::uint8_t>(button),
                 pressed ? PointerPhase::Down : PointerPhase::Up, PointerKind::Mouse);
  }
}

void update_pen_hook(Sdl3Platform& p) {
  if (!p.window_state) return;
  SDL_Window* window = p.window_state->window();
  const bool focus = window_has_focus(p);
  // The two flags have opposite meanings, so equal values mean the stored focus is out of date.
  // This catches a focus change before its event is translated, or without one.
  if (p.focus_lost == focus) {
    if (!focus) p.pen.mouse_buttons = 0;
    release_pen(p);
    p.focus_lost = !focus;
    if (p.wintab_hook) {
      if (focus) {
        p.wintab_hook->activate();
      } else {
        p.wintab_hook->deactivate();
      }
    }
  }
  const std::uint32_t id = SDL_GetWindowID(window);
  const bool wintab = use_wintab();
  // The hook belongs to one window and one setting; a change of either releases the pen and drops
  // the old hook before a new one is created.
  if (id != p.hook_window_id || wintab != p.hook_wintab_enabled) {
    release_pen(p);
    p.wintab_hook.reset();
    // Stored before the attempt, so a failure is not retried, and its message not printed again,
    // on every event and frame.
    p.hook_window_id = id;
    p.hook_wintab_enabled = wintab;
    void* native =
        SDL_GetPointerProperty(SDL_GetWindowProperties(window), SDL_PROP_WINDOW_WIN32_HWND_POINTER, nullptr);
    if (!native) {
      core::print_line(core::Stream::Err, "Native tablet hook unavailable: window has no HWND");
    } else {
      p.wintab_hook = WintabHook::create(native, focus, wintab);
    }
  }
  if (!p.wintab_hook) return;
  if (p.wintab_hook->open_context()) release_pen(p);
  drain_ring(p);
}

// Looks through all slots for the finger before taking a free one. With finger 7 in slot 1 and
// slot 0 free, a single pass would give that finger a second slot.
std::optional<std::size_t> touch_slot_for(std::array<TouchSlot, 10>& slots, std::uint64_t finger_id) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].in_use && slots[i].finger_id == finger_id) return i;
  }
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i].in_use) {
      slots[i] = TouchSlot{true, finger_id};
      return i;
    }
  }
  return std::nullopt;
}

std::optional<std::uint32_t> key_code_for_scancode(std::uint32_t s) {
  if (s == 230) return 226;  // right Alt acts as left Alt
  const core::KeyCode code = core::KeyCode::from_scancode(s);
  if (!code.is_supported()) return std::nullopt;
  return code.value;
}

// ---------------------------------------------------------------------------
// Entry point

AppResult sdl3_handle_event(Sdl3Platform& p, const SDL_Event& e) {
  switch (e.type) {
    case SDL_EVENT_WILL_ENTER_BACKGROUND: return AppResult::Continue;
    case SDL_EVENT_DID_ENTER_FOREGROUND: gpu_lazy_init(p); return AppResult::Continue;
    case SDL_EVENT_SYSTEM_THEME_CHANGED:
      if (p.window_state) {
        switch (SDL_GetSystemTheme()) {
          case SDL_SYSTEM_THEME_LIGHT: set_system_dark(false); break;
          case SDL_SYSTEM_THEME_DARK: set_system_dark(true); break;
          default: break;
        }
        // Clears the remembered frame mode even when SDL reports no known theme.
        p.window_state->dark_frame.reset();
      }
      break;
    case SDL_EVENT_WINDOW_DISPLAY_SCALE_CHANGED: sdl3_resize(p); break;
    case SDL_EVENT_QUIT:
    case SDL_EVENT_WINDOW_CLOSE_REQUESTED:
      // One request per frame reaches the application; its unsaved-changes dialog
      // decides, and the latch opens again after the frame.
      if (!p.close_requested) {
        // Both event types share this latch, so a window close followed by SDL's quit event in the
        // same frame asks the application once.
        p.close_requested = true;
        if (p.app) p.app->request_quit();
      }
      break;
    case SDL_EVENT_WINDOW_RESIZED:
    case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
      if (p.window_state) {
        bool empty = false;
        {
          // The lock covers only the look at the context and ends with this block, before
          // `sdl3_resize` works on the same GPU objects.
          std::shared_lock lock(p.window_state->gpu()->lock);
          empty = !p.window_state->gpu()->context;
        }
        // Before the first GPU context its creation does the first resize.
        if (empty) return AppResult::Continue;
        sdl3_resize(p);
      }
      break;
    case SDL_EVENT_DROP_FILE:
      if (e.drop.data) {
        std::filesystem::path file(e.drop.data);
        if (!p.window_state) {
          // Holds one file: a later drop before the window exists replaces the earlier one.
          p.pending_file = std::move(file);
        } else if (p.app) {
          p.app->open_file(file);
        }
      }
      break;
    default: break;
  }
  if (!p.window_state) return quit_answer(p);
  // Runs before the translation, so focus and hook are current and pen packets already in the ring
  // reach the application ahead of this event.
  update_pen_hook(p);
  translate(p, e);
  return quit_answer(p);
}

}  // namespace toolkit::backend::sdl3
