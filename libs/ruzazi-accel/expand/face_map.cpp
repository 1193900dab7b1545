/*
 * Grows a triangle map by one entry when the given face index is the next free slot, and reports a
 * mismatch otherwise. Both public overloads forward to one template, so signed and unsigned maps
 * share the same check and message.
 */
#include "ruzazi-accel/expand/face_map.hpp"

#include <cinttypes>
#include <cstdio>

namespace ruzazi_accel::expand {

namespace {

template <typename T>
std::expected<void, FaceIndexMismatch> push_entry(std::vector<T>& triangle_map, std::uint32_t face_index, T value) {
  // At length 5 just index 5 passes: 2 would repeat a face and 6 would leave a gap.
  if (face_index == triangle_map.size()) {
    triangle_map.push_back(value);
    return {};
  }
  std::fprintf(stderr, "[compute_expand_geometry] Added face index %" PRIu32 " did not match triangle map length %zu\n",
               face_index, triangle_map.size());
  return std::unexpected(FaceIndexMismatch{face_index, triangle_map.size()});
}

}  // namespace

std::expected<void, FaceIndexMismatch> push_face_index(std::vector<std::int32_t>& triangle_map,
                                                       std::uint32_t face_index, std::int32_t value) {
  return push_entry(triangle_map, face_index, value);
}

std::expected<void, FaceIndexMismatch> push_face_index(std::vector<std::uint32_t>& triangle_map,
                                                       std::uint32_t face_index, std::uint32_t value) {
  return push_entry(triangle_map, face_index, value);
}

}  // namespace ruzazi_accel::expand
