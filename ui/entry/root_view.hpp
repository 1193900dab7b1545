#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "toolkit/core/layer.hpp"
#include "toolkit/core/widget.hpp"
#include "ui/view/docked.hpp"

// The root of the interface: the layer "ui", whose root builder makes the
// whole interface every frame from the core state. Main thread.
namespace ui::entry {

inline constexpr std::string_view kUiLayer = "ui";

/// The root builder: the docked view at the bottom, then the initial
/// document set-up over it while one is in progress, then the dialog of a
/// scene waiting to be imported on top. No tree at all when the context's
/// application state is not the core state.
std::optional<std::vector<toolkit::core::Node>> root_view(const toolkit::core::BuildContext& ctx,
                                                          const view::BetaNotice& beta = {});

/// The root widget of the layer "ui": its children come from `root_view`
/// and share the window.
class RootView final : public toolkit::core::Widget {
 public:
  explicit RootView(view::BetaNotice beta = {}) : beta(std::move(beta)) {}
  std::unique_ptr<toolkit::core::Widget> clone_box() const override { return std::make_unique<RootView>(*this); }
  std::optional<std::vector<toolkit::core::Node>> build_children(const toolkit::core::BuildContext& ctx) override {
    return root_view(ctx, beta);
  }

  view::BetaNotice beta;
};

/// The layer "ui" with `RootView` as its root.
toolkit::core::Layer ui_layer(view::BetaNotice beta = {});

}  // namespace ui::entry
