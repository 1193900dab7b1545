// The tool gallery in the inspector's Tool tab and in the compact tool strip:
// the selected tool's button is the one highlighted (not an override's), a
// click posts `SelectTool` with the button's kind, the names are translated.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/i18n/translation.hpp"
#include "toolkit/widget/element/label.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/panels/tool/gallery.hpp"
#include "ui/partials/layout_parts.hpp"
#include "ui/tests/ui_test_support.hpp"

namespace ui {
namespace {

namespace tk = toolkit::core;
namespace editor = core::state::editor;
using editor::ToolKind;
using panels::tool::gallery_order;

class ToolGallery : public testing::InterfaceTest {
 protected:
  ToolGallery() { state->editor.initial_setup.reset(); }

  void open_tool_tab() {
    state->editor.open_inspector = editor::InspectorKind::Tool;
    show();
  }
  // The gallery buttons that carry a highlight, by icon id, in gallery order.
  std::vector<std::string> highlighted() {
    std::vector<std::string> out;
    for (const auto& face : gallery_order()) {
      const tk::Node* b = h.find(face.icon);
      if (b && !b->paint_callbacks.empty()) out.emplace_back(face.icon);
    }
    return out;
  }
  // The name under a button's icon.
  std::string name_of(std::string_view icon) {
    const tk::Node* b = h.find(icon);
    if (!b || b->children.empty() || b->children[0].children.size() < 2) return {};
    const auto* label = dynamic_cast<const toolkit::widget::Label*>(b->children[0].children[1].widget.get());
    return label && label->text ? *label->text : std::string();
  }
  void select(ToolKind kind) {
    state->apply(editor::SelectTool{kind});
    show();
  }
};

TEST_F(ToolGallery, FifteenButtonsInGalleryOrderInThreeRowsOfFive) {
  open_tool_tab();
  const tk::Node* scroll = h.find("tool_resource_gallery_scroll_container");
  ASSERT_NE(scroll, nullptr);
  ASSERT_EQ(scroll->children.size(), 1u);
  const tk::Node& grid = scroll->children[0];
  ASSERT_EQ(grid.children.size(), 15u);
  const char* names[] = {"Brush", "Erase", "Blur",   "Smudge", "Grad", "Clip",   "Pixel",  "Sample",
                         "Fill",  "Filter", "Stamp", "Decal",  "Symm", "Select", "Partial"};
  for (std::size_t i = 0; i < 15; ++i) {
    const tk::Node& b = grid.children[i];
    EXPECT_EQ(b.id_hash, tk::Node().with_id(gallery_order()[i].icon).id_hash) << i;
    EXPECT_EQ(name_of(gallery_order()[i].icon), names[i]);
    EXPECT_GE(testing::size_of(b).first, 60);
    EXPECT_GE(testing::size_of(b).second, 40);
    // Row by row, five to a row.
    EXPECT_EQ(b.layout.relative.y, grid.children[i / 5 * 5].layout.relative.y) << i;
    if (i % 5) {
      EXPECT_GT(b.layout.relative.x, grid.children[i - 1].layout.relative.x) << i;
    }
    if (i >= 5) {
      EXPECT_GT(b.layout.relative.y, grid.children[i - 5].layout.relative.y) << i;
    }
  }
}

TEST_F(ToolGallery, TheSelectedToolIsHighlightedInBothGalleries) {
  select(ToolKind::Fill);
  // The strip (no inspector open): one column.
  EXPECT_EQ(highlighted(), std::vector<std::string>{"tool::fill"});
  // The Tool tab: the ninth button, second row, fourth column.
  open_tool_tab();
  EXPECT_EQ(highlighted(), std::vector<std::string>{"tool::fill"});
  const tk::Node& grid = h.find("tool_resource_gallery_scroll_container")->children[0];
  EXPECT_EQ(grid.children[8].id_hash, tk::Node().with_id("tool::fill").id_hash);
  EXPECT_EQ(grid.children[8].layout.relative.y, grid.children[5].layout.relative.y);
  EXPECT_EQ(grid.children[8].layout.relative.x, grid.children[3].layout.relative.x);
}

TEST_F(ToolGallery, AnOverrideMovesTheActiveToolNotTheHighlight) {
  select(ToolKind::PaintBrush);
  state->apply(editor::OverrideTool{editor::ToolOverride::Sampler});
  ASSERT_NE(state->editor.tools.active, state->editor.tools.selected);
  open_tool_tab();
  EXPECT_EQ(highlighted(), std::vector<std::string>{"tool::paint"});
}

TEST_F(ToolGallery, EveryButtonPostsOnlySelectToolWithItsKindAlsoWithoutASelectedTool) {
  state->editor.tools.selected.reset();
  open_tool_tab();
  EXPECT_TRUE(highlighted().empty());
  // Every button in one column over the interface (the tab's grid scrolls).
  h.push_layer(toolkit::testing::layer_of("probe", [this] {
    tk::Node column = partials::column(0.0f);
    for (const auto& face : gallery_order()) column.children.push_back(panels::tool::tool_gallery_button(*state, face.kind));
    std::vector<tk::Node> v;
    v.push_back(std::move(column));
    return v;
  }));
  for (const auto& face : gallery_order()) {
    show();
    ASSERT_TRUE(h.tap_on(face.icon)) << face.icon;
    auto posted = h.take_queued();
    ASSERT_EQ(posted.size(), 1u) << face.icon;
    const editor::EditorAction* action = editor::editor_action_of(*posted[0]);
    ASSERT_NE(action, nullptr);
    const auto* select = action->get_if<editor::SelectTool>();
    ASSERT_NE(select, nullptr) << face.icon;
    EXPECT_EQ(select->kind, face.kind);
  }
  // Handed to the core, the click selects that tool and moves the highlight.
  ASSERT_TRUE(h.tap_on("tool::gradient"));
  deliver();
  show();
  EXPECT_EQ(highlighted(), std::vector<std::string>{"tool::gradient"});
  const tk::Node* tab_button = &h.find("tool_resource_gallery_scroll_container")->children[0].children[4];
  EXPECT_EQ(tab_button->paint_callbacks.size(), 1u) << "the tab's grid too";
}

TEST_F(ToolGallery, NamesComeFromTheCurrentLanguage) {
  application::i18n::set_current_locale("ja");
  open_tool_tab();
  const auto ja = ui::i18n::translate("ja", "inspector.tool.gallery.fill");
  ASSERT_TRUE(ja.has_value());
  EXPECT_EQ(name_of("tool::fill"), *ja);
  EXPECT_NE(name_of("tool::fill"), "Fill");
}

}  // namespace
}  // namespace ui
