#include "ui/panels/assets/fuzzy_match.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <vector>

namespace ui::panels::assets {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_separator(char c) { return c == '/' || c == '_' || c == '-' || c == '.' || c == ' '; }

constexpr int kNone = std::numeric_limits<int>::min() / 2;
constexpr int kAdjacent = 5;
constexpr int kWordStart = 3;
// Names up to this long are scored without touching the heap: the browser
// scores every listed name each frame.
constexpr std::size_t kStackText = 256;

// Whether the pattern's characters occur in the text in order: most names
// of a search do not match, and this rejects them in one pass.
bool is_subsequence(std::string_view text, std::string_view pattern) {
  std::size_t i = 0;
  for (const char c : pattern) {
    const char p = lower(c);
    while (i < text.size() && lower(text[i]) != p) ++i;
    if (i == text.size()) return false;
    ++i;
  }
  return true;
}

// best[i]: the best score of the pattern's characters so far with the last
// one matched at text position i (kNone when impossible). One row per
// pattern character; O(text x pattern).
int best_score(std::string_view text, std::string_view pattern, std::span<int> best, std::span<int> next) {
  const std::size_t n = text.size();
  std::fill(best.begin(), best.end(), kNone);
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
  return *std::max_element(best.begin(), best.end());
}

}  // namespace

std::optional<int> fuzzy_score(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return 0;
  if (pattern.size() > text.size() || !is_subsequence(text, pattern)) return std::nullopt;
  const std::size_t n = text.size();
  int score = kNone;
  if (n <= kStackText) {
    std::array<int, kStackText> best, next;
    score = best_score(text, pattern, std::span(best).first(n), std::span(next).first(n));
  } else {
    std::vector<int> best(n), next(n);
    score = best_score(text, pattern, best, next);
  }
  if (score == kNone) return std::nullopt;
  return score;
}

}  // namespace ui::panels::assets
