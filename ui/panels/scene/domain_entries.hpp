#pragma once

#include <cstddef>
#include <optional>

#include "core/state/state.hpp"
#include "toolkit/core/node.hpp"

// The paint domain entries of the scene inspector's Texture Sets tab. Main
// thread.
namespace ui::panels::scene {

/// The entry of domain `domain` (0 the mask, k >= 1 custom domain k - 1) in a
/// list-entry box: its name (first line); for a custom domain a menu (Rename,
/// Rename to "<usage name>" when the usage has a name, Delete), "Format" and "Usage" drop-downs; for an
/// 8-bit format the "Dithering" switch. Each control posts its editor action
/// for the domain. None past the last domain.
std::optional<toolkit::core::Node> domain_entries(const core::state::State& state, std::size_t domain);

}  // namespace ui::panels::scene
