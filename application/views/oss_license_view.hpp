#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "toolkit/core/node.hpp"
#include "toolkit/core/widget.hpp"

namespace application::views {

/// The open-source notices in one scrolling, wrapping text: an 800 x 600 panel
/// (styled box (1, 0), padding once the theme spacing) holding a vertical scroll
/// container of the shared notices text (`open_source_notices`). Holds nothing:
/// rebuilt every frame, its scroll position kept by the scroll container. Main
/// thread.
class OssLicenseView final : public toolkit::core::Widget {
 public:
  std::unique_ptr<toolkit::core::Widget> clone_box() const override { return std::make_unique<OssLicenseView>(); }
  std::optional<std::vector<toolkit::core::Node>> build_children(const toolkit::core::BuildContext& ctx) override;
};

/// The button that opens the notices: labelled by "splash.oss_license.button" in
/// the current locale (the key itself when no table has it), tint style, opening
/// a layer "oss_license_modal" with an `OssLicenseView`, centred in the window over
/// a dimmed backdrop, closed by a press outside it. Each click opens a fresh copy.
/// Main thread.
toolkit::core::Node oss_license_button();

}  // namespace application::views
