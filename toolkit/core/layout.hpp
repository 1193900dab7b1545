#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "toolkit/core/widget.hpp"

namespace toolkit::core {

/// A length relative to a theme base b: offset + (b × factor) >> 8. The default
/// spec is exactly the base.
struct LengthSpec {
  Lu offset = 0;
  std::int32_t factor = 256;  ///< 1/256 units
  Lu resolve(Lu base) const;
  friend bool operator==(const LengthSpec&, const LengthSpec&) = default;
};

/// A shared child order of a flexbox, written by the widget that reorders the
/// children (such as a sortable list). Main thread only; a list borrowed for
/// writing while the flexbox reads it is a programming error that ends the program.
struct ChildOrder {
  std::vector<std::size_t> indices;
  bool writing = false;
};

/// A row (direction 0) or a column (direction 1) of children with a gap.
class Flexbox : public Widget {
 public:
  explicit Flexbox(std::uint8_t direction = 0) : direction(direction) {}
  std::unique_ptr<Widget> clone_box() const override { return std::make_unique<Flexbox>(*this); }
  void layout_axis(LayoutCtx& ctx, int axis, bool final) override;
  void place_children(LayoutCtx& ctx) override;

  std::optional<LengthSpec> spacing = LengthSpec{};
  std::shared_ptr<ChildOrder> order;  ///< shared with copies
  std::uint8_t cross_align = 0;       ///< 0 start, 1 centre, other end
  std::uint8_t direction = 0;
  bool reverse = false;
};

/// Uniform cells: `count` columns filled row by row (direction 0) or `count` rows
/// filled column by column (direction 1).
class Grid : public Widget {
 public:
  Grid(std::uint32_t count, std::uint8_t direction) : count(count), direction(direction) {}
  std::unique_ptr<Widget> clone_box() const override { return std::make_unique<Grid>(*this); }
  void layout_axis(LayoutCtx& ctx, int axis, bool final) override;
  void place_children(LayoutCtx& ctx) override;

  std::optional<LengthSpec> spacing = LengthSpec{};
  std::uint32_t count = 0;
  std::uint8_t direction = 0;
  bool keep_count = false;
};

}  // namespace toolkit::core
