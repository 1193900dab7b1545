#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "mathlib/color/color.hpp"

namespace core::model {
struct DomainContainer;
}

// The current paint colours of a tool's target domains, which a pointer
// sample carries into its dabs and the per-tile jobs paint with.
namespace core::state::tool {

/// One colour per entry of `target_domains` (domain indices: 0 the mask
/// domain, k >= 1 custom domain k - 1), in order: the primary paint colour
/// of that domain (premultiplied), or transparent black for an index past
/// the custom domains. Each colour is read under a shared borrow of its
/// cell; a cell borrowed for writing is a broken invariant and ends the
/// program. Main thread.
std::vector<mathlib::color::Color> paint_color_list(std::span<const std::uint64_t> target_domains,
                                                    const model::DomainContainer& domains);

}  // namespace core::state::tool
