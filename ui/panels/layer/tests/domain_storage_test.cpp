// The layer's storage cards: what each kind and format shows, the buttons
// and the storage pick, the constant's controls (only their end is posted,
// with the value the gesture reached), the colour modal's Cancel recording
// nothing, and the message makers of the constant.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "application/command/document_command.hpp"
#include "toolkit/widget/element/node_background.hpp"
#include "toolkit/widget/property/enum_selector.hpp"
#include "toolkit/widget/property/slider.hpp"
#include "ui/panels/color/color_field.hpp"
#include "ui/panels/layer/domain_storage.hpp"
#include "ui/panels/layer/tests/layer_test_support.hpp"

namespace ui::layer_test {
namespace {

namespace tw = toolkit::widget;
using mathlib::color::PickedColor;
using panels::layer::domain_constant_color_message;
using panels::layer::domain_constant_value_message;
using testing::has_text;
using testing::texts_of;

class DomainStorageCards : public LayerInspectorTest {
 protected:
  DomainStorageCards() { body().active_layer_idx = 0; }

  std::string card(std::size_t d) {
    const auto* domain = state->model.domains.domain(d);
    return "domain_card_" + std::to_string(domain->serial.value());
  }
  std::string face(std::size_t d) {
    const tk::Node* n = inside(card(d), "domain_storage_kind");
    const auto* selector = n ? dynamic_cast<const tw::EnumSelector<std::uint8_t>*>(n->widget.get()) : nullptr;
    return selector ? std::string(selector->face_text()) : "(none)";
  }
  // The control of the labelled row `label` of card `d`, or null.
  const tk::Node* control_of(std::size_t d, std::string_view label) {
    const tk::Node* row = inside(card(d), label);
    return row && !row->children.empty() ? &row->children.back() : nullptr;
  }
  // Drags the control `id` of card `d` from `from` to `to` (fractions of its
  // width) in steps, a frame after each, and releases it there.
  void drag_across_frames(std::size_t d, std::string_view id, float from, float to) {
    show();
    const tk::Node* control = control_of(d, id);
    ASSERT_NE(control, nullptr) << id;
    const float left = control->layout.absolute.x / static_cast<float>(tk::kLuPixel);
    const float width = control->layout.size.x / static_cast<float>(tk::kLuPixel);
    const float y = testing::centre(*control).second;
    h.press(left + width * from, y);
    for (int k = 1; k <= 5; ++k) {
      h.move(left + width * (from + (to - from) * static_cast<float>(k) / 5.0f), y);
      h.frame();
    }
    EXPECT_TRUE(posted().empty()) << "nothing while dragging";
    h.release(left + width * to, y);
  }
};

// One card per storage entry, mask first: the kind's dropdown; a constant
// adds Fill Value (channel formats) or Fill Color (colour formats); a
// Disabled card lies on the recessed grey.
TEST_F(DomainStorageCards, CardsShowTheKindAndTheConstantsControlByFormat) {
  show();
  EXPECT_EQ(face(0), "Disabled");
  EXPECT_EQ(face(1), "Constant");
  EXPECT_EQ(face(2), "Constant");
  EXPECT_EQ(texts_of(h.find(card(0))), (std::vector<std::string>{"Mask"}));
  EXPECT_TRUE(has_text(h.find(card(1)), "Fill Color"));
  EXPECT_FALSE(has_text(h.find(card(1)), "Fill Value"));
  EXPECT_TRUE(has_text(h.find(card(2)), "Fill Value"));
  const auto* slider = dynamic_cast<const tw::Slider*>(control_of(2, "Fill Value")->widget.get());
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->record.value, 0.5f) << "the constant's red channel";

  const tk::BoxStyle recessed = state->theme()->style(tk::StyleSpec{4, 3, {}}, tk::kNormal);
  auto fills = [&](std::size_t d) {
    std::vector<std::uint32_t> out;
    for (const auto& s : h.shapes_of(card(d))) out.push_back(s.color_primary);
    return out;
  };
  const auto disabled = fills(0), constant = fills(1);
  EXPECT_NE(std::find(disabled.begin(), disabled.end(), recessed.fill), disabled.end());
  EXPECT_EQ(disabled.size(), constant.size() + 1) << "one background more than a card in use";

  // A new canvas layer holds a canvas for the colour domain and nothing for
  // the one-value domain.
  state->apply(editor::AddLayer{0, editor::NewLayerKind::Canvas});
  show();
  EXPECT_EQ(face(1), "Canvas");
  EXPECT_EQ(face(2), "Disabled");

  // A shorter storage list shows the cards it has; an empty one none.
  body().active_layer_idx = 1;
  body().layers[1].domain_storages.resize(1);
  show();
  EXPECT_NE(h.find(card(0)), nullptr);
  EXPECT_EQ(h.find(card(1)), nullptr);
  body().layers[1].domain_storages.clear();
  show();
  EXPECT_EQ(texts_of(h.find("domains_list")), (std::vector<std::string>{"No Domains Defined"}));
}

TEST_F(DomainStorageCards, TheButtonsAndTheKindPickPostTheirActions) {
  show();
  ASSERT_TRUE(tap_inside(card(2), "app::paint"));
  EXPECT_EQ(only_action<editor::ToggleDomainEditEnabled>(posted()).domain, 2u);
  ASSERT_TRUE(tap_inside(card(1), "app::preview"));
  const auto preview = only_action<editor::SetDisplayColorOverride>(posted());
  ASSERT_TRUE(preview.domain);
  EXPECT_EQ(*preview.domain, 1u);

  // Edited and previewed domains carry the accent outline on their button.
  const std::uint32_t accent = state->theme()->accent;
  const auto outlined = [&](std::size_t d, std::string_view id) {
    const tk::Node* b = inside(card(d), id);
    if (!b) return false;
    return std::ranges::any_of(b->paint_callbacks, [&](const auto& c) {
      const auto* bg = dynamic_cast<const tw::NodeBackground*>(c.get());
      return bg && bg->style.border == accent && bg->style.fill == 0;
    });
  };
  EXPECT_FALSE(outlined(1, "app::preview"));
  state->model.domains.display_color_override = 1;
  state->model.domains.custom[1].edit_enabled = true;
  show();
  EXPECT_TRUE(outlined(1, "app::preview"));
  EXPECT_FALSE(outlined(2, "app::preview"));
  EXPECT_TRUE(outlined(2, "app::paint"));
  EXPECT_FALSE(outlined(1, "app::paint"));

  ASSERT_TRUE(tap_inside(card(2), "domain_storage_kind"));
  h.settle();
  ASSERT_TRUE(tap_text("Canvas"));
  const auto pick = only_action<editor::SetLayerDomainStorage>(posted());
  EXPECT_EQ(pick.texture_set, 0u);
  EXPECT_EQ(pick.layer, 0u);
  EXPECT_EQ(pick.domain, 2u);
  EXPECT_EQ(pick.storage, 2u);
}

// Fill Value reports once, at the end of a drag rebuilt every frame from
// the stored constant, with the grey the pointer reached.
TEST_F(DomainStorageCards, AFillValueDragOverSeveralFramesCommitsTheGreyItReached) {
  drag_across_frames(2, "Fill Value", 0.5f, 0.25f);
  const auto set = only_action<editor::SetLayerDomainConstantColor>(posted());
  EXPECT_EQ(set.domain, 2u);
  EXPECT_NEAR(set.color.r, 0.25f, 0.01f);
  EXPECT_EQ(set.color.g, set.color.r);
  EXPECT_EQ(set.color.b, set.color.r);
  EXPECT_EQ(set.color.a, 1.0f);
}

// Fill Color likewise: one final report with the colour the drag reached
// (the field's right third drags the value, here down to black).
TEST_F(DomainStorageCards, AFillColorDragOverSeveralFramesCommitsTheColourItReached) {
  drag_across_frames(1, "Fill Color", 0.9f, 0.7f);
  const auto set = only_action<editor::SetLayerDomainConstantColor>(posted());
  EXPECT_EQ(set.domain, 1u);
  EXPECT_NE(set.color, (Color{0.2f, 0.4f, 0.6f, 1.0f})) << "not the stored colour";
  EXPECT_EQ(set.color.a, 1.0f);
}

// The colour modal's Cancel reports the colour it was given: no undo step,
// and the redo list survives.
TEST_F(DomainStorageCards, CancellingTheColourModalOfAFillColorRecordsNothing) {
  body().layers[0].domain_storages[1] = DomainStorage::constant({0.1f, 0.2f, 0.3f, 0.5f});
  state->apply(editor::SetLayerOpacity{0, 0, 0.5f});
  state->handle_message(application::command::HistoryCommand::undo(1), {});
  ASSERT_EQ(state->history.redo_steps().size(), 1u);
  const auto model = state->model;

  show();
  const tk::Node* field = control_of(1, "Fill Color");
  ASSERT_NE(field, nullptr);
  const auto [fx, fy] = testing::centre(*field);
  h.tap(fx, fy);
  h.settle();
  ASSERT_NE(h.layer("color_modal"), nullptr);
  ASSERT_TRUE(tap_text("Cancel"));
  h.settle();
  deliver();
  EXPECT_EQ(state->model, model);
  EXPECT_EQ(state->history.undo_steps().size(), 0u);
  EXPECT_EQ(state->history.redo_steps().size(), 1u) << "the redo list is kept";
}

// The swatch shows the constant opaque: a half-transparent constant draws
// as its straight colour would, a transparent one as black.
TEST_F(DomainStorageCards, TheSwatchShowsTheConstantOpaque) {
  auto swatch_fill = [&](Color c) {
    body().layers[0].domain_storages[1] = DomainStorage::constant(c);
    show();
    const tk::Node* field = h.find("domain_constant_color");
    EXPECT_NE(field, nullptr);
    if (field) {
      EXPECT_NE(dynamic_cast<const panels::color::ColorSwatchField<PickedColor>*>(field->widget.get()), nullptr);
    }
    std::vector<std::uint32_t> fills;
    for (const auto& s : h.shapes_of("domain_constant_color"))
      if (s.type == static_cast<std::uint8_t>(toolkit::draw::ShapeType::Rect)) fills.push_back(s.color_primary);
    EXPECT_FALSE(fills.empty());
    return fills;
  };
  EXPECT_EQ(swatch_fill({0.2f, 0.4f, 0.5f, 0.5f}), swatch_fill({0.4f, 0.8f, 1.0f, 1.0f}));
  EXPECT_EQ(swatch_fill({0.3f, 0.3f, 0.3f, 0.0f}), swatch_fill({0.0f, 0.0f, 0.0f, 1.0f}));
}

// The message makers: the indices they were made with, the colour's RGBA
// unchanged, a grey of the slider's value.
TEST(DomainConstantMessages, PostTheCapturedIndicesAndTheCommittedValue) {
  auto action_in = [](std::unique_ptr<tk::Message> m) {
    const editor::EditorAction* a = m ? editor::editor_action_of(*m) : nullptr;
    const auto* set = a ? a->get_if<editor::SetLayerDomainConstantColor>() : nullptr;
    EXPECT_NE(set, nullptr);
    return set ? *set : editor::SetLayerDomainConstantColor{};
  };
  tw::PropertyBinding<float> value;
  value.value = 0.25f;
  const auto grey = action_in((*domain_constant_value_message(3, 4, 5))(value));
  EXPECT_EQ(grey.texture_set, 3u);
  EXPECT_EQ(grey.layer, 4u);
  EXPECT_EQ(grey.domain, 5u);
  EXPECT_EQ(grey.color, (Color{0.25f, 0.25f, 0.25f, 1.0f}));

  panels::color::ColorEdit<PickedColor> edit;
  edit.value = PickedColor(Color{0.1f, 0.2f, 0.3f, 0.5f});
  const auto colour = action_in((*domain_constant_color_message(0, 2, 1))(edit));
  EXPECT_EQ(colour.layer, 2u);
  EXPECT_EQ(colour.domain, 1u);
  EXPECT_EQ(colour.color, (Color{0.1f, 0.2f, 0.3f, 0.5f}));
  EXPECT_EQ(panels::layer::picked_color_key(), "mathlib::types::color::PickedColor");
}

}  // namespace
}  // namespace ui::layer_test
