/*
 * Builds one matrix per subset of the enabled mirror axes by counting through bit masks. With x
 * and z enabled, axes holds 0 and 2 and k is 2, so i = 2 flips z alone and i = 3 flips both.
 */
#include "core/model/surface/symmetry.hpp"

#include <cstddef>

namespace core::model::surface {

std::vector<mathlib::Mat4> mirror_transforms(const SymmetryConfig& symmetry) {
  int axes[3];
  std::size_t k = 0;
  for (int a = 0; a < 3; ++a)
    if (symmetry.axis[a]) axes[k++] = a;
  if (k == 0) return {mathlib::Mat4::identity()};

  const mathlib::Mat4& frame = symmetry.local_space;
  const mathlib::Mat4 inverse_frame = mathlib::inverse(frame);
  std::vector<mathlib::Mat4> out;
  out.reserve(std::size_t{1} << k);
  for (std::size_t i = 0; i < (std::size_t{1} << k); ++i) {
    mathlib::Mat4 flip;
    for (std::size_t j = 0; j < k; ++j)
      if (i & (std::size_t{1} << j)) flip.at(axes[j], axes[j]) = -1.0f;
    out.push_back(frame * flip * inverse_frame);
  }
  return out;
}

}  // namespace core::model::surface
