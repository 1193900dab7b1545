#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>

#include "mathlib/utils/tessellation/contour_error.hpp"
#include "mathlib/vec.hpp"

// Filling one polygon outline (a "contour" that may visit a point more than
// once: loops touching at a vertex, a hole bridged to its outer loop) with
// triangles through a constrained Delaunay triangulation with exact
// predicates.
namespace mathlib::utils::tessellation {

/// Reusable working memory of `triangulate_contour`. Every call empties it
/// first, so it stays usable after a failure. Owned by one thread at a time.
class ContourWorkspace {
 public:
  ContourWorkspace();
  ~ContourWorkspace();
  ContourWorkspace(ContourWorkspace&&) noexcept;
  ContourWorkspace& operator=(ContourWorkspace&&) noexcept;

  struct State;

 private:
  friend std::expected<std::span<const std::array<std::uint64_t, 3>>, ContourError>
  triangulate_contour(ContourWorkspace&, std::span<const Vec3>, std::span<const std::uint64_t>,
                      const std::function<bool(std::uint64_t, std::uint64_t)>&);
  std::unique_ptr<State> state_;
};

/// Triangulates the contour whose corners, in order, sit at `positions` (the
/// last corner is followed by the first). `corner_ids` gives, per contour
/// corner, an identifier the caller understands (its corner number in a mesh);
/// `corners_equal(id_a, id_b)` tells whether two such corners carry the same
/// attributes, which decides whether several corners at one point may stand in
/// for each other. `corner_ids` must be as long as `positions`.
///
/// Returns triangles as three positions in the contour's corner list, each
/// oriented like the part of the contour around it; the span lives in
/// `workspace` until its next use. Degenerate contours (fewer than three
/// corners, all at one point, all on one line) give no triangles.
/// Errors: `ContourError` (non-finite positions, not planar, crossing edges, an
/// edge through a corner, an ambiguous corner choice, nothing filled, an
/// inconsistent projection). Runs on the calling thread.
std::expected<std::span<const std::array<std::uint64_t, 3>>, ContourError> triangulate_contour(
    ContourWorkspace& workspace, std::span<const Vec3> positions,
    std::span<const std::uint64_t> corner_ids,
    const std::function<bool(std::uint64_t, std::uint64_t)>& corners_equal);

}  // namespace mathlib::utils::tessellation
