/*
 * Builds the button for one tool asset slot, choosing its face anew on each call from what the
 * slot holds. The slot byte is mapped to a slot kind for the lookup and the title, while the byte
 * itself goes into the popover's tile action and the clear action. A filled slot gives a thumbnail
 * row and an empty one a title with a hint, both inside the same button. Nothing is written to the
 * slots here: changes leave as actions.
 */
#include "ui/panels/brush/asset_slot_selector.hpp"

#include "core/i18n/translation.hpp"
#include "core/state/editor/editor_action.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/texture_image.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/panels/assets/asset_browser.hpp"
#include "ui/partials/inspector_parts.hpp"
#include "ui/partials/labels.hpp"
#include "ui/partials/layout_parts.hpp"

namespace ui::panels::brush {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;
namespace tool = core::state::tool;

namespace {

constexpr int kThumbnail = 64;
constexpr int kClearButton = 24;

// The browser in the popover: six columns, growing downwards, no close
// button; a picked tile puts its image into slot `kind` of the active tool.
tk::EventResponse open_browser(std::uint8_t kind) {
  // The lambda copies `kind`, so the content can still be built after this function has returned.
  // It takes the state as an argument rather than capturing it, which lets a later build show the
  // browser from the state of that moment.
  auto content = std::make_shared<const std::function<tk::Node(const core::state::State&)>>(
      [kind](const core::state::State& state) {
        return assets::build_asset_browser(state, 6, true, false, assets::use_in_slot(kind));
      });
  return partials::build_popover(kSlotPopoverWidth, kSlotPopoverHeight, std::move(content));
}

tk::Node filled_face(const core::state::State& state, const tool::AssetSlot& slot, std::uint8_t kind) {
  tk::Node thumbnail = partials::fixed_size(
      tk::Node::of<tw::TextureImage>(tw::TextureImage(assets::asset_thumbnail(state, slot.entry))), kThumbnail, kThumbnail);
  // The name column takes the spare width, so a long or short name leaves the 64 pixel thumbnail
  // and the 24 pixel clear button at their fixed sizes.
  tk::Node name =
      partials::column(0.0f).with_child(partials::body_label(slot.name.view()).with_id(slot.name.view())).with_grow(true, false);
  // The clear button lies inside the selector's button: the innermost
  // button under the pointer takes the press, so clearing never opens the
  // popover.
  tk::Node clear = partials::fixed_size(tw::Button::with_icon("app::close", tk::EventResponse::message(editor::box_editor_action(
                                                                              editor::SetAssetSlot{kind}))),
                                        kClearButton, kClearButton)
                       .with_id("asset_slot_clear");
  return partials::row(1.0f).with_child(std::move(thumbnail)).with_child(std::move(name)).with_child(std::move(clear));
}

tk::Node empty_face(std::string_view title) {
  return partials::column(0.5f)
      .with_child(partials::body_label(title))
      .with_child(partials::secondary_label(i18n::tr("inspector.tool.assets.no_image")).with_id("asset_slot_empty"));
}

}  // namespace

tool::AssetSlotKind slot_kind_of(std::uint8_t kind) {
  // The range check comes before the cast, so a byte without a slot of its own never becomes an
  // enum value: 2 is cast as it is, while 0 and 7 both give the colour image.
  return kind >= 1 && kind <= 3 ? static_cast<tool::AssetSlotKind>(kind) : tool::AssetSlotKind::ColorImage;
}

tk::Node asset_slot_selector(const core::state::State& state, const tool::AssetSlots* slots, std::uint8_t kind) {
  const tool::AssetSlotKind slot_kind = slot_kind_of(kind);
  const std::string title = core::i18n::translate_key(tool::asset_slot_label_key(slot_kind));
  // Null `slots` and a null result from `get` end in the same empty face, and the pointer is
  // dereferenced in the filled case only.
  const tool::AssetSlot* slot = slots ? slots->get(slot_kind) : nullptr;
  tw::Button button;
  button.on_click = open_browser(kind);
  // The id is the slot's title whether the slot is filled or not, so it stays the same when an
  // image is picked or cleared.
  return tk::Node::of<tw::Button>(std::move(button))
      .with_child(slot ? filled_face(state, *slot, kind) : empty_face(title))
      .with_id(title)
      .with_grow(true, false);
}

}  // namespace ui::panels::brush
