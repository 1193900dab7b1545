#pragma once

#include <optional>
#include <string_view>

// The asset browser's search: a fuzzy match of a search text against a name.
// Pure; any thread.
namespace ui::panels::assets {

/// The score of `pattern` in `text`, or none when the pattern's characters do
/// not all occur in the text in the same order (not necessarily adjacent).
/// Letter case is ignored (ASCII). Each matched character scores 1, one that
/// directly follows the previous match 5 more, one at the start of the text
/// or after a separator ("/", "_", "-", ".", space) 3 more; the best
/// placement counts. An empty pattern scores 0.
std::optional<int> fuzzy_score(std::string_view text, std::string_view pattern);

}  // namespace ui::panels::assets
