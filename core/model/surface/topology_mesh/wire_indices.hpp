#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace core::model::surface {

/// The mesh wireframe: for each distinct undirected vertex pair of the
/// triangles' corner pairs (0, 1), (1, 2), (2, 0), in order of first
/// appearance, the two corner numbers (3t + i, 3t + j) of the first triangle
/// that has it. Pairs of one repeated vertex are skipped. Every index must be
/// below `vertex_count`. Calling thread.
std::vector<std::uint32_t> build_wire_indices(std::span<const std::uint32_t> indices, std::uint32_t vertex_count);

/// The UV wireframe: 3t, 3t + 1, 3t + 1, 3t + 2, 3t + 2, 3t for every
/// triangle t < `triangle_count`. Runs on oneTBB's pool.
std::vector<std::uint32_t> build_uv_wire_indices(std::uint32_t triangle_count);

}  // namespace core::model::surface
