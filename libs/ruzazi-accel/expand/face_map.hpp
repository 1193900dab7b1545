#pragma once

#include <cstdint>
#include <expected>
#include <vector>

// The triangle map of the expanded-geometry step: one entry per face, in
// face order (i32 values, or the u32 source triangles of the UV padding).
// Used on the thread that expands one surface.
namespace ruzazi_accel::expand {

/// A face index that did not match the triangle map's length.
struct FaceIndexMismatch {
  std::uint32_t face_index;
  std::size_t map_length;
};

/// Appends `value` for face `face_index` when that index equals the map's
/// current length, keeping entry i the value of face i. Otherwise writes
/// "[compute_expand_geometry] Added face index <i> did not match triangle map
/// length <n>" on standard error, leaves the map unchanged and returns the
/// mismatch.
std::expected<void, FaceIndexMismatch> push_face_index(std::vector<std::int32_t>& triangle_map,
                                                       std::uint32_t face_index, std::int32_t value);
std::expected<void, FaceIndexMismatch> push_face_index(std::vector<std::uint32_t>& triangle_map,
                                                       std::uint32_t face_index, std::uint32_t value);

}  // namespace ruzazi_accel::expand
