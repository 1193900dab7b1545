// The Texture Sets tab: the texture set entries (rows by display mode, the
// outline of the active surface's set, the padding committed once) and the
// domain entries (the mask without menu, dithering by format, the usage
// names), with the two create buttons.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene_test_support.hpp"
#include "toolkit/widget/element/node_background.hpp"
#include "toolkit/widget/element/separator.hpp"
#include "toolkit/widget/property/enum_selector.hpp"
#include "toolkit/widget/property/string_input_modal.hpp"

namespace ui {
namespace {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace model = core::model;
namespace editor = core::state::editor;
using testing::has_text;
using testing::surface_of;
using testing::texts_of;

// Each lookup helper calls show() before it searches, so a test can edit the model directly and
// ask for an entry in the next statement. Entries are found by id, "texture_set_entry_N" or
// "domain_entry_N", and hold one column whose child 0 is the header and whose later children are
// the labelled rows.
class TextureSetsTab : public testing::SceneTest {
 protected:
  // Tall enough for every entry of the tests without scrolling.
  TextureSetsTab() : SceneTest({900, 1600}) { tab(1); }
  // The reference is meant for use at once, as in add_set("Body").padding = 4. Tests that add
  // several sets reach them by index afterwards, since adding to the list may move its elements.
  model::TextureSet& add_set(std::string name, mathlib::UVec2 size = {1024, 1024}) {
    auto& sets = state->model.texture_sets;
    sets.emplace_back();
    sets.back().name = std::move(name);
    sets.back().reference_resolution = size;
    return sets.back();
  }
  // The entry's rows after its header, by their labels.
  std::vector<std::string> rows(std::string_view entry_id) {
    show();
    std::vector<std::string> out;
    const tk::Node* e = h.find(entry_id);
    // A missing entry gives a one-element list rather than a crash, so the comparison in the test
    // fails and prints "no entry".
    if (!e || e->children.empty()) return {"no entry"};
    const tk::Node& column = e->children[0];
    // Starts at 1 because child 0 is the header. The first text of a row is taken as its label,
    // and a row without text still counts, as "?".
    for (std::size_t i = 1; i < column.children.size(); ++i) {
      const auto t = texts_of(&column.children[i]);
      out.push_back(t.empty() ? "?" : t[0]);
    }
    return out;
  }
  // A missing entry and a header without text both give "", so compare with a non-empty name. An
  // entry that does exist must have a column with a header, as both are indexed unchecked.
  std::string header(std::string_view entry_id) {
    show();
    const tk::Node* e = h.find(entry_id);
    const auto t = e ? texts_of(&e->children[0].children[0]) : std::vector<std::string>{};
    return t.empty() ? "" : t[0];
  }
  // The outline is recognised by a paint callback on the entry node itself. Any other callback put
  // on that node would make this true as well.
  bool outlined(std::string_view entry_id) {
    show();
    const tk::Node* e = h.find(entry_id);
    return e && !e->paint_callbacks.empty();
  }
};

TEST_F(TextureSetsTab, WithoutSetsOrCustomDomainsOnlyTheButtonsAndTheMaskRemain) {
  show();
  EXPECT_NE(h.find("inspector.scene.texture_set.new"), nullptr);
  EXPECT_NE(h.find("inspector.scene.domain.new"), nullptr);
  EXPECT_TRUE(h.find("texture_sets_list")->children.empty());
  // The mask takes index 0 of the domain list, so custom domain n has the entry "domain_entry_"
  // followed by n + 1.
  ASSERT_EQ(h.find("domains_list")->children.size(), 1u);
  // The mask: its name and, as an 8-bit channel, the Dithering row only; no menu.
  EXPECT_EQ(header("domain_entry_0"), "Mask");
  EXPECT_EQ(rows("domain_entry_0"), std::vector<std::string>{"Dithering"});
  EXPECT_EQ(testing::find_in(*h.find("domain_entry_0"), "domain_menu"), nullptr);
}

TEST_F(TextureSetsTab, SetRowsFollowTheDisplayModeAndTheActiveSurfacesSetIsOutlined) {
  // The line break separates two expectations: the header shows only "Body", while the rename
  // modal further down must receive both lines.
  add_set("Body\nsecond line");
  add_set("Head");
  state->model.texture_sets[1].display_mode = model::TextureSetDisplayMode::GpuForward;
  EXPECT_EQ(header("texture_set_entry_0"), "Body");
  EXPECT_EQ(rows("texture_set_entry_0"), (std::vector<std::string>{"Display Mode", "Reference Resolution", "Padding"}));
  EXPECT_EQ(rows("texture_set_entry_1"),
            (std::vector<std::string>{"Display Mode", "Interpolation Mode", "Reference Resolution", "Padding"}));

  // No active surface, or one without a set: nothing outlined; two surfaces
  // on one set outline it once.
  surfaces().push_back(surface_of(3));
  surfaces().push_back(surface_of(3));
  EXPECT_FALSE(outlined("texture_set_entry_0") || outlined("texture_set_entry_1"));
  state->model.surfaces.active_surface_idx = 0;
  EXPECT_FALSE(outlined("texture_set_entry_0") || outlined("texture_set_entry_1"));
  // Both surfaces now use set 1 but only surface 0 is active. The entry must end with exactly one
  // paint callback, not one for each surface that uses the set.
  surfaces()[0].texture_set_idx = 1;
  surfaces()[1].texture_set_idx = 1;
  EXPECT_FALSE(outlined("texture_set_entry_0"));
  EXPECT_TRUE(outlined("texture_set_entry_1"));
  EXPECT_EQ(h.find("texture_set_entry_1")->paint_callbacks.size(), 1u);

  // Choosing Transparent posts the set's display mode; the rename modal
  // holds the whole name.
  show();
  // Looked up after show(), so that the tapped position is taken from the tree on screen after the
  // surface changes.
  const tk::Node* first = h.find("texture_set_entry_0");
  const tk::Node* transparent = testing::find_label(*first, "Transparent");
  ASSERT_NE(transparent, nullptr);
  const auto [x, y] = testing::centre(*transparent);
  h.tap(x, y);
  auto mode = one_action();
  ASSERT_TRUE(mode && mode->get_if<editor::SetTextureSetDisplayMode>());
  EXPECT_EQ(mode->get_if<editor::SetTextureSetDisplayMode>()->texture_set, 0u);
  // "Transparent" is the second option of the selector and so carries the value 1, which has to be
  // GpuForward. This breaks if the enumeration and the labels get out of step.
  EXPECT_EQ(mode->get_if<editor::SetTextureSetDisplayMode>()->mode, model::TextureSetDisplayMode::GpuForward);
  ASSERT_TRUE(choose("texture_set_entry_0", "texture_set_menu", "Rename"));
  h.settle();
  const auto* input = dynamic_cast<const tw::StringInputModal*>(h.layer("string_input_modal")->root_widget.get());
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->record.text, "Body\nsecond line");
  EXPECT_EQ(input->title, "Texture Set Name");
}

TEST_F(TextureSetsTab, APaddingDragPostsOnceAtItsEndWithinTenAndNewSetsAreNamedAlike) {
  add_set("Body").padding = 4;
  show();
  const tk::Node* field = testing::find_in(*h.find("texture_set_entry_0"), "texture_set_padding");
  ASSERT_NE(field, nullptr);
  const auto [x, y] = testing::centre(*field);
  h.press(x, y);
  // Ten moves of 30 end at x + 300, the same point as the release. A frame runs after each move,
  // so a field that posted while dragging would be caught by the check that follows.
  for (int step = 1; step <= 10; ++step) {
    h.move(x + 30.0f * step, y);
    h.frame();
  }
  EXPECT_TRUE(posted().empty()) << "nothing while dragging";
  h.release(x + 300, y);
  const auto all = testing::actions_of(posted());
  // On failure this prints the tag of the first action, or -1 when nothing was posted.
  ASSERT_EQ(all.size(), 1u) << (all.empty() ? -1 : static_cast<int>(all[0].tag()));
  const auto padding = std::optional(all[0]);
  ASSERT_TRUE(padding->get_if<editor::SetTextureSetPadding>());
  // The drag starts from 4 and runs far to the right, so the value has to stop at the field's
  // maximum of 10.
  EXPECT_EQ(padding->get_if<editor::SetTextureSetPadding>()->padding, 10u);
  EXPECT_EQ(padding->get_if<editor::SetTextureSetPadding>()->texture_set, 0u);

  click("inspector.scene.texture_set.new");
  click("inspector.scene.texture_set.new");
  // One set existed and two clicks add two, giving indices 1 and 2. Both get the same name: sets
  // are not numbered, unlike new domains.
  ASSERT_EQ(state->model.texture_sets.size(), 3u);
  EXPECT_EQ(state->model.texture_sets[1].name, "New Texture Set");
  EXPECT_EQ(state->model.texture_sets[2].name, "New Texture Set");
}

TEST_F(TextureSetsTab, DomainRowsFollowFormatAndUsage) {
  using model::CanvasFormat;
  using model::DomainUsage;
  auto& custom = state->model.domains.custom;
  custom.push_back(model::Domain::make("Paint", CanvasFormat::ByteColor, DomainUsage::Color));
  custom.push_back(model::Domain::make("Height\nmap", CanvasFormat::FloatChannel, DomainUsage::Bump));
  custom.push_back(model::Domain::make("Odd", CanvasFormat::FloatColor, DomainUsage::LayerMask));
  // With a float format the mask loses its Dithering row too, which leaves it with a header and no
  // rows at all.
  state->model.domains.mask.format = CanvasFormat::FloatChannel;
  // Custom domains have Format and Usage, and Dithering is added only for the 8-bit formats. Paint
  // (ByteColor) therefore has three rows, while Height (FloatChannel) and Odd (FloatColor) have
  // two.
  struct Case {
    const char* id;
    std::string header;
    std::vector<std::string> rows;
  } cases[] = {
      {"domain_entry_0", "Mask", {}},
      {"domain_entry_1", "Paint", {"Format", "Usage", "Dithering"}},
      {"domain_entry_2", "Height", {"Format", "Usage"}},
      {"domain_entry_3", "Odd", {"Format", "Usage"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(header(c.id), c.header) << c.id;
    EXPECT_EQ(rows(c.id), c.rows) << c.id;
  }
  // A stored usage the selector does not offer selects nothing; its
  // "Rename to" entry names it.
  const auto* usage = dynamic_cast<const tw::EnumSelector<DomainUsage>*>(
      h.find("domain_entry_3")->children[0].children[2].children[1].widget.get());
  // The path above depends on the layout: column child 0 is the header, 1 the Format row, 2 the
  // Usage row, and child 1 of a row is its control. Reordering the rows makes the cast give null
  // here.
  ASSERT_NE(usage, nullptr);
  EXPECT_EQ(usage->options.size(), 5u);
  for (const auto& o : usage->options) EXPECT_NE(o.value, std::optional<DomainUsage>(DomainUsage::LayerMask));
  ASSERT_TRUE(tap_in("domain_entry_3", "domain_menu"));
  h.settle();
  ASSERT_NE(h.layer("contextual"), nullptr);
  ASSERT_TRUE(tap_text("Rename to \"Layer Mask\"")) << ::testing::PrintToString(texts_of(h.layer("contextual")->root ? &*h.layer("contextual")->root : nullptr));
  auto rename = one_action();
  ASSERT_TRUE(rename && rename->get_if<editor::RenameDomain>());
  // Domain indices in actions count the mask as 0, so the third custom domain, custom[2], is 3.
  EXPECT_EQ(rename->get_if<editor::RenameDomain>()->domain, 3u);
  EXPECT_EQ(rename->get_if<editor::RenameDomain>()->name, "Layer Mask");
  h.settle();

  // A format chosen in the drop-down posts the domain's index.
  show();
  ASSERT_TRUE(testing::find_in(*h.find("domain_entry_2"), "Format"));
  // Child 0 of the row is the label, so child 1 is the control to tap.
  const tk::Node& format = testing::find_in(*h.find("domain_entry_2"), "Format")->children[1];
  const auto [x, y] = testing::centre(format);
  h.tap(x, y);
  h.settle();
  ASSERT_NE(h.layer("enum_selector"), nullptr);
  ASSERT_TRUE(tap_text("Channel (8 bits)"));
  auto set_format = one_action();
  ASSERT_TRUE(set_format && set_format->get_if<editor::SetDomainFormat>());
  // Entry 2 is custom[1], the Height domain, whose format goes from FloatChannel to ByteChannel.
  EXPECT_EQ(set_format->get_if<editor::SetDomainFormat>()->domain, 2u);
  EXPECT_EQ(set_format->get_if<editor::SetDomainFormat>()->format, CanvasFormat::ByteChannel);
}

// A usage number that names no usage (none reaches a model through the
// editor or a document) offers no "Rename to" entry, rather than the name of
// another usage.
TEST_F(TextureSetsTab, AUsageWithoutANameOffersNoRenameTo) {
  // 200 is cast in to get a value without an enumerator. As the first custom domain it is entry 1,
  // after the mask.
  state->model.domains.custom.push_back(
      model::Domain::make("Odd", model::CanvasFormat::FloatColor, static_cast<model::DomainUsage>(200)));
  ASSERT_TRUE(tap_in("domain_entry_1", "domain_menu"));
  h.settle();
  ASSERT_NE(h.layer("contextual"), nullptr);
  const tk::Node* menu = h.layer("contextual")->root ? &*h.layer("contextual")->root : nullptr;
  // The whole menu is compared, so an extra entry of any wording would fail, not only one that
  // starts with "Rename to".
  EXPECT_EQ(texts_of(menu), (std::vector<std::string>{"Rename", "Delete"}));
}

TEST_F(TextureSetsTab, NewDomainAddsAFloatColourDomainNamedByItsNumber) {
  auto& custom = state->model.domains.custom;
  custom.push_back(model::Domain::make("A", model::CanvasFormat::ByteColor, model::DomainUsage::Color));
  custom.push_back(model::Domain::make("B", model::CanvasFormat::ByteColor, model::DomainUsage::Color));
  show();
  ASSERT_TRUE(h.tap_on("inspector.scene.domain.new"));
  const auto add = one_action();
  ASSERT_TRUE(add && add->get_if<editor::AddDomain>());
  // The action carries no name. "Domain 3" must therefore come from applying it, which the test
  // does by hand below.
  EXPECT_FALSE(add->get_if<editor::AddDomain>()->name.has_value());
  state->apply(*add);
  ASSERT_EQ(custom.size(), 3u);
  // Two custom domains exist already, so the new one is the third; the mask is not counted in the
  // number.
  EXPECT_EQ(custom[2].name.view(), "Domain 3");
  EXPECT_EQ(custom[2].format, model::CanvasFormat::FloatColor);
  EXPECT_EQ(custom[2].usage, model::DomainUsage::Color);
  show();
  // The mask plus three custom domains make four entries.
  EXPECT_EQ(h.find("domains_list")->children.size(), 4u);
}

}  // namespace
}  // namespace ui
