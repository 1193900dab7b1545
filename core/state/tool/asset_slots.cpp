/*
 * Keeps a tool's chosen images in a fixed array and finds each kind's position through one of
 * three constant layouts. Setting and getting both go through find, which searches the storage
 * order, while kinds exposes the separate listing order. Array elements past the layout's count
 * are never filled, so they stay empty.
 */
#include "core/state/tool/asset_slots.hpp"

#include "core/state/asset/asset_library.hpp"

namespace core::state::tool {

struct AssetSlots::Layout {
  std::size_t count;
  // Position i names the kind held in slots_[i]; only the first count elements mean anything.
  std::array<AssetSlotKind, 4> stored;
  std::array<AssetSlotKind, 4> listed;
};

namespace {

using K = AssetSlotKind;
constexpr AssetSlots::Layout kTwo{2, {K::StencilInfluence, K::TriplanarInfluence}, {K::StencilInfluence, K::TriplanarInfluence}};
constexpr AssetSlots::Layout kThree{3,
                                    {K::StencilInfluence, K::TriplanarInfluence, K::ColorImage},
                                    {K::StencilInfluence, K::TriplanarInfluence, K::ColorImage}};
// Here the two orders differ: brush alpha is stored at index 0 but listed last, so a position in
// kinds() is not a storage index.
constexpr AssetSlots::Layout kFour{4,
                                   {K::BrushAlpha, K::StencilInfluence, K::TriplanarInfluence, K::ColorImage},
                                   {K::StencilInfluence, K::TriplanarInfluence, K::ColorImage, K::BrushAlpha}};

}  // namespace

std::string_view asset_slot_label_key(AssetSlotKind kind) {
  switch (kind) {
    case AssetSlotKind::ColorImage:
      return "asset_slot.paint_color";
    case AssetSlotKind::BrushAlpha:
      return "asset_slot.brush_alpha";
    case AssetSlotKind::StencilInfluence:
      return "asset_slot.stencil_influence";
    case AssetSlotKind::TriplanarInfluence:
      return "asset_slot.triplanar_influence";
  }
  return {};
}

// Holders made by the same factory point to the same constant, which lets the defaulted equality
// compare layout_ by address.
AssetSlots AssetSlots::two() { return AssetSlots(kTwo); }
AssetSlots AssetSlots::three() { return AssetSlots(kThree); }
AssetSlots AssetSlots::four() { return AssetSlots(kFour); }

AssetSlot* AssetSlots::find(AssetSlotKind kind) {
  for (std::size_t i = 0; i < layout_->count; ++i)
    if (layout_->stored[i] == kind) return &slots_[i];
  return nullptr;
}

void AssetSlots::set(AssetSlotKind kind, AssetSlot slot) {
  if (AssetSlot* target = find(kind)) *target = std::move(slot);
}

const AssetSlot* AssetSlots::get(AssetSlotKind kind) const {
  // find is non-const so that set can write through its result; the cast is only for the lookup,
  // which modifies nothing.
  const AssetSlot* slot = const_cast<AssetSlots*>(this)->find(kind);
  return slot && !slot->is_empty() ? slot : nullptr;
}

std::span<const AssetSlotKind> AssetSlots::kinds() const { return {layout_->listed.data(), layout_->count}; }

bool AssetSlots::references(const asset::AssetEntry& entry) const {
  // An empty slot still carries an entry, so emptiness is tested before its id may count as a
  // match.
  for (std::size_t i = 0; i < layout_->count; ++i)
    if (!slots_[i].is_empty() && slots_[i].entry.id == entry.id) return true;
  return false;
}

void AssetSlots::clear() {
  for (AssetSlot& slot : slots_) slot = AssetSlot{};
}

std::shared_ptr<const ImageSource> resolve_asset_slot(asset::AssetLibrary& library, const AssetSlot& slot) {
  if (slot.is_empty()) return nullptr;
  // The library finds the file through the folders that list the asset now
  // (in folder order, scanned folders only) and under the name they list,
  // so a slot can never lead outside its folder.
  return library.image(slot.entry);
}

}  // namespace core::state::tool
