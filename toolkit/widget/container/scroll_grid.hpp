#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "toolkit/core/layout.hpp"
#include "toolkit/widget/container/scroll.hpp"

namespace toolkit::widget {

/// Makes the node of the cell at an index. Shared between copies of the grid;
/// called while the grid builds its children (main thread), possibly in a later
/// frame than the one that made the grid, so it owns what it reads.
using CellBuilder = std::shared_ptr<const std::function<core::Node(std::size_t)>>;

/// A scroll container over a grid of `cells` uniform cells that builds only the
/// cells in and around its view. The grid is that of `core::Grid`: `lines` cells
/// along the fixed axis (columns of a vertical container, filled row by row; rows
/// of a horizontal one, filled column by column), every cell the size of the
/// largest, so a built cell sits where it would in a grid of every cell and the
/// content is as long as that whole grid. The cells are asked for by index from
/// `build`; they must all measure alike, since only the built ones are measured.
///
/// Which cells are built: the lines of cells within one view length before and
/// after the view, as the previous frame left the offset and the sizes (the first
/// build, knowing neither, takes the first `kFirstCells` or so). When the view
/// comes within half a view length of the end of the built cells (a wheel, a
/// drag, a fling, a new size), the grid's tick sends itself a node message, whose
/// handling marks the node for rebuilding: the next frame builds the new window
/// (every tick that finds the view uncovered asks again, so a message taken
/// elsewhere is not waited for).
/// Scrolling, clipping and culling are the scroll container's. Main thread.
class ScrollGrid final : public ScrollContainer {
 public:
  /// How many cells a grid that has not been laid out yet builds.
  static constexpr std::size_t kFirstCells = 64;

  ScrollGrid(std::uint8_t axis, std::size_t cells, std::uint32_t lines, CellBuilder build);

  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<ScrollGrid>(*this); }
  /// Takes over the scroll state and, from a scroll grid, the view length and
  /// cell pitch it last saw.
  void reuse_state(core::Widget& previous) override;
  /// One content node holding the cells of the window (see the class comment).
  std::optional<std::vector<core::Node>> build_children(const core::BuildContext& ctx) override;
  /// The scroll container's tick, then the check whether the built cells still
  /// cover the view.
  void tick(core::EventContext& ctx, core::Duration dt) override;

  /// The index of the first built cell and the number built.
  std::size_t first_built() const { return first_; }
  std::size_t built_count() const { return count_; }

  /// The content node's growth per axis.
  std::array<bool, 2> content_grow{true, false};
  /// The gap between cells (the theme gap by default, as `core::Grid`).
  std::optional<core::LengthSpec> spacing = core::LengthSpec{};

 private:
  struct Range {
    std::size_t first = 0;
    std::size_t end = 0;
  };
  /// The lines of cells (rows or columns along the scroll axis) reaching
  /// `margin` beyond the view at `start`, as a range of cells.
  Range window(core::Lu start, core::Lu margin) const;

  std::size_t cells_ = 0;
  std::uint32_t lines_ = 0;
  CellBuilder build_;
  /// Seen by the last tick: the view's length and the distance from one line of
  /// cells to the next along the scroll axis (0 until laid out).
  core::Lu view_ = 0;
  core::Lu pitch_ = 0;
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

}  // namespace toolkit::widget
