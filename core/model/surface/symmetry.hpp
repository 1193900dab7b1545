#pragma once

#include <vector>

#include "core/model/mesh_surface.hpp"
#include "mathlib/vec.hpp"

// The mirror images of a surface's symmetry: what the tool blit renders once
// each, what the brush stroke repeats every dab through, and what the tools
// apply their edits through. Pure; any thread.
namespace core::model::surface {

/// The model-space transforms of `symmetry`: 2^k entries for its k mirror
/// axes (taken in the order x, y, z), entry i flipping the axes whose bits
/// are set in i, each L x diag(s, 1) x L^-1 with L = `local_space`. Entry 0
/// is the identity; with no axis it is the exact identity, otherwise it is
/// computed like the others and carries their rounding. An entry's position
/// is the view index of everything painted through it; its determinant is
/// negative exactly when it flips an odd number of axes. A singular frame
/// has no inverse: its mirrored entries are then all zero, and so is entry 0.
std::vector<mathlib::Mat4> mirror_transforms(const SymmetryConfig& symmetry);

}  // namespace core::model::surface
