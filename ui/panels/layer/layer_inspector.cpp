/*
 * Turns the core state into the node tree of the layer tab and never writes to that state itself.
 * `build_layer_inspector` first resolves which texture set to show, then stacks `upper_part` (the
 * active layer's controls and its storage cards) over `layer_list_part` (the add buttons and the
 * sortable rows). Changes leave as editor actions, boxed by `action` for callbacks that return a
 * message or wrapped by `post` for widgets that hold an event response. The callbacks capture
 * texture set, layer and domain indices by value, so they hold no reference into the model. A
 * row's menu is built later than the row, from a copied `MenuSubject`.
 */
#include "ui/panels/layer/layer_inspector.hpp"

// Sections: shared pieces; the context menu; the rows; the active layer's
// editor; the inspector.

#include <algorithm>
#include <charconv>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "application/i18n/blend_mode_options.hpp"
#include "application/tracked/change_stamp.hpp"
#include "core/state/editor/editor_action.hpp"
#include "core/state/state.hpp"
#include "filesys/persistent_file.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/container/scroll.hpp"
#include "toolkit/widget/container/sort.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/contextual_popover.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/node_background.hpp"
#include "toolkit/widget/element/sort_handle.hpp"
#include "toolkit/widget/property/enum_selector.hpp"
#include "toolkit/widget/property/slider.hpp"
#include "toolkit/widget/property/string_input_modal.hpp"
#include "toolkit/widget/property/switch.hpp"
#include "toolkit/widget/resolution/resolution_selector.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/panels/layer/domain_storage.hpp"
#include "ui/partials/labels.hpp"
#include "ui/partials/layout_parts.hpp"
#include "ui/partials/selector_popovers.hpp"

namespace ui::panels::layer {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;
using core::model::TextureSet;
using core::model::layer::CanvasLayer;
using mathlib::color::BlendMode;
using tw::ContextMenuEntry;
using tw::OptionFace;

namespace {

// ---------------------------------------------------------------------------
// Shared pieces

constexpr std::uint32_t kMaxLayerSide = 32768;
constexpr int kHandleWidth = 20;
constexpr int kHandleHeight = 24;

// Used where a callback must return a bare message; `post` below puts the same boxed message into
// an event response, for widgets that store what a click does.
std::unique_ptr<tk::Message> action(editor::EditorAction a) { return editor::box_editor_action(std::move(a)); }
tk::EventResponse post(editor::EditorAction a) { return tk::EventResponse::message(action(std::move(a))); }

// The result may point into the theme that `held` owns, so the caller must keep `held` alive for
// as long as it uses the reference. The fallback is static and needs no owner, which is why a
// state without a theme can leave `held` null.
const tk::Theme& theme_of(const core::state::State& state, std::shared_ptr<const tk::Theme>& held) {
  static const tk::Theme fallback = tk::Theme::dark();
  held = state.theme();
  return held ? *held : fallback;
}

// A label standing in for the whole inspector or for its upper part.
tk::Node message_label(std::string_view key) { return partials::body_label(i18n::tr(key)).with_grow(true, false); }

// The texture set the tab shows: that of the active surface, or of surface 0.
struct Shown {
  // The two failures are kept apart because each gets its own message. `index` counts as a usable
  // texture set index only when the kind is `Set`.
  enum class Kind : std::uint8_t { NoTextureSet, InvalidTextureSet, Set } kind = Kind::NoTextureSet;
  std::uint64_t index = 0;
};

// Resolves surface, then texture set, and checks each index before using it, so a caller that sees
// `Set` may index `texture_sets` directly.
Shown shown_texture_set(const core::state::State& state) {
  const auto& surfaces = state.model.surfaces;
  const std::size_t s = surfaces.active_surface_idx.value_or(0);
  // The size test must come first, since the right-hand side reads the surface. With no surfaces
  // at all, s is 0 and 0 >= 0 holds, so the default result, `NoTextureSet`, is returned.
  if (s >= surfaces.surfaces.size() || !surfaces.surfaces[s].texture_set_idx) return {};
  const std::size_t ts = *surfaces.surfaces[s].texture_set_idx;
  // An index left pointing past the end is reported rather than clamped: index 3 with three
  // texture sets gives `InvalidTextureSet`.
  if (ts >= state.model.texture_sets.size()) return {Shown::Kind::InvalidTextureSet, ts};
  return {Shown::Kind::Set, ts};
}

// ---------------------------------------------------------------------------
// The context menu

ContextMenuEntry menu_message(std::string_view key, editor::EditorAction a) {
  return ContextMenuEntry::message(OptionFace::owned(i18n::tr(key)), action(std::move(a)));
}

// For entries that open something else, such as a modal, a popover or a file dialog, instead of
// posting one ready action. The argument order of the two `ContextMenuEntry` makers differs, which
// these helpers hide.
ContextMenuEntry menu_response(std::string_view key, tk::EventResponse response) {
  return ContextMenuEntry::response(std::move(response), OptionFace::owned(i18n::tr(key)));
}

// Entry 0 of the storages is the mask. The empty test guards the access to it, so a layer without
// any storage entries counts as having no mask and its menu offers to add one.
bool has_mask(const CanvasLayer& layer) {
  return !layer.domain_storages.empty() && !layer.domain_storages[0].is_disabled();
}

// The open-file dialog of "Import Image" into domain `d`: one file, since
// each import replaces the storage the one before it wrote.
tk::EventResponse import_dialog(std::uint64_t ts, std::uint64_t layer, std::uint64_t d) {
  tk::PickFilesRequest request;
  request.multiple = false;
  // The callback runs once the dialog has its result, after this function has returned, so it
  // captures the three indices by value.
  request.callback = std::make_shared<std::function<tk::MessageList(const tk::DialogResult&)>>(
      [ts, layer, d](const tk::DialogResult& files) {
        tk::MessageList out;
        // An empty result posts nothing, so closing the dialog without a file leaves the document
        // as it is. The same test guards `front()`, which must not be called on an empty list.
        if (!files.empty())
          out.push_back(action(editor::ImportImageToLayer{ts, layer, d, filesys::PersistentFile::file_system(files.front())}));
        return out;
      });
  tk::EventResponse response;
  response.platform_requests.emplace_back(std::move(request));
  return response;
}

// The counterpart of `import_dialog`, with a save request in place of an open request: the first
// returned path becomes the export target, and an empty result again posts nothing.
tk::EventResponse export_dialog(std::uint64_t ts, std::uint64_t layer, std::uint64_t d) {
  tk::SaveFileRequest request;
  request.default_name = "layer.png";
  request.required_extension = "png";
  request.callback = std::make_shared<std::function<tk::MessageList(const tk::DialogResult&)>>(
      [ts, layer, d](const tk::DialogResult& files) {
        tk::MessageList out;
        if (!files.empty())
          out.push_back(action(editor::ExportLayerImage{ts, layer, d, filesys::PersistentFile::file_system(files.front())}));
        return out;
      });
  tk::EventResponse response;
  response.platform_requests.emplace_back(std::move(request));
  return response;
}

// Chains two steps: the popover asks for the domain, and only then is `dialog` called with the
// chosen index. It takes a function rather than a finished response because the index is unknown
// while the menu is being built.
tk::EventResponse pick_domain_then(std::function<tk::EventResponse(std::uint64_t)> dialog) {
  return partials::open_domain_selector_popover(partials::index_choice(std::move(dialog)));
}

// What a layer's menu shows of its layer, taken when the row is built: the
// menu, made only when its button is clicked, is the one of the frame the
// user clicked in.
struct MenuSubject {
  std::uint64_t ts = 0;
  std::uint64_t i = 0;
  std::string name;
  bool has_mask = false;
  mathlib::IVec2 resolution{};
};

// Opens the selector on the layer's present resolution and turns the confirmed width and height
// into a `ResizeLayer`. The lambda copies the two indices out of `layer`, which is only a
// reference and may be gone when the user confirms.
tk::EventResponse resize_selector(const MenuSubject& layer) {
  tw::ResolutionTarget target;
  target.on_confirm = std::make_shared<const std::function<std::unique_ptr<tk::Message>(std::uint32_t, std::uint32_t)>>(
      [ts = layer.ts, i = layer.i](std::uint32_t w, std::uint32_t h) {
        return action(editor::ResizeLayer{ts, i, editor::Size{w, h}});
      });
  // Clamps before the cast, because a negative side would wrap to a huge unsigned one: -1 would
  // become 4294967295, far above `kMaxLayerSide`; here it becomes 0.
  auto side = [](std::int32_t v) { return static_cast<std::uint32_t>(std::max(v, 0)); };
  return tw::open_resolution_selector(std::move(target), side(layer.resolution.x), side(layer.resolution.y),
                                      kMaxLayerSide, kMaxLayerSide);
}

// Builds the entries in display order, in groups split by separators. Which entries appear depends
// on the layer's index and on whether it has a mask, both as they were when the row was built.
std::vector<ContextMenuEntry> layer_menu(const MenuSubject& layer) {
  const std::uint64_t ts = layer.ts, i = layer.i;
  std::vector<ContextMenuEntry> menu;
  // The stored name, not the row's "Layer n" fallback: confirming an
  // untouched modal must not give an unnamed layer that name.
  menu.push_back(menu_response(
      "inspector.layer.rename",
      tw::open_string_input_modal(i18n::tr("inspector.layer.rename_modal"), layer.name,
                                  tw::value_callback<tw::TextRecord>([ts, i](const tw::TextRecord& r) {
                                    return action(editor::RenameLayer{ts, i, r.text});
                                  }))));
  menu.push_back(menu_message("inspector.layer.duplicate", editor::DuplicateLayer{ts, i}));
  // Layer 0 is the bottom of the stack and has nothing beneath it, so the two entries that act on
  // the layers below are left out.
  if (i != 0) {
    menu.push_back(menu_message("inspector.layer.merge_down", editor::MergeLayerDown{ts, i}));
    menu.push_back(menu_message("inspector.layer.collapse_below", editor::CollapseAllBelow{ts, i}));
  }
  menu.push_back(ContextMenuEntry::separator());
  // The mask entries are exclusive: a layer with an enabled mask can invert or clear it, any other
  // can add one, filled with 1 for white or 0 for black.
  if (layer.has_mask) {
    menu.push_back(menu_message("inspector.layer.invert_mask", editor::InvertLayerMask{ts, i}));
    menu.push_back(menu_message("inspector.layer.clear_mask", editor::ClearLayerMask{ts, i}));
  } else {
    menu.push_back(menu_message("inspector.layer.add_white_mask", editor::AddLayerMask{ts, i, 1.0f}));
    menu.push_back(menu_message("inspector.layer.add_black_mask", editor::AddLayerMask{ts, i, 0.0f}));
  }
  menu.push_back(ContextMenuEntry::separator());
  menu.push_back(menu_response("inspector.layer.import_image",
                               pick_domain_then([ts, i](std::uint64_t d) { return import_dialog(ts, i, d); })));
  menu.push_back(menu_response("inspector.layer.export_image",
                               pick_domain_then([ts, i](std::uint64_t d) { return export_dialog(ts, i, d); })));
  menu.push_back(menu_response("inspector.layer.change_resolution", resize_selector(layer)));
  menu.push_back(ContextMenuEntry::separator());
  menu.push_back(menu_message("inspector.layer.delete", editor::DeleteLayer{ts, i}));
  return menu;
}

// Copies what the menu needs into the closure now. The menu is made at a later click, when a
// reference to `layer` could dangle, for instance after the layer list has been changed.
tw::ContextMenuMaker layer_menu_maker(std::uint64_t ts, std::uint64_t i, const CanvasLayer& layer) {
  return std::make_shared<const std::function<std::vector<ContextMenuEntry>()>>(
      [subject = MenuSubject{ts, i, layer.name, has_mask(layer), layer.resolution}] { return layer_menu(subject); });
}

// ---------------------------------------------------------------------------
// The rows

// What every row shares, made once a frame rather than once a row: the id
// hashes of a row's parts and the two backgrounds.
struct RowParts {
  // Copies both styles out of the theme and then adjusts the copies, so the theme itself stays
  // unchanged and a `RowParts` keeps no reference to it.
  explicit RowParts(const tk::Theme& theme)
      : highlight(theme.style(tk::StyleSpec{4, 2, {}}, tk::kNormal)),
        recessed(theme.style(tk::StyleSpec{4, 3, {}}, tk::kNormal)) {
    // The selection signal: the accent at 15 % inside an accent border.
    highlight.radius = 2 * tk::kLuPixel;
    // A hidden layer's grey, drawn over the highlight: it reads as hidden first.
    recessed.radius = 0;
    recessed.border_width = 2 * tk::kLuPixel;
  }

  // Lets a throwaway node do the hashing, so the stored value equals what `with_id` would give for
  // the same text and the parts can still be found by their string ids.
  static std::uint64_t hash_of(std::string_view id) { return tk::Node().with_id(id).id_hash; }

  tk::BoxStyle highlight;
  tk::BoxStyle recessed;
  std::uint64_t visibility_id = hash_of("layer_visibility");
  std::uint64_t name_id = hash_of("layer_name");
  std::uint64_t resolution_id = hash_of("resolution_label");
  std::uint64_t menu_id = hash_of("layer_menu");
};

// A row's texts are short: formatted in place, copied once into their labels.
class RowText {
 public:
  // Copies only what still fits and drops the rest: with 60 of the 64 bytes used, a string of 10
  // characters adds its first 4. No terminator is written, as `view` carries the length.
  RowText& add(std::string_view s) {
    const std::size_t n = std::min(s.size(), sizeof(buf_) - size_);
    std::copy_n(s.data(), n, buf_ + size_);
    size_ += n;
    return *this;
  }
  // A number that does not fit is left out whole, because `size_` moves only on success. The texts
  // built here stay well inside the buffer: "Layer " plus a 64-bit number takes at most 26
  // characters, and two 32-bit sides with the "x" at most 23.
  RowText& add(std::int64_t v) {
    const auto [end, error] = std::to_chars(buf_ + size_, buf_ + sizeof(buf_), v);
    if (error == std::errc{}) size_ = static_cast<std::size_t>(end - buf_);
    return *this;
  }
  // Points into this object's own buffer, so it is valid only while the `RowText` lives. The
  // temporaries in `layer_row` last until the end of their full expression, by which time the
  // label has been made.
  std::string_view view() const { return {buf_, size_}; }

 private:
  char buf_[64];
  std::size_t size_ = 0;
};

// Writes a ready-made hash straight into the node, which spares hashing the id text again for each
// row. It overwrites the node's earlier id and both grow flags.
tk::Node with(tk::Node node, std::uint64_t id_hash, bool grow_x, bool grow_y) {
  node.id_hash = id_hash;
  node.layout.grow = {grow_x, grow_y};
  return node;
}

// A row is one large button that activates the layer. Its content holds, from left to right, the
// sort handle, the visibility button, the two labels and the menu button, the last and the second
// having clicks of their own.
tk::Node layer_row(const RowParts& parts, std::uint64_t ts, std::uint64_t i, const CanvasLayer& layer, bool active) {
  // The row and its sort handle share the id.
  tk::Node handle = partials::fixed_size(tk::Node::of<tw::SortHandle>(), kHandleWidth, kHandleHeight)
                        .with_id(layer_row_id(ts, i, layer.serial.value()));
  // Read now because `handle` is moved into the content further down, while the row needs the same
  // hash after that.
  const std::uint64_t id = handle.id_hash;
  tk::Node labels = partials::column(0.5f);
  labels.children.reserve(2);
  // An unnamed layer shows "Layer n", not translated: the editor names new
  // layers the same way.
  labels.children.push_back(with(partials::body_label(layer.name.empty()
                                                          ? RowText().add("Layer ").add(static_cast<std::int64_t>(i + 1)).view()
                                                          : std::string_view(layer.name)),
                                 parts.name_id, true, false));
  labels.children.push_back(
      with(partials::secondary_label(RowText().add(layer.resolution.x).add("x").add(layer.resolution.y).view()),
           parts.resolution_id, true, false));
  // The labels are the only part of the content that grows sideways, so they take up the spare
  // width and the menu button ends up at the far edge.
  labels.layout.grow = {true, false};

  tk::Node content = partials::row(1.0f);
  content.children.reserve(4);
  content.children.push_back(with(std::move(handle), id, false, true));
  // The icon shows the present state while the click posts its opposite: a visible layer has the
  // "app::show" icon and posts `false`. The new value is fixed when the row is built.
  content.children.push_back(with(tw::Button::with_icon(layer.visible ? "app::show" : "app::hide",
                                                        post(editor::SetLayerVisibility{ts, i, !layer.visible})),
                                  parts.visibility_id, false, true));
  content.children.push_back(std::move(labels));
  content.children.push_back(
      with(tw::open_contextual_popover_on_click(layer_menu_maker(ts, i, layer)), parts.menu_id, false, true));
  content.layout.grow = {true, false};

  auto button = std::make_unique<tw::Button>();
  button->on_click = post(editor::ActivateLayer{ts, i});
  tk::Node row(std::move(button));
  row.children.push_back(std::move(content));
  row = with(std::move(row), id, true, false);
  // The order of these two pushes matters: the grey has to come after the highlight to lie over
  // it. An active hidden layer gets both.
  if (active) row.paint_callbacks.push_back(std::make_unique<tw::NodeBackground>(parts.highlight));
  if (!layer.visible) row.paint_callbacks.push_back(std::make_unique<tw::NodeBackground>(parts.recessed));
  return row;
}

tk::Node layer_list_part(const core::state::State& state, std::uint64_t ts) {
  tk::Node buttons =
      partials::row(1.0f)
          .with_child(tw::Button::with_label(i18n::tr("inspector.layer.new_canvas"),
                                             post(editor::AddLayer{ts, editor::NewLayerKind::Canvas}))
                          .with_id("inspector.layer.new_canvas"))
          .with_child(tw::Button::with_label(i18n::tr("inspector.layer.new_fill"),
                                             post(editor::AddLayer{ts, editor::NewLayerKind::Fill}))
                          .with_id("inspector.layer.new_fill"))
          .with_grow(true, false);
  // The container's items are the rows in layer index order with none left out, so the positions
  // it reports on a reorder can be posted as layer indices without any mapping.
  auto list = std::make_unique<tw::SortContainer>();
  list->items = layer_rows(state, ts);
  list->on_reorder = std::make_shared<const std::function<std::unique_ptr<tk::Message>(std::size_t, std::size_t)>>(
      [ts](std::size_t from, std::size_t to) { return action(editor::RepositionLayer{ts, from, to}); });
  return partials::column(1.0f)
      .with_child(std::move(buttons))
      .with_child(tk::Node(std::move(list)).with_id("layers_list").with_grow(true, true))
      .with_id("layer_list_inspector")
      .with_grow(true, true);
}

// ---------------------------------------------------------------------------
// The active layer's editor

tk::Node opacity_slider(std::uint64_t ts, std::uint64_t i, const CanvasLayer& layer) {
  tw::Slider slider;
  slider.record.minimum = tw::ValueBound<float>::constant(0.0f);
  slider.record.maximum = tw::ValueBound<float>::constant(1.0f);
  slider.record.key = application::tracked::ChangeStamp::next();
  slider.record.value = layer.blend_factor;
  // Only the end of a drag (or a tap) is posted: the slider keeps the
  // dragged value across rebuilds, so that one message carries it.
  slider.callbacks.on_commit = tw::value_callback<tw::PropertyBinding<float>>(
      [ts, i](const tw::PropertyBinding<float>& b) { return action(editor::SetLayerOpacity{ts, i, b.value}); });
  return tk::Node::of<tw::Slider>(std::move(slider)).with_id("layer_opacity");
}

tk::Node blend_mode_dropdown(std::uint64_t ts, std::uint64_t i, const CanvasLayer& layer) {
  tw::EnumSelector<BlendMode> selector;
  // An option without a value stands for a divider between groups of modes, so it becomes a
  // separator that cannot be picked.
  for (auto& o : application::i18n::blend_mode_options())
    selector.options.push_back(o.value ? tw::SelectorOption<BlendMode>::text(std::move(o.label), *o.value)
                                       : tw::SelectorOption<BlendMode>::separator());
  selector.binding = tw::SelectorBinding<BlendMode>::callback(
      [ts, i](const BlendMode& m) { return post(editor::SetLayerBlendMode{ts, i, m}); }, layer.blend_mode);
  return tk::Node::of<tw::EnumSelector<BlendMode>>(std::move(selector)).with_id("layer_blend_mode");
}

// Posts the value the switch reports on commit, unlike the visibility button of a row, which posts
// a value negated in advance.
tk::Node alpha_lock_switch(std::uint64_t ts, std::uint64_t i, const CanvasLayer& layer) {
  tw::Switch toggle;
  toggle.record.key = application::tracked::ChangeStamp::next();
  toggle.record.value = layer.alpha_lock;
  toggle.callbacks.on_commit = tw::value_callback<tw::PropertyBinding<bool>>(
      [ts, i](const tw::PropertyBinding<bool>& r) { return action(editor::SetLayerAlphaLock{ts, i, r.value}); });
  return tk::Node::of<tw::Switch>(std::move(toggle)).with_id("layer_alpha_lock");
}

// The caller must already have checked `i` against the layer list, as `upper_part` does; `layer`
// is the entry at that index.
tk::Node active_layer_editor(std::uint64_t ts, std::uint64_t i, const CanvasLayer& layer) {
  tk::Node rows = tw::node::flex()
                      .with_child(tw::labelled_row(i18n::tr("inspector.layer.opacity"), opacity_slider(ts, i, layer)))
                      .with_child(tw::labelled_row(i18n::tr("inspector.layer.blend_mode"),
                                                   blend_mode_dropdown(ts, i, layer)))
                      .with_child(tw::node::separator())
                      .with_child(tw::labelled_row(i18n::tr("inspector.layer.alpha_lock"),
                                                   alpha_lock_switch(ts, i, layer)));
  // The name as stored: an unnamed layer's heading stays empty.
  return partials::column(1.0f)
      .with_child(partials::secondary_label(layer.name).with_id("active_layer_name").with_grow(true, false))
      .with_child(std::move(rows))
      .with_id("active_layer_editor")
      .with_grow(true, false);
}

// Both outcomes carry the id "domains_list", so the part can be found whether it shows cards or
// the message. An index that names no layer yields no cards and therefore also ends in the
// message.
tk::Node storage_list(const core::state::State& state, std::uint64_t ts, std::uint64_t i) {
  std::vector<tk::Node> cards = domain_storage_rows(state, ts, i);
  if (cards.empty()) return message_label("inspector.layer.no_domains").with_id("domains_list");
  tk::Node column = partials::column(1.0f).with_grow(true, false);
  for (tk::Node& c : cards) column.children.push_back(std::move(c));
  // The column grows only in width and keeps the height of its cards, while the scroll container
  // takes the free height, so a long list scrolls inside it.
  tk::Node scroll = tk::Node::of<tw::ScrollContainer>(std::uint8_t{1}).with_child(std::move(column)).with_grow(true, true);
  return tw::node::flex().with_child(std::move(scroll)).with_id("domains_list").with_grow(true, true);
}

// Without an active layer one message replaces the whole upper part. An active index past the end,
// say 5 with three layers, keeps the layout instead: a message stands in for the editor, and
// `storage_list` shows its own for the missing cards.
tk::Node upper_part(const core::state::State& state, std::uint64_t ts, const TextureSet& set) {
  if (!set.active_layer_idx) return message_label("inspector.layer.no_active_layer");
  const std::uint64_t i = *set.active_layer_idx;
  tk::Node editor = i < set.layers.size() ? active_layer_editor(ts, i, set.layers[i])
                                          : message_label("inspector.layer.no_active_layer");
  return partials::column(1.0f)
      .with_child(std::move(editor))
      .with_child(tw::node::separator())
      .with_child(storage_list(state, ts, i))
      .with_grow(true, true);
}

}  // namespace

// ---------------------------------------------------------------------------
// The inspector

std::string layer_row_id(std::uint64_t texture_set, std::uint64_t layer, std::uint64_t serial) {
  // The underscores keep different triples apart: 1, 23, 4 gives "1_23_4" and 12, 3, 4 gives
  // "12_3_4", where plain joining would make both "1234".
  return std::to_string(texture_set) + "_" + std::to_string(layer) + "_" + std::to_string(serial);
}

std::vector<tk::Node> layer_rows(const core::state::State& state, std::uint64_t texture_set) {
  std::vector<tk::Node> out;
  const auto& sets = state.model.texture_sets;
  if (texture_set >= sets.size()) return out;
  const TextureSet& set = sets[texture_set];
  // Declared outside the `theme_of` call so that the theme stays alive while `RowParts` reads it.
  std::shared_ptr<const tk::Theme> held;
  const RowParts parts(theme_of(state, held));
  out.reserve(set.layers.size());
  // Comparing the optional index with `i` is false when it is empty, so without an active layer no
  // row is highlighted.
  for (std::uint64_t i = 0; i < set.layers.size(); ++i)
    out.push_back(layer_row(parts, texture_set, i, set.layers[i], set.active_layer_idx == i));
  return out;
}

// Each way out gives its root the id "layer_inspector", so the tab keeps one identity whether it
// shows a message or the stack.
tk::Node build_layer_inspector(const core::state::State& state) {
  const Shown shown = shown_texture_set(state);
  switch (shown.kind) {
    case Shown::Kind::NoTextureSet:
      return message_label("inspector.layer.no_texture_set_message").with_id("layer_inspector");
    case Shown::Kind::InvalidTextureSet:
      return message_label("inspector.layer.invalid_texture_set").with_id("layer_inspector");
    case Shown::Kind::Set: break;
  }
  // Only the `Set` kind reaches this line, and `shown_texture_set` has already checked its index
  // against the same list, so no further bounds test is needed.
  const TextureSet& set = state.model.texture_sets[shown.index];
  return partials::column(1.0f)
      .with_child(upper_part(state, shown.index, set))
      .with_child(tw::node::separator())
      .with_child(layer_list_part(state, shown.index))
      .with_id("layer_inspector")
      .with_grow(true, true);
}

}  // namespace ui::panels::layer
