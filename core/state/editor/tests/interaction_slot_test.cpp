// The interaction slot: its record is read only while the slot's byte says
// what it holds, and the modal kinds' names are the texts the start writes.

#include <gtest/gtest.h>

#include "core/state/editor/editor_state.hpp"

namespace core::state::editor {
namespace {

TEST(InteractionSlot, TheRecordIsReadOnlyWhileTheByteNamesIt) {
  ModalRuntime modal;
  modal.kind = ModalKind::Flow;
  ToolStroke stroke;
  stroke.layer = 3;
  struct Row {
    InteractionState byte;
    bool stroke_record;
    bool modal_seen;
    bool stroke_seen;
  } rows[] = {
      {InteractionState::Idle, false, false, false},         {InteractionState::Idle, true, false, false},
      {InteractionState::PointerModal, false, true, false},  {InteractionState::TweakModal, false, true, false},
      {InteractionState::PointerModal, true, false, false},  {InteractionState::ToolStroke, true, false, true},
      {InteractionState::ToolStroke, false, false, false},
  };
  for (const Row& r : rows) {
    EditorState editor;
    editor.interaction = r.byte;
    if (r.stroke_record) editor.interaction_record = stroke;
    else editor.interaction_record = modal;
    const EditorState& shown = editor;
    EXPECT_EQ(shown.running_modal() != nullptr, r.modal_seen) << int(r.byte) << r.stroke_record;
    EXPECT_EQ(shown.running_stroke() != nullptr, r.stroke_seen) << int(r.byte) << r.stroke_record;
    if (r.modal_seen) {
      EXPECT_EQ(shown.running_modal()->kind, ModalKind::Flow);
    }
    if (r.stroke_seen) {
      EXPECT_EQ(shown.running_stroke()->layer, 3u);
    }
  }
  // A slot without a record at all (set by hand) reads as holding none.
  EditorState bare;
  bare.interaction = InteractionState::ToolStroke;
  EXPECT_EQ(bare.running_stroke(), nullptr);
}

TEST(InteractionSlot, ModalKindNames) {
  using modal::modal_kind_name;
  const std::pair<ModalKind, std::string_view> rows[] = {
      {ModalKind::Radius, "Radius"},
      {ModalKind::Flow, "Flow"},
      {ModalKind::StencilPosition, "StencilPosition"},
      {ModalKind::StencilRotation, "StencilRotation"},
      {ModalKind::SurfaceActivateFocus, "SurfaceActivateFocus"},
      {ModalKind::ReferenceBoardSampler, "ReferenceBoardSampler"},
      {static_cast<ModalKind>(6), ""},
  };
  for (const auto& [kind, name] : rows) EXPECT_EQ(modal_kind_name(kind), name) << int(kind);
}

}  // namespace
}  // namespace core::state::editor
