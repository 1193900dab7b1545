#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "mathlib/utils/tessellation/contour_error.hpp"

// The error of mesh preparation. Plain value, usable from any thread.
namespace scene_ir::mesh {

using mathlib::utils::tessellation::ContourError;
using mathlib::utils::tessellation::ContourErrorKind;

/// A placed mesh breaks the array invariants or has non-finite positions or
/// transform entries; or an instance names a missing mesh.
struct InvalidArrays {
  friend bool operator==(InvalidArrays, InvalidArrays) = default;
};
/// A face repeats its outline with corners whose attributes differ.
struct ConflictingRedundantCorners {
  friend bool operator==(ConflictingRedundantCorners, ConflictingRedundantCorners) = default;
};

/// What went wrong: a face's contour could not be triangulated, the arrays
/// are invalid, or redundant corners conflict.
using MeshPrepareErrorKind = std::variant<ContourError, InvalidArrays, ConflictingRedundantCorners>;

struct MeshPrepareError {
  /// Face number within the mesh named by `mesh`; absent for whole-mesh errors.
  std::optional<std::uint64_t> face;
  MeshPrepareErrorKind kind;
  /// Name of the mesh (or of the instance that names a missing mesh).
  std::string mesh;

  friend bool operator==(const MeshPrepareError&, const MeshPrepareError&) = default;

  /// Display form, e.g. "mesh 'Body', face #12: contour edges cross" or
  /// "mesh 'Cube': invalid mesh arrays or positions". Any thread.
  std::string text() const;
};

/// The text of an error kind alone, e.g. "invalid mesh arrays or positions".
std::string kind_text(const MeshPrepareErrorKind& kind);

}  // namespace scene_ir::mesh
