#pragma once

// Helpers of the colour picker's tests: one control at a known place in the
// headless harness, the colour changes it posts, and rebuilding every layer as
// the frame does after a committed change.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mathlib/color/color.hpp"
#include "mathlib/color/picked_color.hpp"
#include "toolkit/core/message.hpp"
#include "toolkit/testing/harness.hpp"
#include "toolkit/widget/property/property_change.hpp"
#include "ui/panels/color/color_edit.hpp"

namespace ui::panels::color::testing {

namespace tk = toolkit::core;
using namespace std::chrono_literals;
using mathlib::color::Color;
using mathlib::color::PickedColor;

/// One posted colour change: its phase, stamp and the colour of type `C` (none
/// when the boxed value is of another type).
template <class C>
struct Change {
  std::uint8_t phase = 0;
  std::uint64_t key = 0;
  std::optional<C> colour;
};

/// The `PropertyChange`s among `messages`, in order; other messages skipped.
template <class C>
std::vector<Change<C>> changes_of(const tk::MessageList& messages) {
  std::vector<Change<C>> out;
  for (const auto& m : messages) {
    const auto* c = tk::message_cast<toolkit::widget::PropertyChange>(*m);
    if (c == nullptr) continue;
    Change<C> change{c->phase, c->key, std::nullopt};
    if (c->value)
      if (const C* v = tk::message_value<C>(*c->value)) change.colour = *v;
    out.push_back(change);
  }
  return out;
}

/// A fake application state that keeps the colour changes it handles with
/// their phases (the frame hands it the modal's relayed messages directly).
template <class C>
class RecordingState : public toolkit::testing::FakeState {
 public:
  void handle_message(const tk::Message& m, const tk::TrackList& tracks) override {
    if (const auto* c = tk::message_cast<toolkit::widget::PropertyChange>(m)) {
      Change<C> change{c->phase, c->key, std::nullopt};
      if (c->value)
        if (const C* v = tk::message_value<C>(*c->value)) change.colour = *v;
      changes.push_back(change);
    }
    FakeState::handle_message(m, tracks);
  }
  /// The changes handled since the last call.
  std::vector<Change<C>> take() { return std::exchange(changes, {}); }

  std::vector<Change<C>> changes;
};

/// Harness options over `state` (a window of 800 × 600 logical pixels).
inline toolkit::testing::HarnessOptions options_over(tk::AppState& state) {
  toolkit::testing::HarnessOptions o;
  o.app_state = &state;
  return o;
}

/// Phases of some changes, in order.
template <class C>
std::vector<int> phases(const std::vector<Change<C>>& changes) {
  std::vector<int> out;
  for (const auto& c : changes) out.push_back(c.phase);
  return out;
}

/// An edit state of `colour` under the stamp `key`.
template <class C>
ColorEdit<C> edit_of(C colour, std::uint64_t key = 77) {
  ColorEdit<C> e;
  e.value = colour;
  e.key = key;
  return e;
}

/// Builds every layer's tree again from its builder, as the frame does after a
/// committed change anywhere in the interface, and runs one frame.
inline void rebuild_all(toolkit::testing::Harness& h) {
  h.rebuild_all();
  h.frame();
}

/// The node's top-left corner in window coordinates, logical pixels.
inline std::pair<float, float> corner_of(toolkit::testing::Harness& h, std::string_view id) {
  const tk::Node* n = h.find(id);
  if (n == nullptr) return {0, 0};
  return {n->layout.absolute.x / 256.0f, n->layout.absolute.y / 256.0f};
}

/// A layer "ui" holding the node `make()` makes (rebuilt from it every time),
/// `width` × `height` logical pixels at (10, 10).
inline tk::Layer control_layer(std::function<tk::Node()> make, int width, int height) {
  return toolkit::testing::layer_of(
      "ui",
      [make = std::move(make), width, height] {
        tk::Node n = make();
        const tk::LuPair size{width * tk::kLuPixel, height * tk::kLuPixel};
        n.layout.min_override = size;
        n.layout.preferred_override = size;
        std::vector<tk::Node> v;
        v.push_back(std::move(n));
        return v;
      },
      {{10, 10}});
}

/// Hexadecimal colour texts "#RRGGBBAA" under each alpha of `alphas`, one per
/// byte v: red v, green 255 − v, blue 7 × v + 13 (mod 256), so that each
/// channel takes every byte under every alpha.
inline std::vector<std::string> hex_texts(std::span<const int> alphas) {
  std::vector<std::string> out;
  for (const int alpha : alphas)
    for (int v = 0; v < 256; ++v) {
      char text[10];
      std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", v, 255 - v, (7 * v + 13) % 256, alpha);
      out.emplace_back(text);
    }
  return out;
}

/// The typed colours every field must show back as typed: 1,792 texts, every
/// byte of each channel under the alphas 01, 08, 40, 80, C8, FE and FF.
inline std::vector<std::string> typed_hex_texts() {
  const int alphas[] = {0x01, 0x08, 0x40, 0x80, 0xC8, 0xFE, 0xFF};
  return hex_texts(alphas);
}

/// Leaves out of standard output, while it lives, the line the line editor
/// writes for every tap on a text field, which a loop of edits would fill the
/// log with; every other line (a failure's report among them) is written when
/// it ends.
class QuietStdout {
 public:
  QuietStdout() { ::testing::internal::CaptureStdout(); }
  ~QuietStdout() {
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::size_t start = 0;
    while (start < out.size()) {
      std::size_t end = out.find('\n', start);
      end = end == std::string::npos ? out.size() : end + 1;
      const std::string_view line(out.data() + start, end - start);
      if (!line.starts_with("TapClick at position: ") && !line.starts_with("DoubleTapClick at position: "))
        std::fwrite(line.data(), 1, line.size(), stdout);
      start = end;
    }
    std::fflush(stdout);
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;
};

/// Whether any float of a value is not a number.
inline bool has_nan(const PickedColor& c) {
  const float f[] = {c.rgba.r, c.rgba.g, c.rgba.b, c.rgba.a, c.hsv.x, c.hsv.y, c.hsv.z, c.hsl.x, c.hsl.y, c.hsl.z};
  for (float v : f)
    if (v != v) return true;
  return false;
}

}  // namespace ui::panels::color::testing
