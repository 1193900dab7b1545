/*
 * Decodes 2D and 3D cameras, each as one record. A reader hands the decoder a shape and a
 * callback; the callback receives a field's index, reads that value and stores it in a local
 * camera, which is returned only when the whole record succeeded. The viewport readers call the
 * plain camera readers for their nested record, and an error at any depth is moved up to the
 * caller.
 */
#include "core/model/document/camera_reader.hpp"

#include "core/model/document/reader_support.hpp"
#include "core/model/document/value_readers.hpp"

namespace core::model::document {

using codec::DecodeResult;
using codec::DecodeStatus;
using codec::FieldSpec;
using codec::RecordShape;
using codec::ValueDecoder;
using detail::store;

namespace {

// The position of a name in these tables is the index the callbacks below receive, so reordering
// or inserting a field means changing the matching `case` numbers and the element count in the
// text as well.
constexpr FieldSpec kViewportCamera3DFields[] = {{"camera"}, {"origin"}};
constexpr RecordShape kViewportCamera3DShape{"struct ViewportCamera3D", "struct ViewportCamera3D with 2 elements",
                                             kViewportCamera3DFields};
constexpr FieldSpec kViewportCamera2DFields[] = {{"camera"}};
constexpr RecordShape kViewportCamera2DShape{"struct ViewportCamera2D", "struct ViewportCamera2D with 1 element",
                                             kViewportCamera2DFields};
constexpr FieldSpec kCameraFields[] = {{"position"}, {"forward"}, {"up"}, {"near"}, {"far"}, {"projection"}};
constexpr RecordShape kCameraShape{"struct Camera", "struct Camera with 6 elements", kCameraFields};
constexpr FieldSpec kCamera2DFields[] = {{"position"}, {"up"}, {"size"}};
constexpr RecordShape kCamera2DShape{"struct Camera2D", "struct Camera2D with 3 elements", kCamera2DFields};

DecodeResult<mathlib::camera::ProjectionType> read_projection(ValueDecoder& d) {
  float payload = 0;
  // Both variants carry a single f32, so one callback reads the payload without looking at the
  // variant index. The index returned afterwards picks the type: 0 makes a `Perspective`, anything
  // else an `Orthographic`, which relies on the order of names in `kProjectionTypeShape`.
  auto variant = d.read_enum(detail::kProjectionTypeShape, [&](ValueDecoder& inner, std::size_t) -> DecodeStatus {
    return store(inner.read_f32(), payload);
  });
  if (!variant) return std::unexpected(std::move(variant.error()));
  if (*variant == 0) return mathlib::camera::Perspective{payload};
  return mathlib::camera::Orthographic{payload};
}

}  // namespace

DecodeResult<mathlib::camera::Camera> read_camera(ValueDecoder& d) {
  mathlib::camera::Camera camera;
  auto read = d.read_record(kCameraShape, [&](ValueDecoder& inner, std::size_t field) -> DecodeStatus {
    switch (field) {
      case 0: return store(read_vec3(inner), camera.position);
      case 1: return store(read_vec3(inner), camera.forward);
      case 2: return store(read_vec3(inner), camera.up);
      case 3: return store(inner.read_f32(), camera.near);
      case 4: return store(inner.read_f32(), camera.far);
      // Stands for index 5, the last entry of `kCameraFields`. A seventh field without its own
      // `case` would end up here and be read as a projection.
      default: return store(read_projection(inner), camera.projection);
    }
  });
  // `camera` may be partly filled at this point; it is dropped with the error, so callers never
  // see half a camera.
  if (!read) return std::unexpected(std::move(read.error()));
  return camera;
}

DecodeResult<mathlib::camera::Camera2D> read_camera_2d(ValueDecoder& d) {
  mathlib::camera::Camera2D camera;
  auto read = d.read_record(kCamera2DShape, [&](ValueDecoder& inner, std::size_t field) -> DecodeStatus {
    switch (field) {
      case 0: return store(read_vec2(inner), camera.position);
      case 1: return store(read_vec2(inner), camera.up);
      default: return store(inner.read_f32(), camera.size);
    }
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return camera;
}

DecodeResult<ViewportCamera3D> read_viewport_camera_3d(ValueDecoder& d) {
  ViewportCamera3D camera;
  auto read = d.read_record(kViewportCamera3DShape, [&](ValueDecoder& inner, std::size_t field) -> DecodeStatus {
    // Index 0 is the nested camera record and index 1 the orbit point, as listed in
    // `kViewportCamera3DFields`.
    if (field == 0) return store(read_camera(inner), camera.camera);
    return store(read_vec3(inner), camera.origin);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return camera;
}

DecodeResult<ViewportCamera2D> read_viewport_camera_2d(ValueDecoder& d) {
  ViewportCamera2D camera;
  // The index is left unnamed because the shape lists a single field, so a call can only be for
  // "camera".
  auto read = d.read_record(kViewportCamera2DShape, [&](ValueDecoder& inner, std::size_t) -> DecodeStatus {
    return store(read_camera_2d(inner), camera.camera);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return camera;
}

}  // namespace core::model::document
