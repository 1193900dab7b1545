/*
 * Looks up the primary paint colour of each listed domain, keeping the order and length of the
 * list so that callers can index both alike.
 */
#include "core/state/tool/paint_color_list.hpp"

#include <bit>

#include "core/model/domain.hpp"

namespace core::state::tool {

std::vector<mathlib::color::Color> paint_color_list(std::span<const std::uint64_t> target_domains,
                                                    const model::DomainContainer& domains) {
  std::vector<mathlib::color::Color> colors;
  if (target_domains.size() > 2) colors.reserve(std::bit_ceil(target_domains.size()));
  for (std::uint64_t index : target_domains) {
    // The index is checked at 64 bits before the cast, so narrowing cannot turn a bad index into a
    // valid one.
    const model::Domain* domain = index < domains.count() ? domains.domain(static_cast<std::size_t>(index)) : nullptr;
    colors.push_back(domain ? domain->paint_color.borrow()->primary.get().rgba : mathlib::color::Color{});
  }
  return colors;
}

}  // namespace core::state::tool
