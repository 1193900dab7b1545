/*
 * Answers lookups over a document's domains and decides which domain feeds each display channel.
 * The searches walk domain(i) for i below count(), so the mask is tried before the custom domains,
 * the lowest index wins, and the pointer can be used without a null test. The display override
 * changes find_usage_slots but has no effect on first_color_domain.
 */
#include "core/model/domain.hpp"

namespace core::model {

using application::tracked::Tracked;
using mathlib::color::Color;
using mathlib::color::PickedColor;

std::string_view domain_usage_display_name(DomainUsage usage) {
  const auto u = static_cast<std::size_t>(usage);
  return u < kDomainUsages.size() ? kDomainUsages[u].shown : std::string_view{};
}

PaintColor PaintColor::make_default() {
  return PaintColor{Tracked<PickedColor>(PickedColor(Color{1, 1, 1, 1})),
                    Tracked<PickedColor>(PickedColor(Color{0, 0, 0, 1}))};
}

Domain Domain::make(std::string_view name, CanvasFormat format, DomainUsage usage) {
  Domain domain;
  domain.name = SharedText(name);
  domain.format = format;
  domain.usage = usage;
  return domain;
}

const Domain* DomainContainer::domain(std::size_t index) const {
  if (index == 0) return &mask;
  // Index 2 reads custom[1]. Growing or shrinking custom can invalidate a pointer returned
  // earlier.
  return index - 1 < custom.size() ? &custom[index - 1] : nullptr;
}

Domain* DomainContainer::domain(std::size_t index) {
  // The cast to const selects the other overload; without it this function would call itself
  // forever. Casting const away again is valid because this object was reached as non-const.
  return const_cast<Domain*>(static_cast<const DomainContainer*>(this)->domain(index));
}

std::optional<std::size_t> DomainContainer::first_color_domain() const {
  for (std::size_t i = 0; i < count(); ++i) {
    const DomainUsage usage = domain(i)->usage;
    if (usage == DomainUsage::Color || usage == DomainUsage::Albedo) return i;
  }
  return std::nullopt;
}

std::array<std::optional<std::size_t>, 4> DomainContainer::find_usage_slots() const {
  std::array<std::optional<std::size_t>, 4> slots;
  auto note = [&](std::size_t slot, std::size_t index) {
    // A filled slot is kept, so a later domain of the same usage changes nothing.
    if (!slots[slot]) slots[slot] = index;
  };
  for (std::size_t i = 0; i < count(); ++i) {
    switch (domain(i)->usage) {
      case DomainUsage::Color:
      case DomainUsage::Albedo:
        note(0, i);
        break;
      case DomainUsage::Metalness:
        note(1, i);
        break;
      case DomainUsage::Roughness:
        note(2, i);
        break;
      case DomainUsage::Bump:
        note(3, i);
        break;
      case DomainUsage::LayerMask:
        break;
    }
  }
  // An override at or past count() is ignored, and the slots found by usage stand.
  if (display_color_override && *display_color_override < count()) {
    slots[0] = display_color_override;
    slots[1].reset();
    slots[2].reset();
  }
  return slots;
}

}  // namespace core::model
