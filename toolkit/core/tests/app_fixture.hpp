#pragma once

// The frame driver's own tests run on the shared harness with a recording painter,
// no window size until the test gives one, and no text.

#include <gtest/gtest.h>

#include <initializer_list>

#include "toolkit/testing/harness.hpp"

namespace toolkit::testing {

struct AppFixture : ::testing::Test {
  Harness harness{HarnessOptions{.window = std::nullopt, .text = false, .painting = Painting::Recording}};
  std::shared_ptr<Log> log = harness.log();
  FakeState& state = harness.state();
  RecordingPainter& painter = *harness.recording();
  FakePlatform& platform = harness.platform();
  trackparser::Instant& now = harness.now;
  core::Application& app = harness.app();

  /// The probe at `path` below the layer's root.
  Probe& probe_at(core::Layer& layer, std::initializer_list<std::uint16_t> path) {
    core::Node* n = &*layer.root;
    for (auto i : path) n = &n->children[i];
    return static_cast<Probe&>(*n->widget);
  }
  void frame(std::chrono::milliseconds advance = 16ms) { harness.frame(advance); }
  void pointer(float x, float y, core::PointerPhase phase, std::uint8_t button = 0,
               core::PointerKind device = core::PointerKind::Mouse) {
    harness.pointer(x, y, phase, button, device);
  }
  void tap(float x, float y, std::chrono::milliseconds hold = 50ms) { harness.tap(x, y, hold); }
};

}  // namespace toolkit::testing
