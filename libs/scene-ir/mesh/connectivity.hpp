#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

// Which output vertex every triangle corner uses, so that the corners around
// each vertex form one edge-connected fan: the form a half-edge mesh can hold.
namespace scene_ir::mesh {

/// Union-find over corners, with union by 8-bit rank and path splitting.
/// Plain value; one thread.
class DisjointSet {
 public:
  /// `count` elements, each its own set.
  explicit DisjointSet(std::uint32_t count);

  /// The representative of `x`'s set; re-points every element it passes to
  /// its grandparent.
  std::uint32_t find(std::uint32_t x);

  /// Joins the sets of `x` and `y`: the root of lower rank goes under the
  /// other; on equal ranks `y`'s root goes under `x`'s, whose rank grows.
  void unite(std::uint32_t x, std::uint32_t y);

  /// Points every element straight at its root.
  void flatten();

  std::span<const std::uint32_t> parents() const { return parent_; }

 private:
  std::vector<std::uint32_t> parent_;
  std::vector<std::uint8_t> rank_;
};

/// The result of `split_nonmanifold_corners`.
struct CornerVertexMap {
  /// Per corner: its output vertex.
  std::vector<std::uint32_t> corner_vertex;
  /// Per added vertex P + k (P the source vertex count): the source vertex it
  /// copies.
  std::vector<std::uint64_t> split_sources;
};

/// Why corners could not be grouped.
struct ConnectivityError {
  enum class Kind : std::uint8_t {
    TooManyVertices,     // "too many mesh vertices"
    TooManyCorners,      // "too many mesh corners"
    FaceSizesMismatch,   // "face sizes must cover all corners"
    IndexOutOfRange,     // "mesh index out of range"
  };
  Kind kind;

  std::string_view message() const;
  friend bool operator==(ConnectivityError, ConnectivityError) = default;
};

/// Groups the corners of a triangle list (corner c uses vertex indices[c];
/// face t owns corners 3t, 3t + 1, 3t + 2): corners at one vertex belong
/// together when joined through shared edges whose two faces run opposite
/// ways. Edges are paired in order of appearance (the first and second face
/// on an edge, then the third and fourth). At each source vertex the group
/// holding the lowest corner keeps the vertex's id; every further group gets
/// a new vertex P, P + 1, ... in the order of its lowest corner. So bow-tie
/// vertices, fins and the ends of inconsistently wound edges are split.
///
/// Errors: `TooManyVertices` (P, or an added id, beyond 32 bits),
/// `TooManyCorners` (more than 2^32 - 1 corners), `FaceSizesMismatch` (3 x
/// `face_count` is not `indices.size()`), `IndexOutOfRange` (an index at or
/// beyond P). Calling thread only.
std::expected<CornerVertexMap, ConnectivityError> split_nonmanifold_corners(std::uint64_t vertex_count,
                                                                            std::uint64_t face_count,
                                                                            std::span<const std::uint32_t> indices);

}  // namespace scene_ir::mesh
