#pragma once

// The settings modal over a real core state: the layer "ui" holds one button
// ("open_settings") that opens the modal at `opening_page`; tests open it,
// find rows by their ids (the translated label texts) and the options in
// them by their texts.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/property/property_change.hpp"
#include "ui/panels/settings/settings_modal.hpp"
#include "ui/tests/panel_test_support.hpp"

namespace ui::panels::settings::testing {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;

class SettingsTest : public ui::testing::PanelTest {
 protected:
  SettingsTest()
      : PanelTest([this](const core::state::State& s) {
          return tw::Button::with_label("Open", open_settings_modal(s, opening_page)).with_id("open_settings");
        }) {}

  /// Opens the modal at `page` and shows it.
  void open(std::uint64_t page) {
    opening_page = page;
    show();
    ASSERT_TRUE(h.tap_on("open_settings"));
    show();
    ASSERT_NE(h.layer("settings_modal"), nullptr);
  }
  /// The live settings record (read).
  const core::state::settings::Settings& live() { return **state->settings.settings->try_borrow(); }
  /// Taps the option reading `text` inside the node `row` (a row's id is its
  /// label's text); false when there is none.
  bool tap_option(std::string_view row, std::string_view text) {
    show();
    const tk::Node* r = h.find(row);
    if (!r) return false;
    const tk::Node* label = ui::testing::find_label(*r, text);
    if (!label) return false;
    const auto [x, y] = ui::testing::centre(*label);
    h.tap(x, y);
    return true;
  }
  /// Taps the option and hands what it posted to the core state.
  void pick(std::string_view row, std::string_view text) {
    ASSERT_TRUE(tap_option(row, text)) << row << " / " << text;
    deliver();
    show();
  }
  /// The texts of the page list's entries, in order.
  std::vector<std::string> page_titles() {
    return ui::testing::texts_of(h.find("settings_page_list"));
  }
  /// The page list's selector.
  const tw::Selector<std::uint64_t>* page_list() {
    const tk::Node* n = h.find("settings_page_list");
    return n ? dynamic_cast<const tw::Selector<std::uint64_t>*>(n->widget.get()) : nullptr;
  }
  std::filesystem::path settings_file() const { return std::filesystem::path(tree / "config") / "settings.toml"; }
  std::string file_text() const {
    std::ifstream in(settings_file());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::uint64_t opening_page = 0;
};

/// The property changes in `messages`.
inline std::vector<const tw::PropertyChange*> changes_of(const tk::MessageList& messages) {
  std::vector<const tw::PropertyChange*> out;
  for (const auto& m : messages)
    if (const auto* c = tk::message_cast<tw::PropertyChange>(*m)) out.push_back(c);
  return out;
}

}  // namespace ui::panels::settings::testing
