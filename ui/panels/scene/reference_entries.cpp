/*
 * Builds the list of reference images and the modal that asks before one is deleted. Showing and
 * hiding act by list index, taken afresh whenever the entries are built. Deleting takes a longer
 * path: the menu hands the image's serial to ask_to_delete_reference, the opened layer carries it
 * in a ReferenceDeleteQuestion, and that widget turns it back into an index at each build. The
 * difference matters because the question can stay open while the list changes, which an index
 * would not survive.
 */
#include "ui/panels/scene/reference_entries.hpp"

// Sections: the entries; the delete question.

#include <string>
#include <utility>

#include "application/i18n/translation.hpp"
#include "application/views/modal.hpp"
#include "core/render/reference_image_gpu.hpp"
#include "core/state/editor/editor_action.hpp"
#include "toolkit/core/layer.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/contextual_popover.hpp"
#include "toolkit/widget/element/texture_image.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/panels/scene/scene_texts.hpp"
#include "ui/partials/display_names.hpp"
#include "ui/partials/labels.hpp"
#include "ui/partials/layout_parts.hpp"
#include "ui/partials/state_access.hpp"

namespace ui::panels::scene {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace model = core::model;
namespace editor = core::state::editor;
using tw::ContextMenuEntry;
using tw::OptionFace;

namespace {

constexpr int kThumbnail = 64;

// ---------------------------------------------------------------------------
// The entries

// The image's 64 x 64 thumbnail once the renderer has made it; until then
// an empty place of the same size, so the entry does not jump.
tk::Node thumbnail(const model::ImageReference& image) {
  // There may be no GPU object at all, or one whose thumbnail is not made yet; both cases end in
  // the empty place.
  const model::ReferenceImageGpu* gpu = image.gpu.get();
  tk::Node place = gpu && gpu->thumbnail ? tk::Node::of<tw::TextureImage>(tw::TextureImage(gpu->thumbnail))
                                         : tk::Node::of<tk::EmptyWidget>();
  return partials::fixed_size(std::move(place), kThumbnail, kThumbnail).with_id("reference_thumbnail");
}

// i must be the image's position in the state's list, since the show and toggle actions find the
// image by it alone.
tk::Node reference_entry(const model::ImageReference& image, std::size_t i) {
  const std::string size = std::to_string(image.resolution.x) + "x" + std::to_string(image.resolution.y);
  tk::Node texts = partials::column(0.5f)
                       .with_grow(true, false)
                       .with_child(partials::body_label(partials::first_line(image.name.view())).with_grow(true, false))
                       .with_child(partials::secondary_label(size).with_grow(true, false));
  std::vector<ContextMenuEntry> menu;
  // The label names what the click will do, so a visible image reads Hide. The action carries no
  // wanted state, only the index, so the label has to come from the current flag.
  menu.push_back(ContextMenuEntry::message(
      OptionFace::owned(i18n::tr(image.visible ? "inspector.scene.reference.hide" : "inspector.scene.reference.show")),
      editor::box_editor_action(editor::ToggleReferenceImageVisibility{i})));
  menu.push_back(ContextMenuEntry::separator());
  // This entry holds a response that opens the question, not an editor action, so choosing Delete
  // in the menu removes nothing yet.
  menu.push_back(ContextMenuEntry::response(ask_to_delete_reference(image.serial.value()),
                                            OptionFace::owned(i18n::tr("inspector.scene.reference.delete"))));
  tk::Node row = partials::row(1.0f)
                     .with_id("reference_image_" + std::to_string(i))
                     .with_grow(true, false)
                     .with_child(thumbnail(image))
                     .with_child(std::move(texts))
                     .with_child(tw::open_contextual_popover(std::move(menu)).with_id("reference_menu"));
  tw::Button button;
  button.style = tk::StyleSpec{0, 1, {}};
  button.on_click = tk::EventResponse::message(editor::box_editor_action(editor::ShowReferenceImage{i}));
  return tk::Node::of<tw::Button>(std::move(button)).with_grow(true, false).with_child(std::move(row));
}

// ---------------------------------------------------------------------------
// The delete question

tk::Node question_button(std::string text, std::string_view id, tk::EventResponse response) {
  return tw::Button::create(std::move(text), std::move(response)).with_id(id);
}

}  // namespace

std::vector<tk::Node> build_reference_entries(const core::state::State& state) {
  std::vector<tk::Node> out;
  const auto& images = state.model.references.images;
  for (std::size_t i = 0; i < images.size(); ++i) out.push_back(reference_entry(images[i], i));
  return out;
}

tk::EventResponse ask_to_delete_reference(std::uint64_t serial) {
  // The question is owned by the layer and holds just the serial, so it does not depend on the
  // entry or the image reference it was opened from.
  return tk::EventResponse::open_layer(std::make_unique<tk::Layer>(application::views::centred_modal(
      "reference_delete_modal", std::make_unique<ReferenceDeleteQuestion>(serial))));
}

std::optional<std::vector<tk::Node>> ReferenceDeleteQuestion::build_children(const tk::BuildContext& ctx) {
  // Both early returns below give this empty list and not nullopt: one when the core state cannot
  // be found, one when the image is gone.
  std::vector<tk::Node> out;
  const core::state::State* state = ui::partials::find_state(ctx.state);
  if (!state) return out;
  const auto& images = state->model.references.images;
  // index equal to the size means not found, and the size is tested first so that the lookup stays
  // in range. With serials 4, 7 and 9, looking for 7 stops at 1, while looking for 5 runs on to 3
  // and returns the empty list.
  std::size_t index = 0;
  while (index < images.size() && images[index].serial.value() != serial) ++index;
  if (index == images.size()) return out;

  // The index holds for this build alone and must not be kept for a later one. Closing is appended
  // to the same response, so one press both posts the delete and closes the modal.
  tk::EventResponse remove = tk::EventResponse::message(editor::box_editor_action(editor::DeleteReferenceImage{index}));
  remove.append(tk::EventResponse::close_layer());
  // In this namespace a plain i18n::tr means ui::i18n; the Cancel text is looked up through the
  // application's own translations, so that call is qualified.
  tk::Node buttons =
      partials::row(1.0f)
          .with_grow(true, false)
          .with_child(partials::spacer())
          .with_child(question_button(application::i18n::tr("document.dialogs.buttons.cancel"),
                                      "reference_delete_cancel", tk::EventResponse::close_layer()))
          .with_child(question_button(i18n::tr("inspector.scene.reference.delete"), "reference_delete_confirm",
                                      std::move(remove)));
  // images[index] may be read for the title because the not-found case has already returned.
  tk::Node content =
      partials::column(1.0f)
          .with_grow(true, true)
          .with_child(partials::title_label(
              filled("inspector.scene.reference.delete_modal", "name", partials::first_line(images[index].name.view()))))
          .with_child(partials::body_label(i18n::tr("inspector.scene.reference.delete_detail")))
          .with_child(partials::spacer())
          .with_child(std::move(buttons));
  out.push_back(application::views::modal_panel("reference_delete_panel", tk::LengthSpec{0, 256}, 400, 150,
                                                std::move(content)));
  return out;
}

}  // namespace ui::panels::scene
