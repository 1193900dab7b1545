#pragma once

#include <cstdint>
#include <string_view>

namespace emesh::mesh {

/// Why a half-edge operation refused its input. The operation changes
/// nothing when it returns one of these.
enum class MeshTopologyError : std::uint8_t {
  /// A vertex or half-edge identifier is out of range.
  InvalidHandle,
  InvalidArguments,
  TopologyCorruption,
  /// The vertex is already surrounded by faces.
  TopologyComplexVertex,
  /// The directed edge already has a face on that side.
  TopologyComplexEdge,
  /// No free gap around a vertex to re-link the face into.
  TopologyFaceInvalidLinking,
  /// The face names one vertex twice.
  TopologyFaceNonUniqueVertices,
  TopologyMergeUnsupported,
};

/// The error's name as diagnostics print it ("TopologyComplexEdge"). Pure.
std::string_view error_name(MeshTopologyError error);

}  // namespace emesh::mesh
