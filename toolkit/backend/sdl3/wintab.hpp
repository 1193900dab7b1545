#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace toolkit::backend::sdl3 {

/// Kinds of packet-ring entries.
enum class PacketKind : std::uint8_t {
  Leave = 0,      ///< the pen left proximity, a packet read failed, or the ring was reset
  AuxButton = 1,  ///< the pen's auxiliary (middle) button changed
  Pen = 2,        ///< a pen sample
  Empty = 255,
};

/// One entry of the pen hook's packet ring. Positions are physical window pixels.
/// A `Pen` entry uses every field; an `AuxButton` entry uses `pressed` (in
/// `tip_down`) and the position in `x`, `y`; `Leave` and `Empty` use none.
struct WintabPacket {
  PacketKind kind = PacketKind::Empty;
  bool tip_down = false;  ///< pen: tip (or eraser) touching; aux button: pressed
  bool eraser = false;
  bool barrel = false;    ///< first side button held
  std::uint32_t cursor = 0;
  float x = 0;
  float y = 0;
  float pressure = 0;  ///< 0..1
  float tilt_x = 0;    ///< degrees
  float tilt_y = 0;

  /// A leave entry.
  static WintabPacket leave() { return {PacketKind::Leave}; }
  /// An auxiliary-button entry at (x, y) window pixels.
  static WintabPacket aux_button(bool pressed, float x, float y);
};

/// The ring of 256 entries between the hook (producer) and the event translation
/// (consumer). Both run on the main thread; the hook's `busy` flag marks the
/// consumer's accesses.
class PacketRing {
 public:
  static constexpr std::size_t kSize = 256;

  /// Queues an entry after the waiting ones. With 256 already waiting the ring is
  /// reset first: slot 0 becomes a leave entry, read index 0, count 1.
  void push(const WintabPacket& packet);
  /// Takes the entry at the read index (marking its slot empty), or none when
  /// nothing waits.
  std::optional<WintabPacket> take();
  /// Drops every waiting entry (read index and count 0).
  void clear();
  std::size_t count() const { return count_; }
  std::size_t read_index() const { return read_; }
  /// The slot at `index` (0..255), for inspection.
  const WintabPacket& slot(std::size_t index) const { return entries_.at(index); }

 private:
  std::array<WintabPacket, kSize> entries_{};
  std::size_t read_ = 0;
  std::size_t count_ = 0;
};

/// Pressure axis of a tablet device.
struct PressureAxis {
  std::int32_t minimum = 0;
  std::int32_t maximum = 0;
};

/// Orientation axes: resolutions in 16.16 fixed-point counts per full circle.
struct OrientationAxes {
  std::uint32_t azimuth_resolution = 0;
  std::uint32_t altitude_resolution = 0;
};

/// (raw − minimum) / (maximum − minimum) clamped to 0..1; 0 for an empty range.
float normalize_pressure(std::int32_t raw, PressureAxis axis);

/// Tilt in degrees (x, y) from raw azimuth and altitude: a = raw azimuth × 2π /
/// (resolution / 65536), e likewise; tilt x = atan2(sin a·cos e, sin |e|), tilt y =
/// atan2(−cos e·cos a, sin |e|). A zero resolution gives (0, 0).
std::array<float, 2> tilt_from_orientation(std::int32_t azimuth, std::int32_t altitude, OrientationAxes axes);

/// A tablet packet as the driver reports it, already in window pixels.
struct RawPenPacket {
  std::uint32_t status = 0;  ///< TPS_* bits
  std::uint32_t cursor = 0;
  std::uint32_t buttons = 0;
  float x = 0;
  float y = 0;
  std::int32_t pressure = 0;
  std::int32_t azimuth = 0;
  std::int32_t altitude = 0;
};

/// What the hook knows of the current cursor.
struct CursorInfo {
  std::uint32_t tip_mask = 0;     ///< 0: the tip is down whenever pressure > 0
  std::uint32_t barrel_mask = 0;
  bool inverted = false;          ///< the cursor is an eraser end
};

/// Converts a tablet packet into a ring entry: proximity or queue-error status gives
/// a leave entry; otherwise a pen entry with normalised pressure, tilt (0 when
/// `tilt` is empty), tip, eraser (inverted cursor or TPS_INVERT) and barrel state.
WintabPacket convert_packet(const RawPenPacket& raw, const CursorInfo& cursor, PressureAxis pressure,
                            const std::optional<OrientationAxes>& tilt);

/// The pen-tablet hook of one native window. It owns the packet ring that the
/// window's message hook fills. The tablet context is a Windows service: on other
/// systems no context ever opens, the ring stays empty unless a caller queues
/// entries itself, and pen input comes from SDL3's pen events. Main thread only.
class WintabHook {
 public:
  /// A hook for `native_window` (may be null: the hook then never opens), with the
  /// window's focus and the user's tablet choice. Never fails.
  static std::unique_ptr<WintabHook> create(void* native_window, bool focused, bool wintab_wanted);

  /// Opens, checks or reopens the tablet context when a reopen was requested.
  /// Returns true when the context changed (the caller then releases the pen).
  bool open_context();
  /// Focus gained: busy, focused, empty ring, enable and overlap an open context.
  void activate();
  /// Focus lost: busy, not focused, empty ring, disable an open context.
  void deactivate();
  /// True while a tablet context is open.
  bool is_open() const { return open_; }

  /// Queues an entry as the message hook does (busy: the ring is invalid and the
  /// consumer must reset it instead).
  void queue(const WintabPacket& packet);

  PacketRing ring;
  bool busy = false;
  bool reset_requested = false;   ///< the consumer must empty the ring before reading
  bool reopen_requested = true;
  bool focused = false;
  bool wintab_wanted = false;
  void* window = nullptr;         ///< cleared when the window is destroyed

 private:
  WintabHook() = default;
  bool open_ = false;
};

}  // namespace toolkit::backend::sdl3
