#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "toolkit/core/node.hpp"
#include "toolkit/core/widget.hpp"

namespace application::views {

/// Which product and build is running: the product's display name, "Version
/// <major>.<minor>.<patch>" and "Build: <date>" in the current locale, buttons to
/// the maker's web site and community chat (links of the product descriptor) and
/// the open-source notices button, in a 300 x 200 panel. Holds nothing: rebuilt
/// every frame from the product descriptor and the locale, so a language change
/// shows at once. Reading the descriptor before it is stored ends the program
/// ("Product not initialized"). Main thread.
class AboutView final : public toolkit::core::Widget {
 public:
  std::unique_ptr<toolkit::core::Widget> clone_box() const override { return std::make_unique<AboutView>(); }
  std::optional<std::vector<toolkit::core::Node>> build_children(const toolkit::core::BuildContext& ctx) override;
};

/// The button that opens the about view (the document panel places it): the icon
/// "app::about" above the label of "splash.about.button" in the current locale,
/// tint style, opening a layer "about_modal" with an `AboutView`, centred in the
/// window over a dimmed backdrop and closed by a press outside its elements. Each
/// click opens a fresh copy. Main thread.
toolkit::core::Node about_button();

}  // namespace application::views
