#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "core/model/shared_text.hpp"
#include "core/state/asset/asset_entry.hpp"
#include "core/state/tool/image_source.hpp"

namespace core::state::asset {
class AssetLibrary;
}

// A tool's choices of images from the asset library: the brush alpha that
// shapes the tip, the stencil and triplanar masks of the influence limits and
// the image a colour source paints with. Slot holders live in the tool state
// on the main thread; a paint context resolves them once into shared images.
namespace core::state::tool {

/// What a slot is for. Stable codes.
enum class AssetSlotKind : std::uint8_t {
  ColorImage = 0,
  BrushAlpha = 1,
  StencilInfluence = 2,
  TriplanarInfluence = 3,
};

/// The translation key of a slot's label: "asset_slot.paint_color",
/// "asset_slot.brush_alpha", "asset_slot.stencil_influence",
/// "asset_slot.triplanar_influence".
std::string_view asset_slot_label_key(AssetSlotKind kind);

/// One chosen image, or nothing (`state` 255).
struct AssetSlot {
  static constexpr std::uint8_t kEmpty = 255;
  static constexpr std::uint8_t kFilled = 0;

  /// The image's file name relative to its asset folder.
  model::SharedText name;
  /// The asset the image was chosen from. Slots are matched to assets by
  /// its id, the identity of the file, never by name.
  asset::AssetEntry entry;
  std::uint8_t state = kEmpty;

  bool is_empty() const { return state == kEmpty; }
  /// A filled slot naming `entry`.
  static AssetSlot of(const asset::AssetEntry& entry) { return {entry.name, entry, kFilled}; }

  friend bool operator==(const AssetSlot&, const AssetSlot&) = default;
};

/// The slot holder of a tool kind: a fixed set of slots in a fixed storage
/// order. Three layouts exist: two slots (stencil, triplanar), three (stencil,
/// triplanar, colour image) and four (brush alpha, stencil, triplanar,
/// colour image). Owns its slots. Main thread.
class AssetSlots {
 public:
  /// Stencil and triplanar mask.
  static AssetSlots two();
  /// Stencil, triplanar mask and colour image.
  static AssetSlots three();
  /// Brush alpha, stencil, triplanar mask and colour image.
  static AssetSlots four();

  /// Stores `slot` as the holder's slot of `kind`, replacing the previous
  /// one. A kind the holder does not have changes nothing (the slot given is
  /// dropped).
  void set(AssetSlotKind kind, AssetSlot slot);
  /// The slot of `kind`; null when the holder has no such slot or it is
  /// empty.
  const AssetSlot* get(AssetSlotKind kind) const;
  /// The holder's kinds as listed to the interface: (2, 3), (2, 3, 0) and
  /// (2, 3, 0, 1), whatever the storage order.
  std::span<const AssetSlotKind> kinds() const;
  /// Whether a non-empty slot names the asset `entry` (same id).
  bool references(const asset::AssetEntry& entry) const;
  /// Empties every slot.
  void clear();

  friend bool operator==(const AssetSlots&, const AssetSlots&) = default;

  /// The storage and listing order of a holder kind (defined with the
  /// three layouts).
  struct Layout;

 private:
  explicit AssetSlots(const Layout& layout) : layout_(&layout) {}
  // The slot of `kind` in storage, or null.
  AssetSlot* find(AssetSlotKind kind);

  const Layout* layout_;
  std::array<AssetSlot, 4> slots_;  // the first `layout_->count` in storage order
};

/// The image a slot names: the file that the first loaded asset folder
/// listing the slot's asset (by id) holds under that asset, read through the
/// image cache. None for an empty slot, an asset no folder lists any more
/// (its folder was removed), or a file that gives no image. Main thread.
std::shared_ptr<const ImageSource> resolve_asset_slot(asset::AssetLibrary& library, const AssetSlot& slot);

}  // namespace core::state::tool
