/*
 * Builds the asset browser as a tree of nodes from the core state: a column of folders beside a
 * search header and a scrolling grid of tiles. Presses and edits do not change the state here;
 * they go out as editor actions carried by event responses, and the next build shows the result.
 * `listed_assets` settles which assets the grid shows and in what order, and `asset_thumbnail`
 * supplies their faces. What a press on a tile does comes from the caller as a `TileAction`: the
 * docked browser opens the usage menu, while `use_in_slot` makes one that assigns the asset to a
 * fixed usage.
 */
#include "ui/panels/assets/asset_browser.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/state/editor/editor_action.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/container/scroll.hpp"
#include "toolkit/widget/container/scroll_grid.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/contextual_popover.hpp"
#include "toolkit/widget/element/icon.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/node_background.hpp"
#include "toolkit/widget/element/padding_box.hpp"
#include "toolkit/widget/element/separator.hpp"
#include "toolkit/widget/element/styled_box.hpp"
#include "toolkit/widget/element/texture_image.hpp"
#include "toolkit/widget/property/string_input_modal.hpp"
#include "toolkit/widget/property/text_field.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/panels/assets/fuzzy_match.hpp"
#include "ui/panels/assets/usage_menu.hpp"
#include "ui/partials/layout_parts.hpp"

namespace ui::panels::assets {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;

namespace {

// Side of a tile's picture. The filler uses it too, so that empty cells match real ones.
constexpr int kThumbnail = 64;
constexpr int kDirectoryColumnWidth = 200;
constexpr int kTrailing = 28;
constexpr int kMenuButton = 24;

// Wraps an action as the response to an event. Nothing is sent while the view is being built; the
// message goes out when the event happens.
tk::EventResponse post(editor::EditorAction action) {
  return tk::EventResponse::message(editor::box_editor_action(std::move(action)));
}

// ---------------------------------------------------------------------------
// Directory column

// Rename, Reload, a separator and Remove for folder `index`.
tk::Node folder_menu(std::size_t index, std::string_view name) {
  // The actions name the folder by its index, so they hold for the folder order of the state this
  // menu was built from.
  std::vector<tw::ContextMenuEntry> entries;
  // Runs when the modal delivers its text, long after this function has returned, so the index is
  // captured by value.
  auto rename = tw::value_callback<tw::TextRecord>([index](const tw::TextRecord& record) {
    return editor::box_editor_action(editor::RenameAssetDirectory{index, record.text});
  });
  // Renaming first has to open the modal, so this entry carries a whole response where Reload and
  // Remove carry a finished message.
  entries.push_back(tw::ContextMenuEntry::response(
      tw::open_string_input_modal(i18n::tr("asset.directory.rename_modal"), name, std::move(rename)),
      tw::OptionFace::owned(i18n::tr("asset.directory.rename"))));
  entries.push_back(tw::ContextMenuEntry::message(tw::OptionFace::owned(i18n::tr("asset.directory.reload")),
                                                  editor::box_editor_action(editor::ReloadAssetDirectory{index})));
  entries.push_back(tw::ContextMenuEntry::separator());
  entries.push_back(tw::ContextMenuEntry::message(tw::OptionFace::owned(i18n::tr("asset.directory.remove")),
                                                  editor::box_editor_action(editor::RemoveAssetDirectory{index})));
  return partials::fixed_size(tw::open_contextual_popover(std::move(entries)), kMenuButton, kMenuButton);
}

// One folder's row, keyed by the folder's path: two folders of the same
// display name keep apart.
tk::Node directory_row(const core::state::State& state, const asset::AssetFolder& folder, std::size_t index,
                       bool selected) {
  // Only the selected folder has the menu. The other rows put an empty box in its place, which
  // keeps the label from running to the row's end.
  tk::Node trailing = selected ? folder_menu(index, folder.name.view())
                               : partials::fixed_size(tk::Node::of<tw::PaddingBox>(), kTrailing, kTrailing);
  tk::Node label = tk::Node::of<tw::Label>(tw::Label::create(folder.name.view())).with_grow(true, true);
  tk::Node content = partials::row(1.0f)
                         .with_child(tk::Node::of<tw::PaddingBox>())
                         .with_child(std::move(label))
                         .with_child(std::move(trailing))
                         .with_grow(true, true);
  tw::Button button;
  button.style = tk::StyleSpec{3, 0, {}};
  button.on_click = post(editor::SelectAssetFolder{index});
  // A folder without a path is keyed by its display name.
  const std::string key = folder.path ? folder.path->string() : std::string(folder.name.view());
  tk::Node row = tk::Node::of<tw::Button>(std::move(button)).with_child(std::move(content)).with_id(key).with_grow(true, false);
  if (selected) {
    const tk::Theme& theme = *state.theme();
    tk::BoxStyle highlight;
    // The accent at 15 % in all four channels inside a 2-pixel accent border.
    std::uint32_t fill = 0;
    // Takes the colour apart byte by byte, scales each and puts it back in its place. The cast
    // drops the fraction: a channel of 0xff gives 38.25 and is stored as 38, one of 0x80 gives
    // 19.2 and is stored as 19.
    for (int shift = 0; shift < 32; shift += 8) {
      const auto channel = static_cast<float>((theme.accent >> shift) & 0xffu) * 0.15f;
      fill |= static_cast<std::uint32_t>(std::clamp(channel, 0.0f, 255.0f)) << shift;
    }
    highlight.fill = fill;
    highlight.border = theme.accent;
    highlight.border_width = 2 * tk::kLuPixel;
    highlight.radius = theme.radius;
    // The highlight hangs on the row's own node, so selecting a folder puts no extra node around
    // the button.
    row.paint_callbacks.push_back(std::make_unique<tw::NodeBackground>(highlight));
  }
  return row;
}

// A button whose click asks the platform for a folder dialog. The click itself posts no action;
// the messages come from the request's callback once the dialog has its result.
tk::Node add_folder_button() {
  tk::PickFolderRequest request;
  request.callback = std::make_shared<std::function<tk::MessageList(const tk::DialogResult&)>>(
      [](const tk::DialogResult& folders) {
        tk::MessageList out;
        // One action for each chosen folder, in the dialog's order. An empty result gives an empty
        // list, so nothing changes.
        for (const auto& folder : folders)
          out.push_back(editor::box_editor_action(editor::AddAssetFolder{filesys::make_shared_path(folder)}));
        return out;
      });
  tk::EventResponse response;
  response.platform_requests.emplace_back(std::move(request));
  tw::Button button;
  button.style = tk::StyleSpec{0, 0, {}};
  button.on_click = std::move(response);
  tk::Node content = partials::row(1.0f)
                         .with_child(partials::icon("app::document_new", 0))
                         .with_child(tk::Node::of<tw::Label>(tw::Label::create(i18n::tr("asset.add_folder"))));
  return tk::Node::of<tw::Button>(std::move(button)).with_child(std::move(content)).with_id("asset_browser_scan_btn").with_grow(true, false);
}

tk::Node directory_column(const core::state::State& state) {
  const asset::AssetLibrary& library = state.assets;
  tk::Node rows = partials::column(0.5f).with_grow(true, true);
  // With no folder selected the comparison is false for each index, and no row is highlighted.
  for (std::size_t i = 0; i < library.folders.size(); ++i)
    rows.children.push_back(directory_row(state, library.folders[i], i, library.selected_folder == i));
  // The button is the last child inside the scrolled column, so it follows the folders and scrolls
  // with them.
  rows.children.push_back(add_folder_button());
  tk::Node scroll = tk::Node::of<tw::ScrollContainer>(std::uint8_t{1}).with_child(std::move(rows)).with_grow(true, true);
  tk::Node box = tk::Node::of<tw::StyledBox>(tw::StyledBox(tk::StyleSpec{1, 2, {}}, tk::LengthSpec{0, 256}))
                     .with_child(std::move(scroll))
                     .with_id("asset_browser_directories")
                     .with_grow(false, true);
  return partials::fixed_size(std::move(box), kDirectoryColumnWidth, 0);
}

// ---------------------------------------------------------------------------
// Header and grid

tk::Node header(const core::state::State& state, bool show_close) {
  // The search text lives in the core state. The field is filled from it and sends edits back as
  // `SetAssetSearch`; the same text then filters the list and identifies the grid area.
  const std::string& search = state.assets.search_text;
  auto on_text = tw::value_callback<tw::TextRecord>(
      [](const tw::TextRecord& record) { return editor::box_editor_action(editor::SetAssetSearch{record.text}); });
  tk::Node field = tk::Node::of<tw::TextField>(tw::TextField::create(search, std::move(on_text), i18n::tr("asset.search_placeholder")))
                       .with_id("asset_browser_search_field")
                       .with_grow(true, true);
  tk::Node row = partials::row(1.0f).with_child(std::move(field)).with_id("asset_browser_header").with_grow(true, false);
  // The clear button exists only while there is something to clear. It posts an empty search,
  // which makes `listed_assets` return the unfiltered list again.
  if (!search.empty()) {
    tk::Node clear = tw::Button::with_icon("app::close", post(editor::SetAssetSearch{std::string()}))
                         .with_id("asset_browser_clear_search_btn")
                         .with_grow(false, true);
    row.children.push_back(std::move(clear));
  }
  row.children.push_back(partials::spacer().with_grow(true, false));
  if (show_close) row.children.push_back(tw::Button::with_icon("app::close", post(editor::SetAssetBrowserVisible{false})));
  return row;
}

// The tile's face while its thumbnail is being made. Its box is painted
// behind it rather than by a styled element, so that a press on it reaches
// the tile's button.
tk::Node loading_thumbnail(const core::state::State& state) {
  tk::Node label = tk::Node::of<tw::Label>(tw::Label::create(i18n::tr("asset.loading")));
  label.layout.align = {1, 1};
  tk::Node face = tk::Node::of<tw::PaddingBox>().with_child(
      partials::column(0.0f).with_child(partials::icon("inspector::loading", 1)).with_child(std::move(label)));
  face.paint_callbacks.push_back(
      std::make_unique<tw::NodeBackground>(state.theme()->style(tk::StyleSpec{1, 2, {}}, tk::kNormal)));
  return face;
}

tk::Node tile(const core::state::State& state, const asset::AssetEntry& entry, const TileAction& action) {
  // Null means that no thumbnail can be shown yet, and the tile takes the loading face at the same
  // size, so the grid does not shift when the picture arrives.
  std::shared_ptr<const asset::ThumbnailTexture> texture = asset_thumbnail(state, entry);
  tk::Node thumbnail = partials::fixed_size(
      texture ? tk::Node::of<tw::TextureImage>(tw::TextureImage(std::move(texture))) : loading_thumbnail(state), kThumbnail, kThumbnail);
  tw::Label name_label = tw::Label::create(entry.name.view());
  // A long name is cut at the tile's width instead of widening it.
  name_label.clip_to_width = true;
  tk::Node name = tk::Node::of<tw::Label>(std::move(name_label)).with_grow(true, false);
  tk::Node content = partials::column(1.0f).with_child(std::move(thumbnail)).with_child(std::move(name));
  // The action is asked while the tile is built, not when it is pressed. Both the pointer and the
  // function in it are checked, since calling an empty `std::function` throws. A tile without an
  // action, or whose action returns nothing for this entry, stays plain content without a button.
  std::optional<tk::EventResponse> response = action && *action ? (*action)(entry) : std::nullopt;
  tk::Node node;
  if (response) {
    tw::Button button;
    button.style = tk::StyleSpec{0, 0, {}};
    button.look = 1;
    button.on_click = std::move(response);
    node = tk::Node::of<tw::Button>(std::move(button)).with_child(std::move(content));
  } else {
    node = std::move(content);
  }
  // Keyed by the asset's id: a tile keeps its state when the list reorders.
  node.id_hash = entry.id;
  return node;
}

// Stands in a cell that has no asset. It repeats the tile's column, an empty square above an empty
// label, so that it takes up the room of a tile.
tk::Node filler() {
  tk::Node empty = partials::fixed_size(tk::Node::of<tw::PaddingBox>(), kThumbnail, kThumbnail);
  tk::Node label = tk::Node::of<tw::Label>(tw::Label::create("")).with_grow(true, false);
  return tk::Node::of<tw::PaddingBox>(tw::PaddingBox(tk::LengthSpec{0, 256}))
      .with_child(partials::column(1.0f).with_child(std::move(empty)).with_child(std::move(label)));
}

tk::Node grid_area(const core::state::State& state, std::uint64_t cells, bool vertical, const TileAction& action) {
  // The pointers lead into the library's folders and are used only during this call; what has to
  // last longer is copied below.
  const std::vector<const asset::AssetEntry*> listed = listed_assets(state.assets);
  // `cells` is the number of tiles across the scrolling direction. Zero is raised to one, so there
  // is always at least one cell across.
  const auto count = static_cast<std::uint32_t>(std::max<std::uint64_t>(cells, 1));
  const std::uint8_t axis = vertical ? std::uint8_t{1} : std::uint8_t{0};
  tk::Node area;
  // Reached when the folders hold nothing and also when no name matches the search. The `count`
  // fillers keep the room of one line of tiles, and the message is laid in the same box.
  if (listed.empty()) {
    tk::Node grid = tk::Node::create(vertical ? 2 : 3, count).with_grow(true, false);
    for (std::size_t i = 0; i < count; ++i) grid.children.push_back(filler());
    const std::string text = i18n::tr("asset.no_assets");
    tk::Node none = tk::Node::of<tw::Label>(tw::Label::create(text)).with_id(text).with_grow(true, true);
    none.layout.align = {1, 1};
    tk::Node content =
        tk::Node::of<tw::PaddingBox>().with_child(std::move(grid)).with_child(std::move(none)).with_grow(true, false);
    area = tk::Node::of<tw::ScrollContainer>(axis).with_child(std::move(content));
  } else {
    // Every listed asset's thumbnail is asked for, shown or not, so that
    // scrolling finds them made; the service sends each request once, and
    // one already out costs only this lookup.
    const asset::ThumbnailService& thumbnails = state.assets.thumbnails;
    for (const asset::AssetEntry* entry : listed)
      if (!thumbnails.is_pending(entry->id)) asset_thumbnail(state, *entry);
    // Only the tiles in and around the view are built, maybe in a later frame
    // than this one (when the view scrolls on): the builder keeps its own
    // copy of the list.
    auto entries = std::make_shared<std::vector<asset::AssetEntry>>();
    entries->reserve(listed.size());
    for (const asset::AssetEntry* entry : listed) entries->push_back(*entry);
    // A list shorter than one line is padded: one asset with a `count` of 2 gives 2 cells, a tile
    // and a filler. Five assets with a `count` of 2 stay at 5 cells. This has to be worked out
    // before `entries` is moved into the builder.
    const std::size_t shown = std::max<std::size_t>(entries->size(), count);
    auto build = std::make_shared<const std::function<tk::Node(std::size_t)>>(
        [&state, entries = std::move(entries), action](std::size_t i) {
          return i < entries->size() ? tile(state, (*entries)[i], action) : filler();
        });
    area = tk::Node::of<tw::ScrollGrid>(axis, shown, count, std::move(build));
  }
  // The area's identity is the search text: a new search starts scrolled to
  // the beginning.
  return std::move(area).with_id(state.assets.search_text).with_grow(true, true);
}

}  // namespace

// The assets of the selected folder, or of all folders, narrowed and ranked by the search text.
// The result points into the library, so it is good only until the folders or their entries
// change.
std::vector<const asset::AssetEntry*> listed_assets(const asset::AssetLibrary& library) {
  std::vector<const asset::AssetEntry*> listed;
  const auto add = [&](const asset::AssetFolder& folder) {
    // A folder whose entries are null adds nothing to the list.
    if (const auto* entries = folder.entries())
      for (const asset::AssetEntry& e : *entries) listed.push_back(&e);
  };
  // The index is checked against the folder count before use. One past the end is treated like no
  // selection, and the assets of all folders are listed.
  if (library.selected_folder && *library.selected_folder < library.folders.size()) {
    add(library.folders[*library.selected_folder]);
  } else {
    for (const asset::AssetFolder& folder : library.folders) add(folder);
  }
  const std::string& search = library.search_text;
  // Without a search the order is that of the folders and of the entries in them.
  if (search.empty()) return listed;
  std::vector<std::pair<int, const asset::AssetEntry*>> scored;
  for (const asset::AssetEntry* e : listed)
    if (auto score = fuzzy_score(e->name.view(), search)) scored.emplace_back(*score, e);
  // The best score comes first. The sort is stable, so equal scores keep their folder order:
  // scores of 5, 9 and 5 become 9, then the first 5, then the second.
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  listed.clear();
  for (const auto& [score, e] : scored) listed.push_back(e);
  return listed;
}

// May return null, which `tile` shows as the loading face. Because the step changes the library
// through the cast, `state` must refer to an object that was not itself created const.
std::shared_ptr<const asset::ThumbnailTexture> asset_thumbnail(const core::state::State& state, const asset::AssetEntry& entry) {
  // The library's thumbnail step takes finished thumbnails in and asks for
  // missing ones once (its pending set); the interface otherwise only reads
  // it.
  return const_cast<asset::AssetLibrary&>(state.assets).thumbnail(entry);
}

// Describes an asset by its name as a path, its id and its kind instead of by the entry's address,
// so an action or menu can hold it without depending on the library's list.
editor::AssetRef asset_ref(const asset::AssetEntry& entry) {
  return editor::AssetRef{filesys::make_shared_path(entry.name.str()), entry.id, static_cast<std::uint8_t>(entry.kind)};
}

// An action that assigns the pressed asset to `usage`. The number is cast to `AssetUsage`
// unchecked, so the caller must pass the value of one of its enumerators. It answers for each
// entry, so all tiles become buttons.
TileAction use_in_slot(std::uint8_t usage) {
  return std::make_shared<const std::function<std::optional<tk::EventResponse>(const asset::AssetEntry&)>>(
      [usage](const asset::AssetEntry& entry) -> std::optional<tk::EventResponse> {
        return post(editor::UseAsset{asset_ref(entry), static_cast<editor::AssetUsage>(usage)});
      });
}

// The browser for any host: `cells` tiles across, scrolling down if `vertical` and sideways
// otherwise. A null `tile_action` leaves the tiles without buttons, and `state` must stay alive as
// long as the grid does.
tk::Node build_asset_browser(const core::state::State& state, std::uint64_t cells, bool vertical, bool show_close,
                             TileAction tile_action) {
  tk::Node content = partials::column(1.0f)
                         .with_child(header(state, show_close))
                         .with_child(tw::node::separator())
                         .with_child(grid_area(state, cells, vertical, tile_action))
                         .with_grow(true, true);
  return partials::row(1.0f)
      .with_child(directory_column(state))
      .with_child(std::move(content))
      .with_id("asset_browser_root")
      .with_grow(true, true);
}

tk::Node build_docked_asset_browser(const core::state::State& state) {
  // Made on the first call and shared by later builds. It can outlive any one state because it
  // captures nothing and works from the entry it is given.
  static const TileAction open_menu =
      std::make_shared<const std::function<std::optional<tk::EventResponse>(const asset::AssetEntry&)>>(
          [](const asset::AssetEntry& entry) -> std::optional<tk::EventResponse> {
            return open_asset_usage_menu(asset_ref(entry));
          });
  // Two tiles across, scrolling sideways, with the button that hides the browser.
  return build_asset_browser(state, 2, false, true, open_menu);
}

}  // namespace ui::panels::assets
