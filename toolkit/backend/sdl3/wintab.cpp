#include "toolkit/backend/sdl3/wintab.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace toolkit::backend::sdl3 {

namespace {
constexpr std::uint32_t kProximity = 0x1;  // TPS_PROXIMITY: the pen is leaving
constexpr std::uint32_t kQueueError = 0x2;  // TPS_QUEUE_ERR
constexpr std::uint32_t kInvert = 0x10;     // TPS_INVERT
constexpr float kDegrees = 57.29578f;
}  // namespace

WintabPacket WintabPacket::aux_button(bool pressed, float x, float y) {
  WintabPacket p;
  p.kind = PacketKind::AuxButton;
  p.tip_down = pressed;
  // The position goes into the position fields, x in x and y in y.
  p.x = x;
  p.y = y;
  return p;
}

void PacketRing::push(const WintabPacket& packet) {
  if (count_ >= kSize) {
    // Overflow: the waiting entries are stale by now; start again with a leave so
    // the consumer ends whatever contact it believed in.
    entries_.fill(WintabPacket{});
    read_ = 0;
    entries_[0] = WintabPacket::leave();
    count_ = 1;
  }
  entries_[(read_ + count_) % kSize] = packet;
  ++count_;
}

std::optional<WintabPacket> PacketRing::take() {
  if (count_ == 0) return std::nullopt;
  WintabPacket p = entries_[read_];
  entries_[read_] = WintabPacket{};
  read_ = (read_ + 1) % kSize;
  --count_;
  return p;
}

void PacketRing::clear() {
  entries_.fill(WintabPacket{});
  read_ = 0;
  count_ = 0;
}

float normalize_pressure(std::int32_t raw, PressureAxis axis) {
  if (axis.maximum <= axis.minimum) return 0.0f;
  const double v = (static_cast<double>(raw) - axis.minimum) / (static_cast<double>(axis.maximum) - axis.minimum);
  return static_cast<float>(std::clamp(v, 0.0, 1.0));
}

std::array<float, 2> tilt_from_orientation(std::int32_t azimuth, std::int32_t altitude, OrientationAxes axes) {
  if (axes.azimuth_resolution == 0 || axes.altitude_resolution == 0) return {0.0f, 0.0f};
  const double two_pi = 2.0 * std::numbers::pi;
  const double a = azimuth * two_pi / (axes.azimuth_resolution / 65536.0);
  const double e = altitude * two_pi / (axes.altitude_resolution / 65536.0);
  const double se = std::sin(std::abs(e));
  const float tx = static_cast<float>(std::atan2(std::sin(a) * std::cos(e), se)) * kDegrees;
  const float ty = static_cast<float>(std::atan2(-std::cos(e) * std::cos(a), se)) * kDegrees;
  return {tx, ty};
}

WintabPacket convert_packet(const RawPenPacket& raw, const CursorInfo& cursor, PressureAxis pressure,
                            const std::optional<OrientationAxes>& tilt) {
  if (raw.status & (kProximity | kQueueError)) return WintabPacket::leave();
  WintabPacket p;
  p.kind = PacketKind::Pen;
  p.cursor = raw.cursor;
  p.x = raw.x;
  p.y = raw.y;
  p.pressure = normalize_pressure(raw.pressure, pressure);
  if (tilt) {
    auto t = tilt_from_orientation(raw.azimuth, raw.altitude, *tilt);
    p.tilt_x = t[0];
    p.tilt_y = t[1];
  }
  p.tip_down = cursor.tip_mask != 0 ? (raw.buttons & cursor.tip_mask) != 0 : p.pressure > 0.0f;
  p.eraser = cursor.inverted || (raw.status & kInvert) != 0;
  p.barrel = (raw.buttons & cursor.barrel_mask) != 0;
  return p;
}

std::unique_ptr<WintabHook> WintabHook::create(void* native_window, bool focused, bool wintab_wanted) {
  std::unique_ptr<WintabHook> hook(new WintabHook());
  hook->window = native_window;
  hook->focused = focused;
  hook->wintab_wanted = wintab_wanted;
  // Without a window to observe nothing can ever open.
  if (!native_window) hook->reopen_requested = false;
  return hook;
}

bool WintabHook::open_context() {
  if (!reopen_requested) return false;
  reopen_requested = false;
  if (!window || !wintab_wanted) return false;
  // The WinTab driver exists only on Windows; this build never opens a context, so
  // nothing changes and the system's pen events stay the pen's source.
  return false;
}

void WintabHook::activate() {
  busy = true;
  focused = true;
  ring.clear();
  busy = false;
}

void WintabHook::deactivate() {
  busy = true;
  focused = false;
  ring.clear();
  busy = false;
}

void WintabHook::queue(const WintabPacket& packet) {
  if (busy) {
    reset_requested = true;
    return;
  }
  ring.push(packet);
}

}  // namespace toolkit::backend::sdl3
