#pragma once

#include <memory>

#include "toolkit/core/node.hpp"
#include "toolkit/core/style.hpp"

namespace toolkit::widget {

/// A node paint callback that draws one box style over the node's whole area,
/// before its children. Main thread.
class NodeBackground : public core::NodeCallback {
 public:
  explicit NodeBackground(core::BoxStyle style) : style(style) {}
  std::unique_ptr<core::NodeCallback> clone_box() const override { return std::make_unique<NodeBackground>(*this); }
  /// Fills (0, 0, node width, node height) with `style`.
  void paint(draw::Painter& painter) const override;

  core::BoxStyle style;
};

}  // namespace toolkit::widget
