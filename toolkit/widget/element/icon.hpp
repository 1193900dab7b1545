#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/core/theme.hpp"
#include "toolkit/core/widget.hpp"

namespace toolkit::widget {

/// A named icon ("sheet::name", such as "app::document_new") from one of the icon
/// atlases, centred in its node in the colour of `colour`. The atlas and the icon
/// size are resolved from the theme's icon size class when the toolkit asks for
/// the node's properties. Main thread.
class Icon : public core::Widget {
 public:
  /// An unresolved icon of `name` in size class `size_class` (0 the 16 px icons,
  /// 1 the 24 px ones, 2 and 3 the 32 px ones), colour (2, 0).
  static Icon create(std::string_view name, std::uint8_t size_class = 0);

  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<Icon>(*this); }
  /// Resolves the atlas (`Theme::icon_atlas_index` of the size class) and, when the
  /// atlas exists, the icon size; paints, raised when active, transparent to the
  /// pointer.
  core::NodeProperties properties(const core::ToolkitContext& ctx) override;
  /// The icon size along either axis; 0 while unresolved.
  core::Lu measure_min(const core::ToolkitContext& ctx, int axis) const override;
  core::Lu measure_preferred(const core::ToolkitContext& ctx, int axis) const override {
    return measure_min(ctx, axis);
  }
  /// Main pass only: the icon's atlas cell (rendered on first use) centred in the
  /// node. A name the atlas's sheets lack draws the fallback cell and writes "Icon
  /// not found: <name> in <Base16|Base24>" to the icon diagnostics on every draw,
  /// except for the names "TODO" and "__fallback__".
  void draw(draw::Painter& painter, int active) const override;

  std::string name;
  std::uint8_t size_class = 0;
  core::StyleSpec colour{2, 0, {}};
  std::uint8_t atlas = 0;  ///< filled by `properties`
  bool resolved = false;
  std::optional<core::Lu> icon_size;  ///< the atlas's icon size, logical units
};

}  // namespace toolkit::widget
