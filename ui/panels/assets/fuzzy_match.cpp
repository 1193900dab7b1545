#include "ui/panels/assets/fuzzy_match.hpp"

#include <algorithm>
#include <limits>
#include <vector>

namespace ui::panels::assets {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_separator(char c) { return c == '/' || c == '_' || c == '-' || c == '.' || c == ' '; }

constexpr int kNone = std::numeric_limits<int>::min() / 2;
constexpr int kAdjacent = 5;
constexpr int kWordStart = 3;

}  // namespace

std::optional<int> fuzzy_score(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return 0;
  if (pattern.size() > text.size()) return std::nullopt;
  // best[i]: the best score of the pattern's characters so far with the last
  // one matched at text position i (kNone when impossible). One row per
  // pattern character; O(text x pattern).
  const std::size_t n = text.size();
  std::vector<int> best(n, kNone), next(n, kNone);
  for (std::size_t j = 0; j < pattern.size(); ++j) {
    const char p = lower(pattern[j]);
    int earlier = kNone;  // the best of best[0 .. i - 2]
    for (std::size_t i = 0; i < n; ++i) {
      if (i >= 2) earlier = std::max(earlier, best[i - 2]);
      next[i] = kNone;
      if (lower(text[i]) != p) continue;
      const int own = 1 + (i == 0 || is_separator(text[i - 1]) ? kWordStart : 0);
      if (j == 0) {
        next[i] = own;
        continue;
      }
      int from = earlier;
      if (i >= 1 && best[i - 1] != kNone) from = std::max(from, best[i - 1] + kAdjacent);
      if (from != kNone) next[i] = from + own;
    }
    std::swap(best, next);
  }
  const int score = *std::max_element(best.begin(), best.end());
  if (score == kNone) return std::nullopt;
  return score;
}

}  // namespace ui::panels::assets
