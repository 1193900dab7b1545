/*
 * Decodes stored surfaces with their meshes and refuses those whose arrays do not fit together.
 * The container reader takes a list of surfaces; the surface reader calls the mesh, triangle
 * state, normal map and symmetry readers for its fields, and the mesh reader moves each decoded
 * array into shared storage. Fields are dispatched by their number in the shape tables, and a
 * second callback covers optional fields that a record leaves out. Checks between fields wait
 * until the whole surface has been read.
 */
#include "core/model/document/surface_reader.hpp"

#include "core/model/document/normal_map_reader.hpp"
#include "core/model/document/reader_support.hpp"
#include "core/model/document/symmetry_reader.hpp"
#include "core/model/document/value_readers.hpp"
#include "core/model/surface/mesh_check.hpp"

namespace core::model::document {

using codec::DecodeResult;
using codec::DecodeStatus;
using codec::FieldPresence;
using codec::FieldSpec;
using codec::MessagePackDecodeError;
using codec::RecordShape;
using codec::ValueDecoder;
using detail::store;

namespace {

constexpr FieldSpec kContainerFields[] = {{"surfaces"}, {"active_surface_idx", FieldPresence::Optional}};
constexpr RecordShape kContainerShape{"struct SurfaceContainer", "struct SurfaceContainer with 2 elements",
                                      kContainerFields};
// Positions in this table are the field numbers used in `read_mesh_surface`, both by the switch
// and by the callback for absent fields. Inserting an entry shifts the later numbers, so all three
// must change together.
constexpr FieldSpec kSurfaceFields[] = {{"name"},
                                        {"source_mesh"},
                                        {"source_triangle_states"},
                                        {"normal_map", FieldPresence::Optional},
                                        {"texture_set_idx", FieldPresence::Optional},
                                        {"symmetry"},
                                        {"visibility_mute"},
                                        {"visibility_solo"}};
constexpr RecordShape kSurfaceShape{"struct MeshSurface", "struct MeshSurface with 8 elements", kSurfaceFields};
constexpr FieldSpec kMeshFields[] = {{"positions"}, {"indices"}, {"uvs"}, {"normals"}, {"tangents"}};
constexpr RecordShape kMeshShape{"struct TriangleMesh", "struct TriangleMesh with 5 elements", kMeshFields};

// Pins the elements to two, three and four packed 4-byte components, so an added member or padding
// stops the build instead of shifting the elements after the first.
static_assert(sizeof(mathlib::Vec2) == 8 && sizeof(mathlib::Vec3) == 12 && sizeof(mathlib::Vec4) == 16,
              "mesh arrays are stored as the memory of their elements");

// Decodes into a separate result first and wraps it only on success, so a failed read leaves `out`
// as it was.
template <typename T>
DecodeStatus read_shared_array(ValueDecoder& d, SharedArray<T>& out) {
  auto values = read_plain_values<T>(d);
  if (!values) return std::unexpected(std::move(values.error()));
  out = SharedArray<T>(std::move(*values));
  return {};
}

}  // namespace

DecodeResult<std::vector<TriangleState>> read_triangle_states(ValueDecoder& d) {
  return read_plain_values<TriangleState>(d);
}

DecodeResult<TriangleMesh> read_triangle_mesh(ValueDecoder& d) {
  TriangleMesh mesh;
  auto read = d.read_record(kMeshShape, [&](ValueDecoder& inner, std::size_t field) -> DecodeStatus {
    switch (field) {
      case 0: return read_shared_array(inner, mesh.positions);
      case 1: return read_shared_array(inner, mesh.indices);
      case 2: return read_shared_array(inner, mesh.uvs);
      case 3: return read_shared_array(inner, mesh.normals);
      default: return read_shared_array(inner, mesh.tangents);
    }
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return mesh;
}

DecodeResult<MeshSurface> read_mesh_surface(ValueDecoder& d) {
  MeshSurface surface;
  auto read = d.read_record(
      kSurfaceShape,
      [&](ValueDecoder& inner, std::size_t field) -> DecodeStatus {
        switch (field) {
          case 0: return store(inner.read_string(), surface.name);
          case 1: return store(read_triangle_mesh(inner), surface.source_mesh);
          case 2: return store(read_triangle_states(inner), surface.source_triangle_states);
          // A nil and a missing key both end as no normal map: nil is handled here, a missing key
          // by the second callback below.
          case 3: return detail::read_optional_into(inner, surface.normal_map, read_normal_map_data);
          case 4: return store(read_optional_index(inner), surface.texture_set_idx);
          case 5: return store(read_symmetry_config(inner), surface.symmetry);
          case 6: return store(inner.read_bool(), surface.visibility_mute);
          default: return store(inner.read_bool(), surface.visibility_solo);
        }
      },
      [&](std::size_t field) {
        // Only "normal_map" (3) and "texture_set_idx" (4) are marked optional, so the else branch
        // means 4. Another optional field would need its own branch, or its absence would clear
        // the texture set index.
        if (field == 3) surface.normal_map.reset();
        else surface.texture_set_idx.reset();
      });
  if (!read) return std::unexpected(std::move(read.error()));
  // Whatever walks the mesh looks positions up by index and triangle states
  // up by triangle: a stored surface whose arrays do not allow that is
  // damage, refused here rather than read out of range later.
  auto fits = surface::check_mesh_indices(surface.source_mesh);
  // Run only if the indices passed, so the error kept in `fits` is that of the first check to
  // fail.
  if (fits) fits = surface::check_triangle_states(surface);
  // Turned into a decode error, so arrays that do not fit reach the caller by the same route as
  // malformed input.
  if (!fits) return std::unexpected(MessagePackDecodeError::custom(std::string(fits.error().message())));
  return surface;
}

DecodeResult<SurfaceContainer> read_surface_container(ValueDecoder& d) {
  SurfaceContainer container;
  auto read = d.read_record(
      kContainerShape,
      [&](ValueDecoder& inner, std::size_t field) -> DecodeStatus {
        // One surface that fails to decode or to pass its checks fails the whole container; none
        // is skipped.
        if (field == 0) return store(detail::read_list_of<MeshSurface>(inner, read_mesh_surface), container.surfaces);
        return store(read_optional_index(inner), container.active_surface_idx);
      },
      [&](std::size_t) { container.active_surface_idx.reset(); });
  if (!read) return std::unexpected(std::move(read.error()));
  return container;
}

}  // namespace core::model::document
