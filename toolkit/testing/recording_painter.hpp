#pragma once

#include <span>
#include <string>
#include <vector>

#include "toolkit/core/application.hpp"

namespace toolkit::testing {

/// A layer painter that paints nothing and records what each layer's frame did
/// when it reached painting; for tests of the frame driver itself. Main thread.
class RecordingPainter : public core::LayerPainter {
 public:
  Outcome paint(core::Layer& layer, const core::ToolkitContext&, const core::PaintPass& pass) override {
    painted.push_back({layer.name, pass});
    return Outcome{false, settle, false};
  }
  bool has_animation(const core::Layer& layer) const override { return layer.name == fading; }
  void overlay_pass(std::span<core::Layer>, const core::ToolkitContext&, const core::InteractionState&) override {
    ++overlays;
  }
  void draw_event_hooks(std::span<core::Layer>, core::AppState&, float) override {}

  struct Painted {
    std::string layer;
    core::PaintPass pass;
  };
  std::vector<Painted> painted;
  std::string fading;   ///< the layer named so keeps "fading out" (stays while closing)
  int overlays = 0;     ///< overlay passes run
  bool settle = false;  ///< report every paint as settled (viewports then report)
};

}  // namespace toolkit::testing
