/*
 * Resolves theme-relative lengths and lays out the two container widgets, a flexbox and a uniform
 * grid. Each axis goes through `layout_axis` twice: with `final` false a container derives its
 * size and minimum from its children, and with `final` true it divides the size it was given among
 * them. `place_children` comes after both axes, because it builds relative positions from the
 * final child sizes. Gaps come from the same spec in all three steps, so the measured and the
 * placed extents agree.
 */
#include "toolkit/core/layout.hpp"

#include <algorithm>
#include <vector>

#include "toolkit/core/fatal.hpp"

namespace toolkit::core {

// An offset of 4 and a factor of 128 on a base of 20 give 4 + 10 = 14.
Lu LengthSpec::resolve(Lu base) const { return offset + lu_mul(base, factor); }

Lu ToolkitContext::gap(const std::optional<LengthSpec>& spec) const {
  return spec ? spec->resolve(spacing) : spacing;
}
Lu ToolkitContext::theme_padding(const LengthSpec& spec) const { return spec.resolve(padding_unit); }
Lu ToolkitContext::spacing_padding(const LengthSpec& spec) const { return spec.resolve(spacing); }

// ---- Flexbox -------------------------------------------------------------

void Flexbox::layout_axis(LayoutCtx& ctx, int axis, bool final) {
  const auto& tk = ctx.toolkit;
  const std::size_t n = ctx.children.size();
  if (n == 0) {
    ctx.layout.size[axis] = 0;
    return;
  }
  const Lu g = tk.gap(spacing);
  // Counts are fixed-point, so subtracting `kLuPixel` takes away one: three children have two
  // gaps. The early return for no children keeps this from going negative.
  const Lu gaps = lu_mul(lu_count(n) - kLuPixel, g);
  const bool main = axis == direction;
  if (!final) {
    Lu sum = 0, sum_min = 0, largest = 0, largest_min = 0;
    for (const Node& c : ctx.children) {
      const Lu mn = child_min(tk, c, axis);
      // A child never counts for less than its minimum: preferred 40 with minimum 60 adds 60.
      // Along the direction the children add up; across it the largest one decides.
      const Lu p = std::max(child_preferred(tk, c, axis), mn);
      sum += p;
      sum_min += mn;
      largest = std::max(largest, p);
      largest_min = std::max(largest_min, mn);
    }
    if (main) {
      ctx.layout.size[axis] = sum + gaps;
      ctx.layout.measured_min[axis] = sum_min + gaps;
    } else {
      ctx.layout.size[axis] = largest;
      ctx.layout.measured_min[axis] = largest_min;
    }
    return;
  }
  if (!main) {
    layout_axis_default(ctx, axis, true, 0);
    return;
  }
  const Lu avail = ctx.layout.size[axis];
  Lu fixed = 0;
  std::size_t k = 0;
  for (const Node& c : ctx.children) {
    if (c.layout.grow[axis]) {
      ++k;
      continue;
    }
    const Lu p = child_preferred(tk, c, axis);
    // A child without a preferred size counts with the size it measured for itself in the earlier
    // pass, the same size the last loop leaves it with.
    fixed += p < 1 ? c.layout.size[axis] : p;
  }
  const Lu remaining = avail - (fixed + gaps);
  // With 300 available, 100 fixed, 20 of gaps and two growing children, 180 remain and each gets
  // 90. With nothing left over, growing children fall back to their minimum and the row may exceed
  // its size.
  const Lu share = (k >= 1 && remaining >= 1) ? lu_div(remaining, lu_count(k)) : 0;
  for (Node& c : ctx.children) {
    if (k >= 1 && c.layout.grow[axis]) {
      // Growing children are not clamped to their minimum when there is room.
      c.layout.size[axis] = remaining >= 1 ? share : std::max(child_min(tk, c, axis), 0);
      continue;
    }
    const Lu p = child_preferred(tk, c, axis);
    if (p > 0) c.layout.size[axis] = p;
  }
}

void Flexbox::place_children(LayoutCtx& ctx) {
  const std::size_t n = ctx.children.size();
  std::vector<std::size_t> visit;
  if (order) {
    // The list is shared with the widget that reorders it, so reading it during a write would give
    // a half-changed order.
    if (order->writing) fatal("already mutably borrowed: child order");
    std::vector<bool> seen(n, false);
    auto take = [&](std::size_t i) {
      // Indices beyond the children and repeats are skipped, so an outdated list cannot reach
      // outside the vector: {2, 5, 2, 0} with three children visits 2 and then 0. Child 1 is not
      // visited and keeps its earlier position.
      if (i < n && !seen[i]) {
        seen[i] = true;
        visit.push_back(i);
      }
    };
    if (reverse)
      for (auto it = order->indices.rbegin(); it != order->indices.rend(); ++it) take(*it);
    else
      for (std::size_t i : order->indices) take(i);
  } else {
    for (std::size_t i = 0; i < n; ++i) visit.push_back(reverse ? n - 1 - i : i);
  }
  const Lu g = ctx.toolkit.gap(spacing);
  const int main = direction == 1 ? 1 : 0;
  const int cross_axis = 1 - main;
  const Lu cross = ctx.layout.size[cross_axis];
  Lu cursor = 0;
  for (std::size_t i : visit) {
    NodeLayout& l = ctx.children[i].layout;
    l.relative[main] = cursor;
    const Lu cs = l.size[cross_axis];
    // In a cross size of 100, a child of 40 lands at 0, 30 or 60.
    l.relative[cross_axis] = cross_align == 0 ? 0 : cross_align == 1 ? (cross - cs) / 2 : cross - cs;
    cursor += g + l.size[main];
  }
}

// ---- Grid ----------------------------------------------------------------

namespace {
struct GridShape {
  std::size_t lines = 0;
  std::size_t per = 0;  // cells across the other axis
};
// Seven children with a count of 3 give 3 lines of 3 cells, the division rounding up. Two children
// with a count of 5 shrink to 2 lines, or stay at 5 with `keep_count`.
GridShape grid_shape(std::size_t n, std::uint32_t count, bool keep_count) {
  GridShape s;
  s.lines = count;
  if (n < count && !keep_count) s.lines = n;
  s.per = s.lines == 0 ? 0 : n / s.lines + (n % s.lines != 0 ? 1 : 0);
  return s;
}
}  // namespace

void Grid::layout_axis(LayoutCtx& ctx, int axis, bool final) {
  const auto& tk = ctx.toolkit;
  const std::size_t n = ctx.children.size();
  if (n == 0 || count == 0) {
    ctx.layout.size[axis] = 0;
    ctx.layout.measured_min[axis] = 0;
    return;
  }
  const Lu g = tk.gap(spacing);
  Lu cell_pref = 0, cell_min = 0;
  for (const Node& c : ctx.children) {
    const Lu mn = child_min(tk, c, axis);
    cell_pref = std::max(cell_pref, std::max(child_preferred(tk, c, axis), mn));
    cell_min = std::max(cell_min, mn);
  }
  const GridShape s = grid_shape(n, count, keep_count);
  // `lines` counts cells along the grid's direction and `per` across it, so a horizontal grid has
  // `lines` columns and `per` rows.
  const std::size_t cells = axis == direction ? s.lines : s.per;
  const Lu gaps = lu_mul(lu_count(cells) - kLuPixel, g);
  if (!final) {
    ctx.layout.size[axis] = lu_mul(cell_pref, lu_count(cells)) + gaps;
    ctx.layout.measured_min[axis] = lu_mul(cell_min, lu_count(cells)) + gaps;
    return;
  }
  // A width of 320 with three columns and gaps of 10 leaves 300, so 100 per cell; gaps larger than
  // the size count as no room.
  Lu cell = lu_div(std::max(ctx.layout.size[axis] - gaps, 0), lu_count(cells));
  // A horizontal grid's cells fill the width; every other cell is held to the
  // preferred cell size.
  if (direction == 1 || axis == 1) cell = std::min(cell, cell_pref);
  // Applied last so the minimum beats both the share and the preferred size, even if the cells
  // then overflow the grid.
  cell = std::max(cell, cell_min);
  for (Node& c : ctx.children) c.layout.size[axis] = cell;
}

void Grid::place_children(LayoutCtx& ctx) {
  const std::size_t n = ctx.children.size();
  if (n == 0 || count == 0) return;
  const Lu g = ctx.toolkit.gap(spacing);
  Lu w = 0, h = 0;
  for (const Node& c : ctx.children) {
    w = std::max(w, c.layout.size.x);
    h = std::max(h, c.layout.size.y);
  }
  const GridShape s = grid_shape(n, count, keep_count);
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t col = 0, row = 0;
    if (direction == 0) {
      // With three columns, child 4 lands in column 1, row 1. `lines` cannot be zero here, since
      // an empty grid and a zero count have already returned.
      col = i % s.lines;
      row = i / s.lines;
    } else {
      row = i % s.lines;
      col = i / s.lines;
    }
    NodeLayout& l = ctx.children[i].layout;
    l.relative.x = lu_mul(lu_count(col), w + g);
    l.relative.y = lu_mul(lu_count(row), h + g);
  }
}

}  // namespace toolkit::core
