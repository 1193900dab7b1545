/*
 * Maps each mesh error to its enumerator's spelling, returned as a view of a string literal, which
 * stays valid for the whole run.
 */
#include "emesh/mesh/error.hpp"

namespace emesh::mesh {

std::string_view error_name(MeshTopologyError error) {
  switch (error) {
    case MeshTopologyError::InvalidHandle:
      return "InvalidHandle";
    case MeshTopologyError::InvalidArguments:
      return "InvalidArguments";
    case MeshTopologyError::TopologyCorruption:
      return "TopologyCorruption";
    case MeshTopologyError::TopologyComplexVertex:
      return "TopologyComplexVertex";
    case MeshTopologyError::TopologyComplexEdge:
      return "TopologyComplexEdge";
    case MeshTopologyError::TopologyFaceInvalidLinking:
      return "TopologyFaceInvalidLinking";
    case MeshTopologyError::TopologyFaceNonUniqueVertices:
      return "TopologyFaceNonUniqueVertices";
    case MeshTopologyError::TopologyMergeUnsupported:
      return "TopologyMergeUnsupported";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer; the switch
  // has no default label, which lets compilers warn about an unhandled enumerator.
  return "TopologyCorruption";
}

}  // namespace emesh::mesh
