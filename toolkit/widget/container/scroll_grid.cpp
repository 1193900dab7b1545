#include "toolkit/widget/container/scroll_grid.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace toolkit::widget {

using core::kLuPixel;
using core::Lu;

namespace {

// A grid of `n` cells with `count` along its fixed axis: the cells along that
// axis (fewer when there are fewer cells) and the lines of cells along the other.
struct Shape {
  std::size_t across = 0;
  std::size_t lines = 0;
};

Shape shape_of(std::size_t n, std::uint32_t count) {
  Shape s;
  s.across = std::min<std::size_t>(count, n);
  s.lines = s.across == 0 ? 0 : n / s.across + (n % s.across != 0 ? 1 : 0);
  return s;
}

// Asks the grid to build its window again; its handling marks the node.
struct RebuildWindow {};

// The content of a scroll grid: the built cells, first to last, laid out and
// placed as the cells of a `core::Grid` of every cell. Its measure is the whole
// grid's, from the cells it holds.
class GridWindow final : public core::Widget {
 public:
  GridWindow(std::size_t cells, std::uint32_t count, std::uint8_t direction, std::size_t first,
             std::optional<core::LengthSpec> spacing)
      : cells_(cells), count_(count), direction_(direction), first_(first), spacing_(spacing) {}

  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<GridWindow>(*this); }

  void layout_axis(core::LayoutCtx& ctx, int axis, bool final) override {
    const auto& tk = ctx.toolkit;
    if (cells_ == 0 || count_ == 0 || ctx.children.empty()) {
      ctx.layout.size[axis] = 0;
      ctx.layout.measured_min[axis] = 0;
      return;
    }
    const Lu g = tk.gap(spacing_);
    Lu cell_pref = 0, cell_min = 0;
    for (const core::Node& c : ctx.children) {
      const Lu mn = core::child_min(tk, c, axis);
      cell_pref = std::max(cell_pref, std::max(core::child_preferred(tk, c, axis), mn));
      cell_min = std::max(cell_min, mn);
    }
    const Shape s = shape_of(cells_, count_);
    const std::size_t along = axis == direction_ ? s.across : s.lines;
    const Lu gaps = core::lu_mul(core::lu_count(along) - kLuPixel, g);
    if (!final) {
      ctx.layout.size[axis] = core::lu_mul(cell_pref, core::lu_count(along)) + gaps;
      ctx.layout.measured_min[axis] = core::lu_mul(cell_min, core::lu_count(along)) + gaps;
      return;
    }
    Lu cell = core::lu_div(std::max(ctx.layout.size[axis] - gaps, 0), core::lu_count(along));
    // As in the grid: a horizontal grid's cells fill the width, every other
    // cell is held to the preferred cell size.
    if (direction_ == 1 || axis == 1) cell = std::min(cell, cell_pref);
    cell = std::max(cell, cell_min);
    for (core::Node& c : ctx.children) c.layout.size[axis] = cell;
  }

  void place_children(core::LayoutCtx& ctx) override {
    if (cells_ == 0 || count_ == 0 || ctx.children.empty()) return;
    const Lu g = ctx.toolkit.gap(spacing_);
    Lu w = 0, h = 0;
    for (const core::Node& c : ctx.children) {
      w = std::max(w, c.layout.size.x);
      h = std::max(h, c.layout.size.y);
    }
    const Shape s = shape_of(cells_, count_);
    for (std::size_t k = 0; k < ctx.children.size(); ++k) {
      const std::size_t i = first_ + k;
      const std::size_t across = i % s.across, line = i / s.across;
      const std::size_t col = direction_ == 0 ? across : line;
      const std::size_t row = direction_ == 0 ? line : across;
      core::NodeLayout& l = ctx.children[k].layout;
      l.relative.x = core::lu_mul(core::lu_count(col), w + g);
      l.relative.y = core::lu_mul(core::lu_count(row), h + g);
    }
  }

 private:
  std::size_t cells_;
  std::uint32_t count_;
  std::uint8_t direction_;
  std::size_t first_;
  std::optional<core::LengthSpec> spacing_;
};

}  // namespace

ScrollGrid::ScrollGrid(std::uint8_t axis, std::size_t cells, std::uint32_t lines, CellBuilder build)
    : ScrollContainer(axis), cells_(cells), lines_(lines), build_(std::move(build)) {}

void ScrollGrid::reuse_state(core::Widget& previous) {
  ScrollContainer::reuse_state(previous);
  if (auto* old = dynamic_cast<ScrollGrid*>(&previous)) {
    view_ = old->view_;
    pitch_ = old->pitch_;
  }
}

ScrollGrid::Range ScrollGrid::window(Lu start, Lu margin) const {
  const Shape s = shape_of(cells_, lines_);
  if (s.lines == 0) return {};
  std::size_t first_line = 0, end_line = 0;
  if (pitch_ <= 0 || view_ <= 0) {
    end_line = (kFirstCells + s.across - 1) / s.across;
  } else {
    const std::int64_t lo = std::max<std::int64_t>(0, std::int64_t{start} - margin);
    const std::int64_t hi = std::int64_t{start} + view_ + margin;
    first_line = static_cast<std::size_t>(lo / pitch_);
    end_line = static_cast<std::size_t>(hi / pitch_) + 1;
  }
  end_line = std::min(end_line, s.lines);
  first_line = std::min(first_line, end_line - 1);
  return {first_line * s.across, std::min(cells_, end_line * s.across)};
}

std::optional<std::vector<core::Node>> ScrollGrid::build_children(const core::BuildContext& ctx) {
  (void)ctx;
  const Range r = window(std::max(0, -scroll.offset[axis]), view_);
  first_ = r.first;
  count_ = r.end - r.first;
  const std::uint8_t direction = axis == 1 ? 0 : 1;
  core::Node content(std::make_unique<GridWindow>(cells_, lines_, direction, first_, spacing));
  content.layout.grow = content_grow;
  content.children.reserve(count_);
  if (build_ && *build_)
    for (std::size_t i = r.first; i < r.end; ++i) content.children.push_back((*build_)(i));
  std::vector<core::Node> out;
  out.push_back(std::move(content));
  return out;
}

void ScrollGrid::tick(core::EventContext& ctx, core::Duration dt) {
  ScrollContainer::tick(ctx, dt);
  if (ctx.children.empty() || !ctx.layout || ctx.children[0].children.empty()) return;
  const core::Node& content = ctx.children[0];
  view_ = ctx.layout->size[axis];
  pitch_ = content.children[0].layout.size[axis] + (ctx.toolkit ? ctx.toolkit->gap(spacing) : 0);
  // The offset as the placement will clamp it to the content laid out now.
  const Lu hidden = std::max(0, content.layout.size[axis] - view_);
  const Lu start = std::clamp(-scroll.offset[axis], 0, hidden);
  const Range need = window(start, view_ / 2);
  if (need.first >= first_ && need.end <= first_ + count_) return;
  ctx.submit(core::EventResponse::node_message(ctx.address, core::box_message(RebuildWindow{})));
  ctx.changed.redraw = true;
}

}  // namespace toolkit::widget
