/*
 * Turns a click on an asset into a popover of possible uses, and a choice there into one posted
 * `UseAsset` action. Opening the menu stores only the asset reference in the layer's root widget;
 * the entries are worked out again on each build from the asset's kind and the selected tool's
 * slots. Those pass through a list of byte codes, where slot kinds and asset usages share one
 * numbering, and each code picks both an entry's label and the usage it posts.
 */
#include "ui/panels/assets/usage_menu.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <shared_mutex>
#include <string_view>

#include "core/state/state.hpp"
#include "core/state/tool/tool_state.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/styled_box.hpp"
#include "toolkit/widget/popover_layer.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/partials/layout_parts.hpp"
#include "ui/partials/state_access.hpp"

namespace ui::panels::assets {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;
namespace tool = core::state::tool;

namespace {

// Indexed by usage code, so the order must follow the numeric values of `AssetUsage`: code 1 is
// the brush alpha, code 5 the image reference.
constexpr std::array<std::string_view, 7> kUsageKeys = {
    "asset.usage.paint_color",      "asset.usage.brush_alpha",     "asset.usage.stencil_influence",
    "asset.usage.triplanar_influence", "asset.usage.viewport_hdri", "asset.usage.image_reference",
    "asset.usage.new_layer"};

// The layer's root: the menu of its asset, rebuilt every frame (the entries
// follow the selected tool).
class UsageMenuRoot final : public tk::Widget {
 public:
  explicit UsageMenuRoot(editor::AssetRef asset) : asset(std::move(asset)) {}
  std::unique_ptr<tk::Widget> clone_box() const override { return std::make_unique<UsageMenuRoot>(*this); }
  std::optional<std::vector<tk::Node>> build_children(const tk::BuildContext& ctx) override {
    std::vector<tk::Node> out;
    // Without a state the menu is built with no children.
    if (const core::state::State* state = partials::find_state(ctx.state)) out.push_back(build_asset_usage_menu(*state, asset));
    return out;
  }

  editor::AssetRef asset;
};

// The selected tool's slots in their listing order; none without a tool or
// while it is held for writing. The selected tool, also during an override:
// `UseAsset` fills that tool's slot, the one its inspector shows.
std::vector<tool::AssetSlotKind> selected_slots(const core::state::State& state) {
  const auto& tool = state.editor.tools.selected;
  if (!tool) return {};
  // Tries the lock rather than waiting, so a writer holding the tool cannot stall the frame; the
  // next build asks again.
  std::shared_lock lock(tool->lock, std::try_to_lock);
  if (!lock.owns_lock()) return {};
  const tool::AssetSlots* slots = tool->options.asset_slots();
  if (!slots) return {};
  // Copies the kinds while the lock is still held, so the caller can use them after it is
  // released.
  return {slots->kinds().begin(), slots->kinds().end()};
}

}  // namespace

// Builds the list back to front and reverses it at the end. Kind 0 with slots 2, 3, 0, 1 collects
// 2, 3, 0, 1, separator, 5 and returns 5, separator, 1, 0, 3, 2. An unknown kind gives an empty
// list.
std::vector<std::uint8_t> asset_usage_list(std::uint8_t kind, std::span<const tool::AssetSlotKind> slots) {
  std::vector<std::uint8_t> list;
  const auto code = [](tool::AssetSlotKind k) { return static_cast<std::uint8_t>(k); };
  if (kind == 0) {
    for (tool::AssetSlotKind k : slots) list.push_back(code(k));
  } else if (kind == 1 || kind == 3) {
    for (tool::AssetSlotKind k : slots)
      if (k == tool::AssetSlotKind::ColorImage) list.push_back(code(k));
  }
  const auto separate = [&] {
    // Skipped while the list is empty, so a tool without slots leaves no stray separator at the
    // menu's end.
    if (!list.empty()) list.push_back(kUsageSeparator);
  };
  const auto usage = [](editor::AssetUsage u) { return static_cast<std::uint8_t>(u); };
  switch (kind) {
    case 0:
      separate();
      list.push_back(usage(editor::AssetUsage::NewImageReference));
      break;
    case 1:
      separate();
      list.push_back(usage(editor::AssetUsage::NewLayer));
      separate();
      list.push_back(usage(editor::AssetUsage::NewImageReference));
      break;
    case 2:
      separate();
      list.push_back(usage(editor::AssetUsage::ViewportHdri));
      break;
    case 3:
      separate();
      list.push_back(usage(editor::AssetUsage::NewLayer));
      break;
    default:
      break;
  }
  // The fixed uses come first, then the tool's slots against their listing
  // order.
  std::reverse(list.begin(), list.end());
  return list;
}

tk::EventResponse open_asset_usage_menu(editor::AssetRef asset) {
  return tk::EventResponse::open_layer(
      std::make_unique<tk::Layer>(tw::popover_layer("asset_usage_selector", std::make_unique<UsageMenuRoot>(std::move(asset)))));
}

tk::Node build_asset_usage_menu(const core::state::State& state, const editor::AssetRef& asset) {
  const std::vector<tool::AssetSlotKind> slots = selected_slots(state);
  tk::Node entries = partials::column(1.0f);
  for (std::uint8_t code : asset_usage_list(asset.kind, slots)) {
    // Must come before the lookup below, since the separator has no entry in `kUsageKeys`.
    if (code == kUsageSeparator) {
      entries.children.push_back(tw::node::separator());
      continue;
    }
    tk::EventResponse response =
        tk::EventResponse::message(editor::box_editor_action(editor::UseAsset{asset, static_cast<editor::AssetUsage>(code)}));
    // One click carries both responses: the action is posted and the menu closes.
    response.append(tk::EventResponse::close_layer());
    tw::Button button;
    button.style = tk::StyleSpec{0, 0, {}};
    button.on_click = std::move(response);
    const std::string text = i18n::tr(kUsageKeys[code]);
    entries.children.push_back(
        tk::Node::of<tw::Button>(std::move(button)).with_child(tk::Node::of<tw::Label>(tw::Label::create(text))).with_id(text).with_grow(true, false));
  }
  return tk::Node::of<tw::StyledBox>(tw::StyledBox(tk::StyleSpec{2, 0, {}}, tk::LengthSpec{0, 256})).with_child(std::move(entries));
}

}  // namespace ui::panels::assets
