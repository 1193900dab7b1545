/*
 * Turns the editor's presets of one tool kind into buttons for the Presets tab. Under each
 * preset's lock it copies out the name and builds the preview, then makes the button from that
 * copy after the lock is released. Locks are only tried, so a preset or preview busy elsewhere
 * costs an entry or a picture in this build instead of making the interface wait.
 */
#include "ui/panels/brush/preset_list.hpp"

#include <mutex>
#include <shared_mutex>

#include "core/state/editor/editor_action.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/node_background.hpp"
#include "toolkit/widget/element/padding_box.hpp"
#include "toolkit/widget/element/texture_image.hpp"
#include "ui/partials/layout_parts.hpp"

namespace ui::panels::brush {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;
namespace tool = core::state::tool;

namespace {

constexpr int kPreviewWidth = 256;
constexpr int kPreviewHeight = 64;

// The preview texture of a brush record, when the GPU preparation made one.
std::shared_ptr<const toolkit::draw_gpu::TextureResource> preview_texture(const tool::PaintBrushOptions* brush) {
  if (!brush || !brush->preview) return nullptr;
  // The preview has a lock of its own, apart from the preset's. When it cannot be had at once, the
  // caller draws the empty box.
  std::shared_lock lock(brush->preview->lock, std::try_to_lock);
  if (!lock.owns_lock()) return nullptr;
  auto cell = brush->preview->gpu.try_borrow();
  return cell ? **cell : nullptr;
}

// What is taken from a preset under its lock, so that the rest of the entry needs no access to its
// options.
struct PresetLook {
  std::string name = "?";
  tk::Node preview;
};

}  // namespace

tk::Node preset_preview(const tool::PaintBrushOptions* brush) {
  std::shared_ptr<const toolkit::draw_gpu::TextureResource> texture = preview_texture(brush);
  // Both kinds of box get the same fixed size, so an entry keeps its height when its texture
  // appears.
  tk::Node box = texture ? tk::Node::of<tw::TextureImage>(tw::TextureImage(std::move(texture))) : tk::Node::of<tw::PaddingBox>();
  return partials::fixed_size(std::move(box), kPreviewWidth, kPreviewHeight);
}

std::vector<tk::Node> preset_list(const core::state::State& state, std::uint8_t kind, const tool::ToolPreset* held) {
  std::vector<tk::Node> entries;
  const tool::ToolPreset* selected = state.editor.tools.selected.get();
  for (const std::shared_ptr<tool::ToolPreset>& preset : state.editor.tools.presets) {
    if (!preset) continue;
    PresetLook look;
    {
      std::shared_lock<std::shared_mutex> lock;
      // The caller already holds this one's lock, and a thread must not lock a std::shared_mutex
      // it already owns, so the lock object stays empty for it.
      if (preset.get() != held) {
        lock = std::shared_lock(preset->lock, std::try_to_lock);
        if (!lock.owns_lock()) continue;
      }
      if (preset->kind() != kind) continue;
      look.name = *preset->name;
      look.preview = preset_preview(preset->options.get_if<tool::PaintBrushOptions>());
    }
    tw::Button button;
    button.style = tk::StyleSpec{0, 0, {}};
    button.on_click = tk::EventResponse::message(editor::box_editor_action(editor::SelectToolPreset{preset}));
    tk::Node entry = tk::Node::of<tw::Button>(std::move(button))
                         .with_child(partials::column(0.5f)
                                         .with_child(tk::Node::of<tw::Label>(tw::Label::create(look.name)))
                                         .with_child(std::move(look.preview)))
                         .with_id(look.name)
                         .with_grow(true, false);
    // Marked by identity: the very preset the user chose, not one alike.
    if (preset.get() == selected) {
      // The outline is the entry's only paint callback added here, so an unselected entry has
      // none.
      const tk::Theme& theme = *state.theme();
      entry.paint_callbacks.push_back(std::make_unique<tw::NodeBackground>(tk::BoxStyle::outline_only(theme.accent, theme.radius)));
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace ui::panels::brush
