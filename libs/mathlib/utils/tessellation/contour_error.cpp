/*
 * Turns a contour failure into its user-facing message; only the ambiguous-corner message includes
 * a number from the error value.
 */
#include "mathlib/utils/tessellation/contour_error.hpp"

namespace mathlib::utils::tessellation {

// The switch has no default, which lets compilers warn when a new kind lacks a message.
std::string ContourError::text() const {
  switch (kind) {
    case ContourErrorKind::NonFinitePositions: return "contour has non-finite positions";
    case ContourErrorKind::NonPlanar: return "repeated-vertex contour is not planar";
    case ContourErrorKind::EdgesCross: return "contour edges cross";
    case ContourErrorKind::EdgeThroughCorner: return "contour edge passes through another corner";
    case ContourErrorKind::AmbiguousCorner:
      return "cannot unambiguously preserve attributes at corner " + std::to_string(corner);
    case ContourErrorKind::NoFilledInterior: return "non-collinear contour has no filled interior";
    case ContourErrorKind::InconsistentProjection: return "contour cannot be projected consistently";
  }
  // Reached only if kind holds a value outside the enumerators.
  return {};
}

}  // namespace mathlib::utils::tessellation
