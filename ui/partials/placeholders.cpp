/*
 * Opens a modal layer for the settings and fills it with a captioned panel. The page number is
 * copied into the modal's root widget when the response is made, and the title is looked up only
 * when that widget builds its children.
 */
#include "ui/partials/placeholders.hpp"

#include <array>
#include <memory>
#include <string>

#include "application/i18n/translation.hpp"
#include "application/views/modal.hpp"
#include "core/i18n/translation.hpp"
#include "toolkit/core/layer.hpp"
#include "toolkit/core/widget.hpp"
#include "ui/partials/labels.hpp"
#include "ui/partials/layout_parts.hpp"

namespace ui::partials {

namespace tk = toolkit::core;
namespace editor = core::state::editor;

namespace {

// The settings modal's stand-in: the title of its page in a panel the size
// of the modal.
class SettingsModalStandIn final : public tk::Widget {
 public:
  explicit SettingsModalStandIn(std::uint64_t page) : page(page) {}
  // Copies the page number too, so a clone builds the same title.
  std::unique_ptr<tk::Widget> clone_box() const override { return std::make_unique<SettingsModalStandIn>(*this); }
  std::optional<std::vector<tk::Node>> build_children(const tk::BuildContext& ctx) override {
    (void)ctx;
    static constexpr std::array<std::string_view, 7> kTitles = {
        "settings.system.view_name", "settings.theme.view_name", "settings.navigation.view_name",
        "settings.interface.name",   "settings.performance.name", "settings.tool.name",
        "settings.keymap.name"};
    std::string title = "Settings";
    // The first three keys go through the application's translations and the other four through
    // the core's, so the order of the table and the split at 3 have to change together. Page 4
    // looks up "settings.performance.name" in the core; page 7 and above keep the plain
    // "Settings".
    if (page < 3) title = application::i18n::tr(kTitles[page]);
    else if (page < kTitles.size()) title = core::i18n::translate_key(kTitles[page]);
    std::vector<tk::Node> out;
    out.push_back(fixed_size(placeholder_panel("Settings: " + title), 600, 400).with_id("settings_modal_page"));
    return out;
  }
  std::uint64_t page;
};

}  // namespace

tk::Node placeholder_panel(std::string_view name) {
  tk::Node caption = secondary_label(name);
  // The panel places its children by their own alignments, so the alignment is set on the caption.
  caption.layout.align = {1, 1};
  return panel(tk::StyleSpec{3, 0, {}}, 0.5f).with_child(std::move(caption));
}

tk::EventResponse open_settings_modal(const core::state::State& state, std::uint64_t page) {
  (void)state;
  return tk::EventResponse::open_layer(std::make_unique<tk::Layer>(
      application::views::centred_modal("settings_modal", std::make_unique<SettingsModalStandIn>(page))));
}

}  // namespace ui::partials
