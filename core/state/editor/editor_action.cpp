/*
 * Gives the tagged union its run-time copy, move and destroy. A constexpr table holds one set of
 * function pointers per payload record, and each special member picks the entry for its tag and
 * applies it to the raw storage. The tag and the record in storage must therefore agree.
 */
#include "core/state/editor/editor_action.hpp"

#include <array>

namespace core::state::editor {

namespace {

// What copying, moving and destroying an action does with its record, one
// entry per tag: the only place these operations are instantiated for all
// records at once.
struct RecordOps {
  void (*copy)(void* to, const void* from);
  void (*move)(void* to, void* from) noexcept;
  void (*destroy)(void* at) noexcept;
  EditorAction (*make_default)();
};

template <typename R>
constexpr RecordOps ops_of() {
  return {
      [](void* to, const void* from) { ::new (to) R(*std::launder(static_cast<const R*>(from))); },
      [](void* to, void* from) noexcept { ::new (to) R(std::move(*std::launder(static_cast<R*>(from)))); },
      [](void* at) noexcept { std::launder(static_cast<R*>(at))->~R(); },
      []() -> EditorAction { return R{}; },
  };
}

template <typename... Records>
constexpr std::array<RecordOps, sizeof...(Records)> ops_table(EditorPayloadList<Records...>) {
  static_assert((std::is_nothrow_move_constructible_v<Records> && ...),
                "an action's move is noexcept: every record must move without throwing");
  // Expands in list order, so entry i serves tag i: ViewportPointer is entry 0, SkipSetup entry
  // 147.
  return {ops_of<Records>()...};
}

constexpr auto kOps = ops_table(EditorPayloads{});

}  // namespace

EditorAction::EditorAction(const EditorAction& other) : tag_(other.tag_) {
  kOps[tag_].copy(storage_, other.storage_);
}

// The source keeps its tag and a moved-from record, which its own destructor still destroys.
EditorAction::EditorAction(EditorAction&& other) noexcept : tag_(other.tag_) {
  kOps[tag_].move(storage_, other.storage_);
}

EditorAction& EditorAction::operator=(const EditorAction& other) {
  // Copy first: a copy that throws leaves this action as it was.
  if (this != &other) *this = EditorAction(other);
  return *this;
}

EditorAction& EditorAction::operator=(EditorAction&& other) noexcept {
  // A self-move would destroy the record it is about to read.
  if (this == &other) return *this;
  // From here until the move below, storage holds no live record, so that move must not fail.
  kOps[tag_].destroy(storage_);
  tag_ = other.tag_;
  kOps[tag_].move(storage_, other.storage_);
  return *this;
}

EditorAction::~EditorAction() { kOps[tag_].destroy(storage_); }

// The checked lookup throws std::out_of_range for a tag of 148 or more.
EditorAction EditorAction::with_default_payload(std::uint8_t tag) { return kOps.at(tag).make_default(); }

std::unique_ptr<toolkit::core::Message> box_editor_action(EditorAction action) {
  return toolkit::core::box_message(std::move(action));
}

const EditorAction* editor_action_of(const toolkit::core::Message& message) {
  return toolkit::core::message_value<EditorAction>(message);
}

}  // namespace core::state::editor
