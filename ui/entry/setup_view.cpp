/*
 * Builds the two overlays that lie over the docked view: the set-up of a new document and the
 * choice for a scene waiting to be imported. The set-up has two pages, a scene picker while it
 * holds no scene, and a summary with controls once it does. Nothing here changes the state
 * directly: controls are filled from the tracked fields, and the user's choices leave as editor
 * actions or as property changes keyed by a field's stamp. A later build then shows the result.
 */
#include "ui/entry/setup_view.hpp"

#include <filesystem>
#include <string>

#include "application/i18n/translation.hpp"
#include "toolkit/core/event_response.hpp"
#include "toolkit/core/layout.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/property/property_change.hpp"
#include "toolkit/widget/resolution/resolution_field.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/partials/labels.hpp"
#include "ui/partials/layout_parts.hpp"

namespace ui::entry {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;
using partials::column;
using partials::row;
using ui::i18n::tr;

namespace {

// About half opaque (127 of 255), so the view below stays visible.
constexpr std::uint32_t kShade = tk::rgba(0, 0, 0, 127);
constexpr tk::StyleSpec kPanel{1, 0, {}};
constexpr tk::StyleSpec kScenePanel{1, 2, {}};

// The action is boxed when the button is built, not when it is pressed, so it can carry only what
// is known at build time.
tk::EventResponse post(editor::EditorAction action) {
  return tk::EventResponse::message(editor::box_editor_action(std::move(action)));
}

// A whole-window darkened layer holding `content` centred.
tk::Node shaded_overlay(tk::Node content) {
  // Centring needs both parts: the alignment on `content` and a surrounding panel that grows to
  // the whole window.
  content.layout.align = {1, 1};
  return partials::fill_panel(kShade).with_child(std::move(content)).with_grow(true, true);
}

// A plain button whose only child is the icon `name` of the 16 px sheet.
tk::Node icon_button(std::string_view name, tk::EventResponse response) {
  return tw::Button::with_icon(name, std::move(response));
}

// The open-file dialog of the scene import: its first result, when it is a
// file, becomes the set-up's scene.
tk::EventResponse pick_scene_file() {
  // The response only asks for the dialog. The callback runs once there is a result, and the
  // messages it returns carry the choice onward.
  tk::PickFilesRequest request;
  request.callback = std::make_shared<std::function<tk::MessageList(const tk::DialogResult&)>>(
      [](const tk::DialogResult& result) {
        tk::MessageList out;
        // With an error code, `is_regular_file` answers a failed lookup with false instead of
        // throwing out of the callback.
        std::error_code ec;
        // The emptiness test must come first, since `front()` needs an element. In both cases the
        // returned list is empty, so no action is posted and the set-up stays as it was.
        if (result.empty() || !std::filesystem::is_regular_file(result.front(), ec)) return out;
        out.push_back(editor::box_editor_action(
            editor::ImportSceneIntoSetup{filesys::PersistentFile::file_system(result.front())}));
        return out;
      });
  tk::EventResponse response;
  response.platform_requests.emplace_back(std::move(request));
  return response;
}

// A choice of one-byte values bound to a tracked set-up field: choosing
// posts a final property change carrying the field's stamp.
tk::Node choice(std::vector<tw::SelectorOption<std::uint8_t>> options,
                const application::tracked::Tracked<std::uint8_t>& field, int container) {
  tw::PropertyBinding<std::uint8_t> binding;
  // The stamp ties the posted change to this field. The options' values must be the numbers the
  // field itself stores, as `value` is compared with nothing else here.
  binding.key = field.stamp();
  binding.value = field.get();
  tw::Selector<std::uint8_t> selector;
  selector.options = std::move(options);
  selector.binding = tw::SelectorBinding<std::uint8_t>::app(std::move(binding));
  // The domain cards pass 0 and the short text choices pass 1.
  selector.look.container = container;
  return tk::Node::of<tw::Selector<std::uint8_t>>(std::move(selector)).with_grow(true, false);
}

// The custom size of the new document's textures: a tap opens the
// toolkit's resolution selector, whose confirmed size comes back as a final
// property change of the set-up's `resolution`, carrying its stamp.
tk::Node resolution_field(const application::tracked::Tracked<mathlib::UVec2>& field) {
  // The largest side the interface's resolution fields offer.
  constexpr std::uint32_t kLargestSide = 65536;
  auto widget = std::make_unique<tw::ResolutionField>();
  widget->width = field.get().x;
  widget->height = field.get().y;
  // One limit serves both sides, and it binds only what this field offers, not the stored value.
  widget->max_width = kLargestSide;
  widget->max_height = kLargestSide;
  // The callback outlives this call, so it captures a copy of the stamp rather than a reference to
  // `field`, which belongs to the state.
  const std::uint64_t key = field.stamp();
  widget->target.on_confirm = std::make_shared<const std::function<std::unique_ptr<tk::Message>(std::uint32_t, std::uint32_t)>>(
      [key](std::uint32_t width, std::uint32_t height) -> std::unique_ptr<tk::Message> {
        // Both sides travel as one `U32Pair`, so a confirmed 2048 × 1024 arrives as a single
        // change and not as a width waiting for its height.
        return std::make_unique<tw::PropertyChange>(tk::box_message(tw::U32Pair{width, height}), key, 2);
      });
  return tk::Node(std::move(widget)).with_grow(true, false);
}

// Adds the rows from top to bottom. Each selector is bound to its own tracked field, so every
// choice is posted by itself as it is made.
tk::Node setup_controls(const editor::InitialDocumentSetup& setup) {
  tk::Node controls = column(2.0f).with_grow(true, true);
  std::vector<tw::SelectorOption<std::uint8_t>> domains;
  // The 0 and 1 are the values held in `domain_setup`, not positions: the cards can change places,
  // but their numbers must stay with them.
  domains.push_back(setup_option_card(tr("setup.single_color_title"), tr("setup.single_color_desc"), 0));
  domains.push_back(setup_option_card(tr("setup.basic_pbr_title"), tr("setup.basic_pbr_desc"), 1));
  controls.children.push_back(
      tw::labelled_column(tr("setup.domains_label"), choice(std::move(domains), setup.domain_setup, 0)));

  std::vector<tw::SelectorOption<std::uint8_t>> policies;
  policies.push_back(tw::SelectorOption<std::uint8_t>::text(tr("setup.resolution_default"), 0));
  policies.push_back(tw::SelectorOption<std::uint8_t>::text(tr("setup.resolution_custom"), 1));
  controls.children.push_back(
      tw::labelled_row(tr("setup.resolution"), choice(std::move(policies), setup.resolution_policy, 1)));

  // The value 1 is the custom option added just above; the two must stay in step. With the default
  // policy the size is left out, and the row appears at the build after the policy has changed.
  if (setup.resolution_policy.get() == 1) {
    controls.children.push_back(tw::labelled_row("Resolution", resolution_field(setup.resolution)));
  }

  std::vector<tw::SelectorOption<std::uint8_t>> display;
  display.push_back(tw::SelectorOption<std::uint8_t>::text(tr("setup.solid"), 0));
  display.push_back(tw::SelectorOption<std::uint8_t>::text(tr("setup.transparent"), 1));
  controls.children.push_back(tw::labelled_row(
      tr("setup.display_mode"), choice(std::move(display), setup.texture_set_display_policy, 1)));
  return controls;
}

// Needs a scene that is present, hence the separate reference: `setup_overlay` tests the pointer
// before it calls here.
tk::Node setup_with_scene(const editor::InitialDocumentSetup& setup, const scene_ir::scene::IrScene& scene) {
  // The numbers are kept in named strings that live until the text has been substituted. A scene
  // with 3 meshes and 2 textures fills "meshes" with "3" and "textures" with "2".
  const std::string meshes = std::to_string(scene.meshes.size());
  const std::string textures = std::to_string(scene.textures.size());
  const application::i18n::Placeholder counts[] = {{"meshes", meshes}, {"textures", textures}};

  // The close button removes only the scene from the set-up; once it is gone, `setup_overlay`
  // shows the picker page again.
  tk::Node header = row(1.0f)
                        .with_child(partials::title_label(scene.name).with_grow(true, false))
                        .with_child(icon_button("app::close", post(editor::ClearSetupScene{})))
                        .with_id("initial_setup_scene_info_header")
                        .with_grow(true, false);
  tk::Node summary =
      partials::panel(kScenePanel)
          .with_child(column(1.0f)
                          .with_child(std::move(header))
                          .with_child(partials::secondary_label(
                              application::i18n::substitute_placeholders(tr("setup.scene_info"), counts)))
                          .with_grow(true, false))
          .with_id("initial_setup_scene_hash_panel")
          .with_grow(true, false);
  // The create button's `NewDocument` carries no settings, because the controls have already
  // posted theirs one by one.
  return column(1.0f)
      .with_child(std::move(summary))
      .with_child(setup_controls(setup))
      .with_child(tw::Button::with_label(tr("setup.create_document"), post(editor::NewDocument{}))
                      .with_id("setup.create_document"))
      .with_grow(true, true);
}

}  // namespace

// The card is only the look of the option; `value` is what stands for it in the bound field.
tw::SelectorOption<std::uint8_t> setup_option_card(std::string_view title, std::string_view description,
                                                  std::uint8_t value) {
  tk::Node card = column(0.5f)
                      .with_child(partials::icon("tool::paint", 1))
                      .with_child(partials::title_label(title))
                      .with_child(partials::secondary_label(description));
  return tw::SelectorOption<std::uint8_t>::custom(std::move(card), value);
}

// Offers two ways on: skipping posts `SkipSetup` at once, while importing opens the file dialog,
// and a usable result posts `ImportSceneIntoSetup`.
tk::Node setup_scene_picker() {
  tk::Node skip = tw::Button::create(tr("setup.skip"), post(editor::SkipSetup{})).with_id("setup.skip");
  tk::Node import = tw::Button::with_icon_and_label(tr("setup.import_scene"), "app::import", pick_scene_file())
                        .with_id("initial_setup_import_scene_button");
  import.layout.grow = {false, false};
  import.layout.align = {1, 1};
  tk::Node formats = partials::secondary_label(tr("setup.formats"));
  formats.layout.align = {1, 1};
  // Display text only: it does not feed the request made in `pick_scene_file`, so a change of
  // formats has to be made here by hand.
  tk::Node extensions = partials::secondary_label(".obj, .glb, .fbx, .vrm");
  extensions.layout.align = {1, 1};
  // The caller sets the alignment on the node beforehand; the box only supplies the full width in
  // which it can act.
  auto centred = [](tk::Node n) {
    // A centred line of a column: a growing box placing it in its middle.
    return tk::Node::of<tk::EmptyWidget>().with_child(std::move(n)).with_grow(true, false);
  };
  // The spacer takes the free width of the first row and pushes the skip button to its right end.
  // The import panel grows both ways, so it takes the height that the text lines leave.
  tk::Node content = column(0.0f)
                         .with_child(row(1.0f).with_child(partials::spacer()).with_child(std::move(skip)).with_grow(true, false))
                         .with_child(partials::panel(tk::StyleSpec{}).with_child(std::move(import)).with_grow(true, true))
                         .with_child(centred(std::move(formats)))
                         .with_child(centred(std::move(extensions)))
                         .with_grow(true, true);
  // Shares its element id with the summary panel of `setup_with_scene`; only one of the two pages
  // is built at a time, so they do not clash.
  return partials::panel(kScenePanel).with_child(std::move(content)).with_id("initial_setup_scene_hash_panel").with_grow(true, true);
}

tk::Node setup_overlay(const editor::InitialDocumentSetup& setup) {
  tk::Node content = setup.scene ? setup_with_scene(setup, *setup.scene) : setup_scene_picker();
  // Both pages sit in the same 600 × 400 frame, so the panel keeps its size when a scene is added
  // or removed.
  tk::Node inspector = partials::fixed_size(partials::panel(kPanel).with_child(std::move(content)), 600, 400)
                           .with_id("initial_setup_inspector_panel");
  return shaded_overlay(std::move(inspector));
}

// The scene is read only for its name. The posted actions carry no scene, so they concern
// whichever one is pending when they are handled.
tk::Node pending_import_overlay(const scene_ir::scene::IrScene& scene) {
  tk::Node header = row(1.0f)
                        .with_child(partials::title_label(scene.name).with_grow(true, false))
                        .with_child(icon_button("app::close", post(editor::DiscardPendingScene{})))
                        .with_grow(true, false);
  tk::Node choices =
      column(1.0f)
          .with_child(tw::Button::with_label(tr("import.add_to_current"), post(editor::AddPendingSceneToDocument{}))
                          .with_id("import.add_to_current"))
          .with_child(tw::Button::with_label(tr("import.create_new"), post(editor::CreateDocumentFromPendingScene{}))
                          .with_id("import.create_new"))
          .with_grow(true, false);
  tk::Node dialog = partials::fixed_size(partials::panel(kPanel).with_child(column(1.0f)
                                                                                 .with_child(std::move(header))
                                                                                 .with_child(partials::secondary_label(
                                                                                     tr("import.scene_file")))
                                                                                 .with_child(std::move(choices))
                                                                                 .with_grow(true, false)),
                                         400, 0)
                        .with_id("import_pending_dialog_panel");
  // Each overlay brings its own shade. With the set-up open as well, the docked view is darkened
  // twice, and about a quarter of its colour shows through (0.5 × 0.5).
  return shaded_overlay(std::move(dialog));
}

}  // namespace ui::entry
