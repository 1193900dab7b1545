/*
 * Checks the tablet input path in three layers, without a display or a tablet driver. Raw driver
 * packets are converted into ring entries, the ring hands them on in order, and the hook decides
 * whether an entry may enter the ring at all. The tests follow the cases where input must be
 * dropped: a full ring, a focus change, and an entry that arrives while the hook is busy. The hook
 * is also tried with and without a window, and no context may open.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "toolkit/backend/sdl3/wintab.hpp"

namespace toolkit::backend::sdl3 {
namespace {

// The x value doubles as a serial number, so a test can tell which entry it got back.
WintabPacket pen_at(float x) {
  WintabPacket p;
  p.kind = PacketKind::Pen;
  p.x = x;
  return p;
}

TEST(PacketRing, KeepsOrderAndWrapsAround) {
  PacketRing ring;
  // Move the read index near the end so the next entries wrap past slot 255.
  for (int i = 0; i < 250; ++i) ring.push(pen_at(0));
  for (int i = 0; i < 250; ++i) ASSERT_TRUE(ring.take());
  EXPECT_EQ(ring.read_index(), 250u);
  // Entries 0 to 5 land in slots 250 to 255 and entries 6 to 9 in slots 0 to 3.
  for (int i = 0; i < 10; ++i) ring.push(pen_at(static_cast<float>(i)));
  EXPECT_EQ(ring.count(), 10u);
  for (int i = 0; i < 10; ++i) {
    auto p = ring.take();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->x, static_cast<float>(i));
  }
  EXPECT_EQ(ring.read_index(), 4u);  // (250 + 10) mod 256
  EXPECT_FALSE(ring.take());
}

TEST(PacketRing, TakenSlotsBecomeEmpty) {
  PacketRing ring;
  ring.push(pen_at(1));
  ASSERT_TRUE(ring.take());
  // Slot 0 is still inspected after the read index has moved to 1; taking an entry overwrites its
  // slot with a default packet.
  EXPECT_EQ(ring.slot(0).kind, PacketKind::Empty);
}

TEST(PacketRing, The257thEntryRestartsTheRingWithALeave) {
  PacketRing ring;
  for (int i = 0; i < 256; ++i) ring.push(pen_at(static_cast<float>(i)));
  EXPECT_EQ(ring.count(), 256u);
  // The ring is full, so all 256 waiting samples are dropped. Slot 0 becomes a leave and the new
  // packet goes to slot (0 + 1) mod 256 = 1, which makes the count 2. The leave comes out first,
  // so the consumer ends the old contact before it sees the new sample.
  ring.push(pen_at(1000));
  EXPECT_EQ(ring.count(), 2u);
  EXPECT_EQ(ring.read_index(), 0u);
  auto first = ring.take();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->kind, PacketKind::Leave);
  auto second = ring.take();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->kind, PacketKind::Pen);
  EXPECT_EQ(second->x, 1000.0f);
}

TEST(WintabPacket, AuxiliaryButtonKeepsXAndYInTheirFields) {
  auto p = WintabPacket::aux_button(true, 40.0f, 30.0f);
  EXPECT_EQ(p.kind, PacketKind::AuxButton);
  // Button entries have no field of their own for the pressed state; it travels in `tip_down`.
  EXPECT_TRUE(p.tip_down);
  EXPECT_EQ(p.x, 40.0f);
  EXPECT_EQ(p.y, 30.0f);
  EXPECT_EQ(p.cursor, 0u);
}

// The offset row works out as (612 - 100) / (1124 - 100) = 512 / 1024 = 0.5. Raw -5 and 150 on a 0
// to 100 axis give -0.05 and 1.5 before clamping. The empty range returns 0 before the division by
// zero could happen.
TEST(WintabConversion, PressureIsNormalisedAndClamped) {
  struct Row {
    const char* name;
    std::int32_t raw;
    PressureAxis axis;
    float expected;
  } rows[] = {
      {"minimum", 0, {0, 1023}, 0.0f},
      {"maximum", 1023, {0, 1023}, 1.0f},
      {"offset range", 612, {100, 1124}, 0.5f},
      {"below range", -5, {0, 100}, 0.0f},
      {"above range", 150, {0, 100}, 1.0f},
      {"empty range", 10, {10, 10}, 0.0f},
  };
  for (const Row& r : rows) EXPECT_FLOAT_EQ(normalize_pressure(r.raw, r.axis), r.expected) << r.name;
}

TEST(WintabConversion, TiltFromAzimuthAndAltitude) {
  // Resolutions of 3600 units per circle (tenths of a degree, 16.16 fixed point).
  const OrientationAxes axes{3600u << 16, 3600u << 16};
  struct Row {
    const char* name;
    std::int32_t azimuth, altitude;
    float tilt_x, tilt_y;
  } rows[] = {
      {"upright pen", 0, 900, 0.0f, 0.0f},
      {"leaning 45 degrees towards +x", 900, 450, 45.0f, 0.0f},
      {"leaning 45 degrees towards -y (azimuth 0)", 0, 450, 0.0f, -45.0f},
      {"leaning 60 degrees towards -x", 2700, 300, -60.0f, 0.0f},
  };
  for (const Row& r : rows) {
    auto t = tilt_from_orientation(r.azimuth, r.altitude, axes);
    // A tolerance is needed because the sine and cosine of right angles are not exactly 0 in
    // floating point.
    EXPECT_NEAR(t[0], r.tilt_x, 1e-3) << r.name;
    EXPECT_NEAR(t[1], r.tilt_y, 1e-3) << r.name;
  }
  // One zero resolution is enough to give no tilt, which avoids a division by zero; the result is
  // therefore exactly 0.
  auto none = tilt_from_orientation(900, 450, OrientationAxes{0, 3600u << 16});
  EXPECT_EQ(none[0], 0.0f);
  EXPECT_EQ(none[1], 0.0f);
}

TEST(WintabConversion, PacketsBecomeEntries) {
  const PressureAxis axis{0, 1000};
  struct Row {
    const char* name;
    RawPenPacket raw;
    // Tip mask, barrel mask, inverted. With masks 1 and 2, buttons value 2 is the barrel alone. A
    // tip mask of 0 makes pressure decide: 250 / 1000 = 0.25 is a touch, 0 is a hover.
    CursorInfo cursor;
    PacketKind kind;
    bool tip, eraser, barrel;
    float pressure;
  } rows[] = {
      {"leaving proximity", {0x1, 1, 0, 5, 6, 500}, {1, 2, false}, PacketKind::Leave, false, false, false, 0},
      {"queue error", {0x2, 1, 0, 5, 6, 500}, {1, 2, false}, PacketKind::Leave, false, false, false, 0},
      {"tip by button mask", {0, 1, 1, 5, 6, 0}, {1, 2, false}, PacketKind::Pen, true, false, false, 0},
      {"tip by pressure without mask", {0, 1, 0, 5, 6, 250}, {0, 2, false}, PacketKind::Pen, true, false, false, 0.25f},
      {"hover without mask", {0, 1, 0, 5, 6, 0}, {0, 2, false}, PacketKind::Pen, false, false, false, 0},
      {"barrel held", {0, 1, 2, 5, 6, 0}, {1, 2, false}, PacketKind::Pen, false, false, true, 0},
      {"eraser by status", {0x10, 1, 1, 5, 6, 1000}, {1, 2, false}, PacketKind::Pen, true, true, false, 1.0f},
      {"eraser by cursor", {0, 1, 1, 5, 6, 1000}, {1, 2, true}, PacketKind::Pen, true, true, false, 1.0f},
  };
  for (const Row& r : rows) {
    WintabPacket p = convert_packet(r.raw, r.cursor, axis, std::nullopt);
    EXPECT_EQ(p.kind, r.kind) << r.name;
    // A leave entry keeps the default fields, so the position checks below would not hold for it.
    if (r.kind != PacketKind::Pen) continue;
    EXPECT_EQ(p.tip_down, r.tip) << r.name;
    EXPECT_EQ(p.eraser, r.eraser) << r.name;
    EXPECT_EQ(p.barrel, r.barrel) << r.name;
    EXPECT_FLOAT_EQ(p.pressure, r.pressure) << r.name;
    EXPECT_EQ(p.x, 5.0f) << r.name;
    EXPECT_EQ(p.y, 6.0f) << r.name;
    // No orientation axes: tilt 0.
    EXPECT_EQ(p.tilt_x, 0.0f) << r.name;
    EXPECT_EQ(p.tilt_y, 0.0f) << r.name;
  }
}

TEST(WintabHook, NeverOpensWithoutAWindowOrWithoutWintab) {
  // Its address merely stands for a non-null window; the hook tests the pointer and never reads
  // through it.
  int dummy = 0;
  struct Row {
    const char* name;
    void* window;
    bool wanted;
  } rows[] = {{"no window", nullptr, true}, {"window, WinTab not chosen", &dummy, false},
              {"window, WinTab chosen (no driver here)", &dummy, true}};
  for (const Row& r : rows) {
    auto hook = WintabHook::create(r.window, true, r.wanted);
    EXPECT_FALSE(hook->open_context()) << r.name;
    EXPECT_FALSE(hook->is_open()) << r.name;
    // A hook without a window starts with the request already cleared. The others use theirs up in
    // the failed attempt, so a later call returns at once instead of trying again.
    EXPECT_FALSE(hook->reopen_requested) << r.name;
  }
}

TEST(WintabHook, FocusChangesEmptyTheRing) {
  auto hook = WintabHook::create(nullptr, true, false);
  hook->queue(WintabPacket::leave());
  hook->deactivate();
  EXPECT_EQ(hook->ring.count(), 0u);
  EXPECT_FALSE(hook->focused);
  // This entry really enters the ring, because deactivate() has cleared `busy` again. Otherwise
  // the count of 0 after activate() would prove nothing.
  hook->queue(WintabPacket::leave());
  hook->activate();
  EXPECT_EQ(hook->ring.count(), 0u);
  EXPECT_TRUE(hook->focused);
}

TEST(WintabHook, AnEntryArrivingWhileBusyInvalidatesTheRing) {
  auto hook = WintabHook::create(nullptr, true, false);
  // Set by hand to imitate an entry arriving in the middle of a ring access. The entry is dropped
  // rather than queued, and the flag tells the consumer to empty the ring before it reads on.
  hook->busy = true;
  hook->queue(WintabPacket::leave());
  EXPECT_TRUE(hook->reset_requested);
  EXPECT_EQ(hook->ring.count(), 0u);
}

}  // namespace
}  // namespace toolkit::backend::sdl3
