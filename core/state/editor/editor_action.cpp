#include "core/state/editor/editor_action.hpp"

#include <array>

namespace core::state::editor {

namespace {

using Maker = EditorAction (*)();

template <std::size_t... I>
constexpr std::array<Maker, kEditorActionCount> makers(std::index_sequence<I...>) {
  return {+[]() -> EditorAction { return std::variant_alternative_t<I, EditorAction::Payload>{}; }...};
}

constexpr auto kMakers = makers(std::make_index_sequence<kEditorActionCount>{});

}  // namespace

EditorAction EditorAction::with_default_payload(std::uint8_t tag) { return kMakers.at(tag)(); }

std::unique_ptr<toolkit::core::Message> box_editor_action(EditorAction action) {
  return toolkit::core::box_message(std::move(action));
}

const EditorAction* editor_action_of(const toolkit::core::Message& message) {
  return toolkit::core::message_value<EditorAction>(message);
}

}  // namespace core::state::editor
