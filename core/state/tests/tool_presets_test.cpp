// The core state's tool presets: the list built at start-up, the selected
// and active preset, and property changes of their options reaching the
// next press.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <shared_mutex>

#include "core/state/editor/editor_action.hpp"
#include "core/state/testing/state_testing.hpp"
#include "core/state/tool/tool_state.hpp"
#include "filesys/persistent_file.hpp"
#include "toolkit/widget/property/property_change.hpp"

namespace core::state {
namespace {

namespace tk = toolkit::core;
using editor::ToolKind;
using testing::StateTest;
using toolkit::widget::PropertyChange;

template <class T>
std::unique_ptr<tk::Message> change_of(std::uint64_t stamp, T value, std::uint8_t phase = 2) {
  return std::make_unique<PropertyChange>(tk::box_message<T>(value), stamp, phase);
}

class ToolPresets : public StateTest {
 protected:
  ToolPresets() : state(start()) {}
  void handle(const tk::Message& m) { state->handle_message(m, {}); }
  std::shared_ptr<tool::ToolPreset> preset(std::size_t index) { return state->editor.tools.presets.at(index); }
  template <class Record>
  Record& options(std::size_t index) {
    return *preset(index)->options.get_if<Record>();
  }
  std::unique_ptr<State> state;

  static constexpr std::size_t kSoftEraser = 9, kSample = 16, kFill = 17;
};

TEST_F(ToolPresets, StartUpBuildsTheListAndChoosesTheFirstPaintBrush) {
  const auto& tools = state->editor.tools;
  ASSERT_EQ(tools.presets.size(), 24u);
  EXPECT_EQ(*tools.presets[0]->name, "Lineart");
  EXPECT_EQ(tools.selected, tools.presets[0]);
  EXPECT_EQ(tools.active, tools.presets[0]);
  EXPECT_EQ(state->render_hooks.brush_previews.size(), 11u) << "one preview per paint brush and eraser";
  EXPECT_EQ(state->render_hooks.brush_previews[9], options<tool::PaintBrushOptions>(kSoftEraser).preview);
}

TEST_F(ToolPresets, PresetNamesFollowTheLanguageAtStart) {
  *languages = {"ja-JP"};
  // The language setting is "System" unless the file says otherwise.
  auto japanese = start();
  EXPECT_EQ(*japanese->editor.tools.presets[0]->name, "線画");
}

// The window test's path in the core: the Fill's element set in the
// inspector is what the next press of the Fill builds.
TEST_F(ToolPresets, AnOptionChangeReachesTheNextPress) {
  state->apply(editor::SelectTool{ToolKind::Fill});
  ASSERT_EQ(state->editor.tools.active, preset(kFill));
  auto& element = options<tool::FillOptions>(kFill).element;
  ASSERT_EQ(element.get(), tool::TopologyElement::UvIsland);

  handle(*change_of(element.stamp(), tool::TopologyElement::SingleTriangle));
  EXPECT_EQ(element.get(), tool::TopologyElement::SingleTriangle);
  std::shared_lock lock(state->editor.tools.active->lock);
  const tool::Tool pressed = tool::build_tool(state->editor.tools.active->options);
  EXPECT_EQ(std::get<tool::FillTool>(pressed).element.get(), tool::TopologyElement::SingleTriangle);
}

// During an override the inspector shows the selected preset; its edits
// are kept although another preset is active.
TEST_F(ToolPresets, EveryPresetTakesItsChangesAlsoDuringAnOverride) {
  state->apply(editor::SelectTool{ToolKind::Fill});
  state->apply(editor::OverrideTool{editor::ToolOverride::Sampler});
  ASSERT_EQ(state->editor.tools.active, preset(kSample));
  ASSERT_EQ(state->editor.tools.selected, preset(kFill));

  auto& element = options<tool::FillOptions>(kFill).element;
  handle(*change_of(element.stamp(), tool::TopologyElement::Connected));
  EXPECT_EQ(element.get(), tool::TopologyElement::Connected);
  auto& hardness = options<tool::PaintBrushOptions>(kSoftEraser).brush_falloff.hardness;
  handle(*change_of(hardness.stamp(), 0.6f));
  EXPECT_EQ(hardness.get(), 0.6f) << "neither selected nor active";
}

// Slot edits follow the inspector too: during an override the slot
// selectors are those of the selected preset, so a picked or cleared image
// belongs to it, never to the override tool (the smooth brush has a colour
// image slot of its own; the sampler has none).
TEST_F(ToolPresets, SlotEditsDuringAnOverrideGoToTheSelectedPreset) {
  const auto slot_of = [](const std::shared_ptr<tool::ToolPreset>& p, tool::AssetSlotKind kind) -> std::uint64_t {
    std::shared_lock lock(p->lock);
    const tool::AssetSlots* slots = p->options.asset_slots();
    const tool::AssetSlot* slot = slots ? slots->get(kind) : nullptr;
    return slot ? slot->entry.id : 0;
  };
  for (const editor::ToolOverride over : {editor::ToolOverride::Smooth, editor::ToolOverride::Sampler}) {
    state = start();
    const auto selected = state->editor.tools.selected;
    state->apply(editor::OverrideTool{over});
    const auto active = state->editor.tools.active;
    ASSERT_NE(active, selected) << int(over);

    state->apply(editor::UseAsset{{filesys::make_shared_path("paint.png"), 41, 0}, editor::AssetUsage::PaintColor});
    state->apply(editor::UseAsset{{filesys::make_shared_path("tip.png"), 42, 0}, editor::AssetUsage::BrushAlpha});
    EXPECT_EQ(slot_of(selected, tool::AssetSlotKind::ColorImage), 41u) << int(over);
    EXPECT_EQ(slot_of(selected, tool::AssetSlotKind::BrushAlpha), 42u) << int(over);
    EXPECT_EQ(slot_of(active, tool::AssetSlotKind::ColorImage), 0u) << int(over);
    EXPECT_EQ(slot_of(active, tool::AssetSlotKind::BrushAlpha), 0u) << int(over);

    state->apply(editor::SetAssetSlot{1});
    EXPECT_EQ(slot_of(selected, tool::AssetSlotKind::BrushAlpha), 0u) << int(over);
    EXPECT_EQ(slot_of(selected, tool::AssetSlotKind::ColorImage), 41u) << int(over);
  }
}

TEST_F(ToolPresets, StaleStampsAndWrongValueTypesChangeNothing) {
  auto& radius = options<tool::SamplerOptions>(kSample).average_radius;
  handle(*change_of(radius.stamp(), std::int32_t{4}));
  EXPECT_EQ(radius.get(), 0u) << "a signed count is not the field's type";
  handle(*change_of(radius.stamp(), 4.0f));
  EXPECT_EQ(radius.get(), 0u);
  handle(*change_of(radius.stamp(), std::uint32_t{4}));
  EXPECT_EQ(radius.get(), 4u) << "the u32 the number field sends";

  // A control built from a press's copy of the options (fresh stamps)
  // addresses nothing.
  tool::Tool copy = tool::build_tool(preset(kSample)->options);
  handle(*change_of(std::get<tool::SamplerTool>(copy).average_radius.stamp(), std::uint32_t{9}));
  EXPECT_EQ(radius.get(), 4u);
}

// The handler never waits for a preset: one held for writing elsewhere
// misses the change, the others still get theirs.
TEST_F(ToolPresets, APresetHeldForWritingIsSkipped) {
  auto& element = options<tool::FillOptions>(kFill).element;
  {
    std::unique_lock held(preset(kFill)->lock);
    handle(*change_of(element.stamp(), tool::TopologyElement::SingleTriangle));
  }
  EXPECT_EQ(element.get(), tool::TopologyElement::UvIsland);
  handle(*change_of(element.stamp(), tool::TopologyElement::SingleTriangle));
  EXPECT_EQ(element.get(), tool::TopologyElement::SingleTriangle);
}

}  // namespace
}  // namespace core::state
