/*
 * Turns mesh preparation errors into display text: the mesh name, the face number if there is one,
 * then the wording the visitor picks for the kind.
 */
#include "scene-ir/mesh/prepare_error.hpp"

namespace scene_ir::mesh {

namespace {

// Every variant alternative needs an overload here, or `std::visit` does not compile.
struct KindText {
  std::string operator()(const ContourError& e) const { return e.text(); }
  std::string operator()(InvalidArrays) const { return "invalid mesh arrays or positions"; }
  std::string operator()(ConflictingRedundantCorners) const {
    return "redundant corners have conflicting attributes";
  }
};

}  // namespace

std::string kind_text(const MeshPrepareErrorKind& kind) { return std::visit(KindText{}, kind); }

std::string MeshPrepareError::text() const {
  std::string out = "mesh '" + mesh + "'";
  if (face) out += ", face #" + std::to_string(*face);
  out += ": " + kind_text(kind);
  return out;
}

}  // namespace scene_ir::mesh
