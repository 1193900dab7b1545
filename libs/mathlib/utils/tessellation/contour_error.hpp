#pragma once

#include <cstdint>
#include <string>

// The failure of filling one polygon outline with triangles. Plain value,
// usable from any thread.
namespace mathlib::utils::tessellation {

enum class ContourErrorKind : std::uint8_t {
  NonFinitePositions,
  NonPlanar,
  EdgesCross,
  EdgeThroughCorner,
  AmbiguousCorner,  // carries `corner`
  NoFilledInterior,
  InconsistentProjection,
};

struct ContourError {
  ContourErrorKind kind = ContourErrorKind::NonFinitePositions;
  /// For `AmbiguousCorner` only: the position of the corner in the corner
  /// list given to the triangulation, counted from 0. Zero otherwise.
  std::uint64_t corner = 0;

  friend bool operator==(const ContourError&, const ContourError&) = default;

  /// The text shown to the user, e.g. "contour edges cross" or
  /// "cannot unambiguously preserve attributes at corner 7".
  std::string text() const;
};

}  // namespace mathlib::utils::tessellation
